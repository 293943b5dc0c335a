#!/usr/bin/env bash
# Scripts that run at the same moment: two virtual X servers started at once
# through scripts/virtual-x.sh get a display each, and two scripts/run-demos
# at once build one after the other in the same build/ and both run their
# demos. The run-demos here runs in a copy of the scripts with a stand-in
# build that takes two seconds and puts the real demos (from BIN_DIR) in
# build/bin, and notes when it starts and ends.
# Usage: virtual_x_test.sh SOURCE_DIR BIN_DIR
set -uo pipefail

src=$(realpath "$1")
bin=$(realpath "$2")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rt-virtual-x-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=SCRIPTDIR/support/checks.sh
source "$(dirname "$0")/support/checks.sh"

# Two servers started together, each in a shell of its own that keeps its
# server until told to let go.
for i in 1 2; do
  (
    # shellcheck source=SCRIPTDIR/../scripts/virtual-x.sh
    source "$src/scripts/virtual-x.sh"
    start_virtual_x 64x64x24 2>"$scratch/server$i.err" || exit 1
    echo "$virtual_x_display" >"$scratch/display$i"
    for _ in $(seq 300); do [ -e "$scratch/let-go" ] && break; sleep 0.1; done
    stop_virtual_x
  ) &
done
for _ in $(seq 100); do
  [ -s "$scratch/display1" ] && [ -s "$scratch/display2" ] && break
  sleep 0.1
done
one=$(cat "$scratch/display1" 2>/dev/null)
two=$(cat "$scratch/display2" 2>/dev/null)
check "two servers at once: both started" [ -n "$one" -a -n "$two" ]
check "two servers at once: different displays ($one, $two)" [ "$one" != "$two" ]
answers() { DISPLAY=$1 xdpyinfo >/dev/null 2>&1; }
for display in "$one" "$two"; do
  check "two servers at once: $display answers" answers "$display"
done
touch "$scratch/let-go"
wait
cat "$scratch"/server*.err 2>/dev/null

# A server that cannot start says so, and leaves nothing running.
(
  # shellcheck source=SCRIPTDIR/../scripts/virtual-x.sh
  source "$src/scripts/virtual-x.sh"
  if start_virtual_x 64x64x99 2>"$scratch/bad.err"; then exit 1; fi
  [ -z "$virtual_x_pid" ]
)
check "a server that cannot start: start_virtual_x fails" [ $? -eq 0 ]
check "a server that cannot start: says so" grep -q 'did not start' "$scratch/bad.err"

# Two run-demos at once in one tree.
tree=$scratch/tree
mkdir -p "$tree/scripts"
cp "$src/scripts/run-demos" "$src"/scripts/*.sh "$tree/scripts/"
printf '%s\n' '#!/bin/sh' 'exit 0' >"$tree/scripts/install-deps"  # everything is installed
chmod +x "$tree/scripts/install-deps"
cat >"$tree/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(stand_in NONE)
add_custom_target(demos ALL
  COMMAND \${CMAKE_COMMAND} -E make_directory \${CMAKE_BINARY_DIR}/bin
  COMMAND sh -c "echo start >>'$scratch/builds'; sleep 2; echo end >>'$scratch/builds'"
  COMMAND \${CMAKE_COMMAND} -E copy $bin/ringspin $bin/tubewarp $bin/image.raw $bin/texture.data
          \${CMAKE_BINARY_DIR}/bin/
  VERBATIM)
EOF
for i in 1 2; do
  (cd "$scratch" && exec env -u DISPLAY DEMO_SECONDS=3 "$tree/scripts/run-demos") >"$scratch/run$i.out" 2>&1 &
done
wait
for i in 1 2; do
  out=$scratch/run$i.out
  check "run-demos $i of 2: both demos reported" [ "$(grep -c '^   FPS' "$out")" -eq 2 ]
  check "run-demos $i of 2: ran on virtual X servers" [ "$(grep -c 'on a virtual X server (:[0-9]*)' "$out")" -eq 2 ]
done
same "the two builds one after the other" "$(tr '\n' ' ' <"$scratch/builds")" "start end start end "
check "the second run-demos said it waits" grep -q 'waiting for another scripts/run-demos' "$scratch"/run*.out
whole_png() { pngtopnm "$1" >/dev/null 2>&1; }
for demo in ringspin tubewarp; do
  check "screenshot of $demo is a whole PNG" whole_png "$tree/build/screenshots/$demo.png"
done
check "no half-written screenshot left" [ -z "$(find "$tree/build/screenshots" -name '.*' 2>&1)" ]
if [ "$failures" -ne 0 ]; then
  for i in 1 2; do echo "--- run-demos $i:"; cat "$scratch/run$i.out"; done
fi
finish
