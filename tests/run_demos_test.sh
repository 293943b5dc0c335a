#!/usr/bin/env bash
# scripts/run-demos without a display, as a slow or unlucky machine meets it,
# and run as root in a tree that belongs to someone else. Each case runs the
# real run-demos in a tree of its own: a copy of the scripts, and a stand-in
# build that puts stand-ins for the demos in build/bin (the real demos from
# BIN_DIR, started late, holding their frame, failing, or showing nothing)
# next to a screenshot from an earlier run. A run ends by itself and says
# what went wrong; a screenshot is replaced only by a picture of the demo.
# The root cases (skipped unless root) run run-demos and run-tests as root
# in a tree of nobody's, then run-demos as nobody.
# Usage: run_demos_test.sh SOURCE_DIR BIN_DIR SPY_LIBRARY
set -uo pipefail

src=$(realpath "$1")
bin=$(realpath "$2")
spy=$(realpath "$3")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rt-run-demos-test-XXXXXX")
chmod 0755 "$scratch"  # nobody's tree is in it
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=SCRIPTDIR/support/checks.sh
source "$(dirname "$0")/support/checks.sh"

# make_tree DIR STAND_INS: a tree with the real run-demos, everything
# installed, and a build that copies the directory STAND_INS to build/bin.
make_tree() {
  local tree=$1 stand_ins=$2
  mkdir -p "$tree/scripts"
  cp "$src/scripts/run-demos" "$src/scripts/run-tests" "$src"/scripts/*.sh "$tree/scripts/"
  printf '%s\n' '#!/bin/sh' 'exit 0' >"$tree/scripts/install-deps"
  chmod +x "$tree/scripts/install-deps"
  cat >"$tree/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(stand_in NONE)
add_custom_target(demos ALL
  COMMAND \${CMAKE_COMMAND} -E copy_directory $stand_ins \${CMAKE_BINARY_DIR}/bin
  VERBATIM)
EOF
}

# stand_in DIR DEMO KIND: build/bin's DEMO, as a script that ends in the real
# one (or in none) and notes its process number in DIR/DEMO.pid.
stand_in() {
  local dir=$1 demo=$2 kind=$3 body
  case $kind in
    real) body="exec '$bin/$demo'" ;;
    late) body="sleep 2; exec '$bin/$demo'" ;;
    # Stops for good after its tenth frame: keys no longer end it.
    held) body="exec env LD_PRELOAD='$spy' SPY_HOLD_AFTER=10 SPY_CAPTURE_DIR='$dir' '$bin/$demo'" ;;
    failing) body="echo 'cannot open the display' >&2; exit 1" ;;
    windowless) body="exec sleep 600" ;;
  esac
  printf '%s\n' '#!/bin/sh' "echo \$\$ >'$dir/$demo.pid'" "$body" >"$dir/$demo"
  chmod 0755 "$dir/$demo"
}

# A good screenshot of an earlier run: two colours, not a demo's.
old_png=$scratch/old.png
ppmmake red 8 8 | pnmpad -black -left 4 | pnmtopng >"$old_png"

# Fake tools for the screenshot, on the PATH of a case: a screen that cannot
# be read, and one that stays black.
fakes=$scratch/fakes
mkdir -p "$fakes/unreadable" "$fakes/blank"
printf '%s\n' '#!/bin/sh' 'echo "xwd: cannot read the screen" >&2' 'exit 1' >"$fakes/unreadable/xwd"
printf '%s\n' '#!/bin/sh' 'cat >/dev/null' 'ppmmake black 320 200' >"$fakes/blank/xwdtopnm"
chmod +x "$fakes"/*/*

# The cases: name, ringspin's stand-in, tubewarp's, DEMO_SECONDS, fake tools.
cases=(
  "late-start late late 0 -"
  "unreadable-screen real real 0.5 unreadable"
  "blank-screen real real 0.5 blank"
  "held-frame held real 0.5 -"
  "failing-demo failing real 0.5 -"
  "no-window windowless real 0.5 -"
)

# All cases at once, each with its own tree, virtual X servers and time limit.
for line in "${cases[@]}"; do
  read -r name ringspin tubewarp seconds fake <<<"$line"
  dir=$scratch/$name
  mkdir -p "$dir/stand-ins"
  cp "$bin/image.raw" "$bin/texture.data" "$dir/stand-ins/"
  stand_in "$dir/stand-ins" ringspin "$ringspin"
  stand_in "$dir/stand-ins" tubewarp "$tubewarp"
  make_tree "$dir/tree" "$dir/stand-ins"
  mkdir -p "$dir/tree/build/screenshots"
  cp "$old_png" "$dir/tree/build/screenshots/ringspin.png"
  cp "$old_png" "$dir/tree/build/screenshots/tubewarp.png"
  path=$PATH
  [ "$fake" = - ] || path=$fakes/$fake:$PATH
  (
    start=$SECONDS
    env -u DISPLAY PATH="$path" DEMO_SECONDS="$seconds" timeout 120 "$dir/tree/scripts/run-demos" >"$dir/out" 2>&1
    echo "$? $((SECONDS - start))" >"$dir/status"
  ) &
done
wait

status() { cut -d' ' -f1 "$scratch/$1/status"; }
took() { cut -d' ' -f2 "$scratch/$1/status"; }
reports() { grep -c '^   FPS' "$scratch/$1/out"; }
said() { grep -qF -- "$2" "$scratch/$1/out"; }
shot() { echo "$scratch/$1/tree/build/screenshots/$2.png"; }
kept() { cmp -s "$(shot "$1" "$2")" "$old_png"; }
# A picture of the demo: a whole PNG of more than one colour, not the old one.
new_picture() {
  local colours
  colours=$(pngtopnm "$(shot "$1" "$2")" 2>/dev/null | ppmhist -noheader 2>/dev/null | wc -l)
  ! kept "$1" "$2" && [ "$colours" -gt 1 ]
}
gone() {  # gone CASE DEMO: the stand-in's process is no longer running
  local pid
  pid=$(cat "$scratch/$1/stand-ins/$2.pid" 2>/dev/null) || return 0
  ! kill -0 "$pid" 2>/dev/null
}
leftovers() { [ -z "$(find "$scratch/$1/tree/build/screenshots" -name '.*')" ]; }

# Started 2 s late and timed from 0 s: the key must wait for the window.
c=late-start
check "$c: ended by itself (status $(status $c) after $(took $c) s)" [ "$(status $c)" = 0 ]
check "$c: both demos reported" [ "$(reports $c)" = 2 ]
for demo in ringspin tubewarp; do
  check "$c: $demo's screenshot is a new picture of it" new_picture $c $demo
done

for c in unreadable-screen blank-screen; do
  check "$c: status 0 (status $(status $c))" [ "$(status $c)" = 0 ]
  check "$c: both demos reported" [ "$(reports $c)" = 2 ]
  for demo in ringspin tubewarp; do
    check "$c: $demo's last good screenshot stays" kept $c $demo
  done
  check "$c: no half-written screenshot left" leftovers $c
done
check "unreadable-screen: says so" said unreadable-screen "no screenshot: the screen could not be read; the last one stays"
check "blank-screen: says so" said blank-screen "no screenshot: the screen stayed blank; the last one stays"

# A demo that no key ends, one that fails, one that shows nothing: each is
# named, stopped if need be, the other demo still runs, and the status is 1.
c=held-frame
check "$c: status 1 (status $(status $c) after $(took $c) s)" [ "$(status $c)" = 1 ]
check "$c: says the key did not end it" said $c "ringspin did not end within 10 seconds of a key press: stopping it"
check "$c: tubewarp still reported" [ "$(reports $c)" = 1 ]
c=failing-demo
check "$c: status 1 (status $(status $c) after $(took $c) s)" [ "$(status $c)" = 1 ]
check "$c: the demo's message is shown" said $c "cannot open the display"
check "$c: says it ended before its window" said $c "ringspin ended (status 1) before its window showed"
check "$c: ringspin's last good screenshot stays" kept $c ringspin
check "$c: tubewarp still reported" [ "$(reports $c)" = 1 ]
c=no-window
check "$c: status 1 (status $(status $c) after $(took $c) s)" [ "$(status $c)" = 1 ]
check "$c: says no window showed" said $c "ringspin showed no window within 30 seconds: stopping it"
check "$c: tubewarp still reported" [ "$(reports $c)" = 1 ]
for c in held-frame no-window; do
  check "$c: the stopped demo is gone" gone $c ringspin
done
check "every run says the failed demos at the end" \
  bash -c "grep -q 'run-demos: did not run as it should: ringspin$' '$scratch'/{held-frame,failing-demo,no-window}/out"

# As root, in a tree of nobody's: the build stays nobody's, and nobody's own
# run afterwards can write it.
if [ "$(id -u)" -ne 0 ]; then
  echo "skip - run-demos and run-tests as root in another user's tree (this test is not run as root)"
elif ! id nobody >/dev/null 2>&1; then
  echo "skip - run-demos and run-tests as root in another user's tree (no user nobody)"
else
  dir=$scratch/owned
  mkdir -p "$dir/stand-ins"
  # The demos themselves: nobody may not reach BIN_DIR (a tree in /root).
  cp "$bin/ringspin" "$bin/tubewarp" "$bin/image.raw" "$bin/texture.data" "$dir/stand-ins/"
  make_tree "$dir/tree" "$dir/stand-ins"
  chown -R nobody: "$dir/tree"
  as_nobody() { setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$@"; }
  run() {  # run NAME [as_nobody]: run-demos in nobody's tree
    local name=$1; shift
    "$@" env -u DISPLAY DEMO_SECONDS=0.5 timeout 120 "$dir/tree/scripts/run-demos" >"$dir/$name.out" 2>&1
    echo $? >"$dir/$name.status"
  }
  not_nobodys() { find "$dir/tree/$1" ! -user nobody | head -n 3; }

  run root
  check "as root: status 0" [ "$(cat "$dir/root.status")" = 0 ]
  check "as root: says it goes on as the tree's owner" grep -q "belongs to nobody: going on as nobody" "$dir/root.out"
  check "as root: both demos reported" [ "$(grep -c '^   FPS' "$dir/root.out")" = 2 ]
  same "as root: build/ is all nobody's" "$(not_nobodys build)" ""
  run nobody as_nobody
  check "then as nobody: status 0" [ "$(cat "$dir/nobody.status")" = 0 ]
  check "then as nobody: both demos reported" [ "$(grep -c '^   FPS' "$dir/nobody.out")" = 2 ]

  # What an earlier run as root left: nobody is told how to mend it.
  chown -R root: "$dir/tree/build"
  run leftover as_nobody
  check "a build/ of root's, as nobody: status 1" [ "$(cat "$dir/leftover.status")" = 1 ]
  mend=$(sed -n "s/^  \(su -c 'rm -rf .*'\)$/\1/p" "$dir/leftover.out")
  check "a build/ of root's, as nobody: says how to mend it" [ -n "$mend" ]
  bash -c "$mend" </dev/null >/dev/null 2>&1
  run mended as_nobody
  check "the command it gives mends it" [ "$(cat "$dir/mended.status")" = 0 ]
  if [ "$failures" -ne 0 ]; then tail -n 5 "$dir"/*.out; fi

  # run-tests as root: the three build directories and the tests are nobody's.
  tree=$dir/tree
  printf '%s\n' '#!/bin/sh' 'cmake -S . -B build-web >/dev/null && cmake --build build-web' >"$tree/scripts/build-web"
  chmod +x "$tree/scripts/build-web"
  cat >"$tree/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(stand_in NONE)
enable_testing()
add_test(NAME who COMMAND sh -c "id -un >>'$dir/who'")
set_tests_properties(who PROPERTIES LABELS unit)
EOF
  chown -R nobody: "$tree"
  touch "$dir/who"
  chmod 0666 "$dir/who"
  timeout 120 "$tree/scripts/run-tests" >"$dir/run-tests.out" 2>&1
  check "run-tests as root: status 0" [ $? = 0 ]
  for build in build-asan build-web build-tests; do
    same "run-tests as root: $build is all nobody's" "$(not_nobodys $build)" ""
  done
  same "run-tests as root: the tests ran as nobody" "$(sort -u "$dir/who")" nobody
fi

if [ "$failures" -ne 0 ]; then
  for line in "${cases[@]}"; do
    read -r name _ <<<"$line"
    echo "--- $name:"
    cat "$scratch/$name/out"
  done
fi
finish
