#!/usr/bin/env bash
# scripts/install-deps as a newcomer meets it, with stand-ins for apt-get,
# dpkg-query, id and sudo on a PATH of their own: nothing to do is silent, a
# user without root or sudo is told what to do, a long installation keeps
# saying where it is (never quiet for 20 seconds), and a failed apt-get shows
# its last lines.
# Usage: install_deps_test.sh SOURCE_DIR
set -uo pipefail

src=$(realpath "$1")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rt-deps-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=support/checks.sh
source "$(dirname "$0")/support/checks.sh"

# The tools the script uses, and the stand-ins. Each stand-in reads its part
# from the FAKE_* variables of a case.
bin=$scratch/bin
mkdir -p "$bin"
for tool in bash env grep fold sed mktemp tail rm cat sleep date seq dirname basename awk; do
  ln -s "$(command -v "$tool")" "$bin/$tool"
done
cat >"$bin/dpkg-query" <<'EOF'
#!/bin/bash
# Every package installed, except those in FAKE_MISSING.
for p in $FAKE_MISSING; do [ "$p" = "${@: -1}" ] && exit 1; done
printf 'install ok installed'
EOF
cat >"$bin/id" <<'EOF'
#!/bin/bash
echo "${FAKE_UID:-0}"
EOF
make_sudo() {
  printf '%s\n' '#!/bin/bash' 'echo "sudo $1" >>"$FAKE_CALLS"' 'exec "$@"' >"$bin/sudo"
  chmod +x "$bin/sudo"
}
make_sudo
cat >"$bin/apt-get" <<'EOF'
#!/bin/bash
# apt-get's status lines and log lines: FAKE_APT_QUIET seconds of unpacking
# that stays below the next tenth, then the rest; FAKE_APT_FAIL fails it.
echo "apt-get $*" >>"$FAKE_CALLS"
case " $* " in *" update "*) echo "dlstatus:1:0.0:Retrieving file 1 of 1"; exit 0 ;; esac
echo "0 upgraded, 3 newly installed, 0 to remove and 0 not upgraded."
echo "Need to get 5 MB of archives."
echo "dlstatus:1:50.0:Retrieving file 2 of 3"
echo "pmstatus:dpkg-exec:0.0:Running dpkg"
for i in $(seq "${FAKE_APT_QUIET:-0}"); do
  echo "Unpacking thing$i (1.0) ..."
  echo "pmstatus:thing$i:5.$i:Unpacking thing$i (amd64)"
  sleep 1
done
if [ -n "${FAKE_APT_FAIL:-}" ]; then
  echo "E: Sub-process /usr/bin/dpkg returned an error code (1)"
  exit 100
fi
echo "pmstatus:thing:100.0:Installed thing (amd64)"
EOF
chmod +x "$bin"/dpkg-query "$bin"/id "$bin"/apt-get

# run NAME VAR=VALUE...: install-deps with the stand-ins, given $option
# (--demos unless set), called from the top of the tree as the scripts call it.
option=--demos
run() {
  local name=$1; shift
  : >"$scratch/calls"
  (cd "$src" && env -i PATH="$bin" TMPDIR="$scratch" FAKE_CALLS="$scratch/calls" "$@" \
    bash scripts/install-deps "$option") >"$scratch/$name.out" 2>&1
  echo $? >"$scratch/$name.status"
}
status() { cat "$scratch/$1.status"; }
out() { cat "$scratch/$1.out"; }

run installed FAKE_MISSING=""
check "nothing missing: status 0" [ "$(status installed)" = 0 ]
check "nothing missing: says nothing" [ -z "$(out installed)" ]
check "nothing missing: apt-get not run" [ ! -s "$scratch/calls" ]

rm "$bin/sudo"
run nosudo FAKE_MISSING="cmake xvfb" FAKE_UID=1000
check "no root, no sudo: status 1" [ "$(status nosudo)" = 1 ]
check "no root, no sudo: names the missing packages" grep -q "2 Debian packages are missing: cmake xvfb" "$scratch/nosudo.out"
check "no root, no sudo: says it needs root" grep -q "installing them needs root, and there is no sudo here" "$scratch/nosudo.out"
check "no root, no sudo: apt-get not run" [ ! -s "$scratch/calls" ]
# The command it gives, run as root from elsewhere, installs what was asked
# for: the same set, by the script's full path.
given=$(sed -n "s/^  su -c //p" "$scratch/nosudo.out")
eval "given=$given" 2>/dev/null
same "no root, no sudo: the command to run as root" "$given" "$src/scripts/install-deps --demos"
: >"$scratch/calls"
(cd / && env -i PATH="$bin" TMPDIR="$scratch" FAKE_CALLS="$scratch/calls" FAKE_MISSING="cmake xvfb" FAKE_UID=0 \
  bash -c "$given" >"$scratch/given.out" 2>&1)
check "no root, no sudo: that command installs the packages from any directory" \
  grep -q "apt-get .* install .* cmake xvfb$" "$scratch/calls"
make_sudo

# A stamp for each line, so that quiet spells can be measured.
stamped() {  # stamped NAME VAR=VALUE...
  local name=$1; shift
  : >"$scratch/calls"
  local start line
  start=$(date +%s)
  env -i PATH="$bin" TMPDIR="$scratch" FAKE_CALLS="$scratch/calls" "$@" \
    bash "$src/scripts/install-deps" --demos 2>&1 |
    while IFS= read -r line; do echo "$(($(date +%s) - start)) $line"; done >"$scratch/$name.out"
  echo "${PIPESTATUS[0]}" >"$scratch/$name.status"
}

stamped long FAKE_MISSING="cmake" FAKE_UID=1000 FAKE_APT_QUIET=24
check "long install through sudo: status 0" [ "$(status long)" = 0 ]
check "long install: apt-get run through sudo" grep -qx "sudo env" "$scratch/calls"
check "long install: says what it installs and why" grep -q "needed to build and run the demos" "$scratch/long.out"
check "long install: passes on the download size" grep -q "Need to get 5 MB of archives$" "$scratch/long.out"
check "long install: a line for the download's tenths" grep -q "downloading: 50 % (Retrieving file 2 of 3)" "$scratch/long.out"
check "long install: says where it is while no tenth passes" grep -qE "installing: 5 % \(Unpacking thing[0-9]+ \(amd64\)\)" "$scratch/long.out"
gap=$(awk 'NR > 1 && $1 - last > gap { gap = $1 - last } { last = $1 } END { print gap + 0 }' "$scratch/long.out")
check "long install: never 20 seconds without a line (longest $gap s)" [ "$gap" -lt 20 ]
check "long install: apt-get's own lines are kept out" bash -c "! grep -qF '(1.0) ...' '$scratch/long.out'"
check "long install: says it is done" grep -q "install-deps: done in" "$scratch/long.out"

run failed FAKE_MISSING="cmake" FAKE_APT_FAIL=1
check "failed apt-get: status 1" [ "$(status failed)" = 1 ]
check "failed apt-get: says so" grep -q "apt-get install failed; its last lines" "$scratch/failed.out"
check "failed apt-get: shows apt-get's error" grep -q "E: Sub-process /usr/bin/dpkg returned an error code" "$scratch/failed.out"

# What scripts/screenshots needs: the demos' and the recorder's build, and
# ImageMagick's convert for the icons.
option=--pictures
run pictures FAKE_MISSING="cmake imagemagick"
for package in cmake imagemagick; do
  check "--pictures installs $package" grep -q "apt-get .* install .*\b$package\b" "$scratch/calls"
done
check "scripts/screenshots installs what it needs" grep -qx 'scripts/install-deps --pictures' "$src/scripts/screenshots"

finish
