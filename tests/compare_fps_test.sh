#!/usr/bin/env bash
# scripts/compare-fps from a clone of the project, as a developer runs it:
# against HEAD itself, two short pairs. The table has its four rows, each
# with both runs of each build and numeric medians and ratio; the temporary
# tree of the earlier commit is gone afterwards; a name that is no commit is
# refused with a message. Skipped (77) where the source is not a git checkout.
# Usage: compare_fps_test.sh SOURCE_DIR
set -uo pipefail

src=$(realpath "$1")
git -C "$src" rev-parse --verify --quiet HEAD >/dev/null || { echo "not a git checkout: $src"; exit 77; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rt-compare-fps-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=SCRIPTDIR/support/checks.sh
source "$(dirname "$0")/support/checks.sh"

clone="$scratch/ringtube"
git clone -q "$src" "$clone" || exit 1
out="$scratch/out"
if ! "$clone/scripts/compare-fps" HEAD 2 0.5 >"$out" 2>"$scratch/err"; then
  fail "compare-fps runs"
  cat "$scratch/err" "$out"
  finish
  exit
fi
pass "compare-fps runs"
cat "$out"

rows=$(grep -E '^\| (ringspin|tubewarp) \| Xvfb (16|24) \|' "$out")
same "four rows, both demos at both depths" "$(cut -d'|' -f2,3 <<<"$rows" | tr -s ' ')" \
  "$(printf '%s\n' ' ringspin | Xvfb 16 ' ' tubewarp | Xvfb 16 ' ' ringspin | Xvfb 24 ' ' tubewarp | Xvfb 24 ')"
number='[0-9]+(\.[0-9]+)?'
good=$(grep -c -E "^\| [a-z]+ \| Xvfb [0-9]+ \| $number, $number \| $number, $number \| $number \| $number \| $number \|\$" <<<"$rows")
same "two runs of each build, and numeric medians and ratio, in every row" "$good" 4
same "the earlier commit's tree is removed" "$(git -C "$clone" worktree list | wc -l)" 1

"$clone/scripts/compare-fps" no-such-commit >/dev/null 2>"$scratch/bad"
status=$?
same "a name that is no commit: status 2" "$status" 2
check "a name that is no commit: the message names it" grep -q "'no-such-commit' is not a commit" "$scratch/bad"
finish
