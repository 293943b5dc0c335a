#!/usr/bin/env bash
# Every script as a newcomer meets it: --help and -h print its usage on
# standard output with status 0 and start nothing; a bad argument is refused
# with the usage on standard error and status 2, before anything starts; and
# each script that builds asks first for the Debian packages its build and
# runs need. The scripts run in a copy of scripts/, with stand-ins first on
# the PATH for whatever would install, build or start something (apt-get,
# cmake, Xvfb, node ...): each notes its call, and fails. The stand-in
# dpkg-query says nothing is installed, so that install-deps asks apt-get
# for everything a script needs.
# Usage: scripts_test.sh SOURCE_DIR
set -uo pipefail

src=$(realpath "$1")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rt-scripts-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=SCRIPTDIR/support/checks.sh
source "$(dirname "$0")/support/checks.sh"

tree=$scratch/tree
mkdir -p "$tree"
cp -a "$src/scripts" "$tree/"
stand_ins=$scratch/bin
mkdir -p "$stand_ins"
calls=$scratch/calls
for tool in apt-get cmake ctest make g++ emcmake node nodejs Xvfb xdotool xwd chromium \
            debootstrap chroot git python3 dpkg-query dpkg flock; do
  printf '%s\n' '#!/bin/sh' "echo \"$tool \$*\" >>'$calls'" 'exit 1' >"$stand_ins/$tool"
done
# apt-get updates its lists, and fails to install; sudo runs what it is given.
printf '%s\n' '#!/bin/sh' "echo \"apt-get \$*\" >>'$calls'" 'case " $* " in *" update "*) exit 0 ;; esac' \
  'exit 100' >"$stand_ins/apt-get"
printf '%s\n' '#!/bin/sh' 'exec "$@"' >"$stand_ins/sudo"
chmod +x "$stand_ins"/*

# run NAME SCRIPT ARGS...: the script in the copy, output kept as NAME.
run() {
  local name=$1 script=$2; shift 2
  : >"$calls"
  (cd "$scratch" && env -u DISPLAY PATH="$stand_ins:$PATH" timeout 60 \
    "$tree/scripts/$script" "$@") >"$scratch/$name.out" 2>"$scratch/$name.err"
  echo $? >"$scratch/$name.status"
  cp "$calls" "$scratch/$name.calls"
}
status() { cat "$scratch/$1.status"; }
started() { [ -s "$scratch/$1.calls" ] && sed 's/^/    /' "$scratch/$1.calls" | head -n 3; }

# Every script that runs (not the pieces that are sourced).
scripts=$(cd "$tree/scripts" && find . -maxdepth 1 -type f -perm -u+x -printf '%f\n' | sort)
same "the scripts" "$(tr '\n' ' ' <<<"$scripts")" \
  "bench-web build-web check-fresh-root compare-fps fuzz install-deps measure-fps measure-pacing run-demos run-tests screenshots sdl-runtimes serve-web "
for script in $scripts; do
  for option in --help -h; do
    name=$script$option
    run "$name" "$script" "$option"
    check "$script $option: status 0 (status $(status "$name"))" [ "$(status "$name")" = 0 ]
    check "$script $option: its usage on standard output" \
      grep -q "^Usage: scripts/$script\b" "$scratch/$name.out"
    check "$script $option: nothing on standard error" [ ! -s "$scratch/$name.err" ]
    check "$script $option: starts nothing" [ ! -s "$scratch/$name.calls" ]
    started "$name"
  done
done
# --help after another argument, where the argument would be a number.
run seconds-help measure-fps 3 --help
check "measure-fps 3 --help: usage, status 0" \
  bash -c "[ \"$(status seconds-help)\" = 0 ] && grep -q '^Usage:' '$scratch/seconds-help.out'"
check "measure-fps 3 --help: starts nothing" [ ! -s "$scratch/seconds-help.calls" ]

# Arguments a script cannot take: script and arguments.
bad=(
  "measure-fps abc"
  "measure-fps 2 0"
  "measure-fps 1 2 3"
  "measure-pacing 0"
  "measure-pacing 60 soon"
  "compare-fps"
  "compare-fps HEAD x"
  "run-demos now"
  "run-tests all"
  "bench-web quick"
  "screenshots again"
  "build-web --bogus"
  "serve-web 8000 9000"
  "install-deps --bogus"
  "sdl-runtimes bogus"
  "check-fresh-root 11"
  "fuzz bogus"
  "fuzz 0"
)
i=0
for line in "${bad[@]}"; do
  read -r -a words <<<"$line"
  name=bad$i
  i=$((i + 1))
  run "$name" "${words[@]}"
  check "$line: status 2 (status $(status "$name"))" [ "$(status "$name")" = 2 ]
  check "$line: the usage on standard error" grep -q "^Usage: scripts/${words[0]}\b" "$scratch/$name.err"
  check "$line: starts nothing" [ ! -s "$scratch/$name.calls" ]
  started "$name"
done
DEMO_SECONDS=soon run bad-seconds run-demos
check "DEMO_SECONDS=soon run-demos: status 2" [ "$(status bad-seconds)" = 2 ]
check "DEMO_SECONDS=soon run-demos: says what is wrong" \
  grep -q "DEMO_SECONDS=soon is not a number of seconds" "$scratch/bad-seconds.err"

# What each script that builds or runs the demos installs first: the
# packages its build configures with (SDL, SDL_image, libpng; GoogleTest
# where the configuration has the tests, the benchmark library where it has
# the benchmarks) and those its runs use.
build=(g++ cmake pkg-config libsdl1.2-dev libsdl-image1.2-dev libpng-dev)
needs=(
  "run-demos: ${build[*]} xvfb xdotool x11-utils x11-apps netpbm"
  "measure-fps: ${build[*]} libgtest-dev libbenchmark-dev libsdl1.2-compat xvfb"
  "measure-pacing: ${build[*]} libgtest-dev libbenchmark-dev libsdl1.2-compat xvfb xdotool"
  "compare-fps HEAD: ${build[*]} libgtest-dev git xvfb"
  "screenshots: ${build[*]} imagemagick"
  "build-web: cmake emscripten nodejs"
  "serve-web: cmake emscripten nodejs"
  "bench-web: ${build[*]} emscripten nodejs libbenchmark-dev chromium"
  "run-tests: ${build[*]} libgtest-dev libbenchmark-dev libsdl1.2-compat xvfb xdotool emscripten nodejs chromium lintian"
)
for line in "${needs[@]}"; do
  command=${line%%:*}
  read -r -a words <<<"$command"
  name=needs-${words[0]}
  run "$name" "${words[@]}"
  asked=$(grep -m 1 '^apt-get .* install ' "$scratch/$name.calls")
  check "$command: asks apt-get to install what it needs" [ -n "$asked" ]
  lacking=""
  for package in ${line#*:}; do
    [[ " $asked " == *" $package "* ]] || lacking+=" $package"
  done
  same "$command: installs all it needs" "${lacking# }" ""
  check "$command: stops when they cannot be installed (status $(status "$name"))" [ "$(status "$name")" != 0 ]
  # Nothing before the packages are in.
  first=$(grep -v -m 1 -e '^apt-get' -e '^dpkg-query' "$scratch/$name.calls")
  same "$command: nothing runs before they are installed" "$first" ""
done

finish
