#!/usr/bin/env bash
# Runs every command the README shows, block by block and in order, as a
# newcomer would type them at the top of a fresh copy of the source tree, so
# that the README cannot rot. A virtual X server stands in for the user's
# display, and a key is pressed on it every second or two to end the demos
# that wait for one. The page's server is started, asked for the page and
# stopped. Only the test command itself is left out: it is what runs this.
# The build directories the README names are one directory here
# (they are all Release builds of the same tree, with more or fewer targets),
# and the frame-rate scripts run in their short modes: every command still runs.
# A run that found no command to run fails.
# Usage: readme_test.sh SOURCE_DIR
set -uo pipefail

src=$(realpath "$1")
scratch=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/rt-readme-XXXXXX")")
presser=""
# shellcheck source=SCRIPTDIR/../scripts/virtual-x.sh
source "$src/scripts/virtual-x.sh"
cleanup() {
  [ -n "$presser" ] && kill "$presser" 2>/dev/null
  stop_virtual_x
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

passed=0
failed=0

# The source tree as a fresh clone has it: tracked and new files, no builds.
tree="$scratch/src"
mkdir -p "$tree"
if ! files=$(git -C "$src" ls-files -z -c -o --exclude-standard | tr '\0' '\036') || [ -z "$files" ]; then
  echo "cannot list the files of $src (git missing, or not a git checkout)"
  exit 1
fi
printf '%s' "$files" | tr '\036' '\0' | tar -C "$src" --null -T - -cf - | tar -C "$tree" -xf -
[ -f "$tree/README.md" ] || { echo "no README.md in $src"; exit 1; }
# One build for all: the README's commands still configure and build each
# directory they name, and find the work of the ones before them done.
for dir in build-release build-bench build-fps build-pacing; do
  ln -s build "$tree/$dir"
done

start_virtual_x 1024x768x24 || exit 1
export DISPLAY=$virtual_x_display
( while sleep 1.5; do xdotool mousemove 5 5 key space >/dev/null 2>&1; done ) &
presser=$!

export HOME="$scratch/home"
mkdir -p "$HOME"
# Short benchmark runs: this checks that they work, not how fast.
export BENCHMARK_MIN_TIME=0.01
export MEASURE_FPS_SECONDS=0.5 MEASURE_FPS_ROUNDS=1 MEASURE_PACING_SECONDS=1
export BENCH_WEB_QUICK=1

# The page's server runs until stopped: it must print the address to open
# and serve the page and both demos there; then it is stopped.
check_server() {
  local log=$1 serving url=""
  (cd "$tree" && exec setsid scripts/serve-web 0) >"$log" 2>&1 &  # any free port
  serving=$!
  for _ in $(seq 3600); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$log" | head -n 1)
    [ -n "$url" ] && break
    kill -0 "$serving" 2>/dev/null || break
    sleep 0.5
  done
  local ok=1
  if [ -z "$url" ]; then
    echo "no address printed" >>"$log"
  else
    curl -fsS "$url" | grep -q 'ringspin.js' || { echo "no page at $url" >>"$log"; ok=0; }
    for f in ringspin.js ringspin.wasm ringspin.data tubewarp.js tubewarp.wasm tubewarp.data; do
      curl -fsS "$url$f" -o /dev/null || { echo "no $f at $url" >>"$log"; ok=0; }
    done
  fi
  kill -- "-$serving" 2>/dev/null
  wait "$serving" 2>/dev/null
  [ -n "$url" ] && [ "$ok" -eq 1 ]
}

# The shell blocks of the README, one a record, separated by NUL.
blocks=$(awk '/^```sh$/ { inside = 1; next } /^```$/ && inside { inside = 0; printf "%c", 0; next } inside { print }' \
  "$tree/README.md" | tr '\0' '\036')

# The files of the tree outside the build directories the README names:
# its commands may write only there.
tree_files() {
  (cd "$tree" && find . -path './build*' -prune -o -type f -print | sort)
}
before=$(tree_files)

IFS=$'\036' read -r -d '' -a list <<<"$blocks"
[ "${#list[@]}" -gt 0 ] || { echo "no shell blocks found in README.md"; exit 1; }

# No command reaches for a host that is only a placeholder (the names kept
# for examples and tests), which no reader can reach either.
placeholders=$(printf '%s\n' "${list[@]}" | grep -oE '(://|@)[A-Za-z0-9.-]+' | cut -c2- | tr -d '/' |
  grep -E '(^|\.)(example\.(org|com|net)|example|invalid|test|localhost)$' | sort -u | tr '\n' ' ')
if [ -z "$placeholders" ]; then
  passed=$((passed + 1)); echo "ok - no command names a placeholder host"
else
  failed=$((failed + 1)); echo "FAILED - commands name placeholder hosts: $placeholders"
fi
for block in "${list[@]}"; do
  block=$(printf '%s' "$block" | sed '/^[[:space:]]*$/d')
  [ -n "$block" ] || continue
  first=$(printf '%s' "$block" | head -n 1)
  if [ "$block" = "scripts/run-tests" ]; then
    echo "skip - $first (the test command itself)"
    continue
  fi
  log="$scratch/log"
  if [ "$block" = "scripts/serve-web" ]; then
    if check_server "$log"; then
      passed=$((passed + 1)); echo "ok - $first (served, then stopped)"
    else
      failed=$((failed + 1)); echo "FAILED - $first"; tail -n 30 "$log" | sed 's/^/    /'
    fi
    continue
  fi
  if (cd "$tree" && timeout 1800 bash -euo pipefail -c "$block") >"$log" 2>&1; then
    passed=$((passed + 1)); echo "ok - $first"
  else
    failed=$((failed + 1)); echo "FAILED - $first"; tail -n 30 "$log" | sed 's/^/    /'
  fi
done

written=$(comm -13 <(printf '%s\n' "$before") <(tree_files))
if [ -z "$written" ]; then
  passed=$((passed + 1)); echo "ok - the commands write nothing in the source tree outside build directories"
else
  failed=$((failed + 1)); echo "FAILED - the commands wrote in the source tree:"; printf '    %s\n' $written
fi

# The Layout section names every directory at the top of the tree, and every
# file it names is there.
layout=$(awk '/^## Layout$/ { inside = 1; next } /^## / { inside = 0 } inside' "$tree/README.md")
tracked=$(git -C "$src" ls-files -c -o --exclude-standard)
missing=""
for dir in $(printf '%s\n' "$tracked" | grep / | cut -d/ -f1 | sort -u); do
  grep -qF -- "- \`$dir/\`" <<<"$layout" || missing+=" $dir/ (not described)"
done
# found NAME: a file of the tree is NAME (a pattern: *.desktop.in) or ends in
# /NAME, or, for a NAME ending in /, lies in such a directory.
found() {
  local name=$1 path
  while IFS= read -r path; do
    case "$name" in
      */) [[ "/$path" == */"$name"* ]] && return 0 ;;
      *) [[ "$path" == $name || "$path" == */$name ]] && return 0 ;;
    esac
  done <<<"$tracked"
  return 1
}
for name in $(grep -o '`[^` ]*`' <<<"$layout" | tr -d '`' | grep -E '\.[a-z0-9]+$|/$' | sort -u); do
  found "$name" || missing+=" $name"
done
if [ -z "$missing" ]; then
  passed=$((passed + 1)); echo "ok - the Layout section matches the tree"
else
  failed=$((failed + 1)); echo "FAILED - the Layout section and the tree differ:$missing"
fi

echo "$passed passed, $failed failed"
[ "$passed" -gt 0 ] || { echo "no command of the README ran"; exit 1; }
[ "$failed" -eq 0 ]
