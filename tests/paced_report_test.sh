#!/usr/bin/env bash
# What the README says of a paced run's report: with RINGTUBE_FPS=N the FPS
# is at most N + N/D for a run of D milliseconds. The report divides the
# frames by the run's length in whole milliseconds of SDL's clock, which can
# be up to a millisecond short of the time the paced frames took, so short
# runs show more than N. Short runs of both demos under each SDL runtime the
# system has, at a few rates, on a virtual X server; the test spy counts the
# frames presented, which are the frames the report counts, and from them
# and the report comes D. Each run keeps the bound, and the README states it.
# Usage: paced_report_test.sh SOURCE_DIR BIN_DIR SPY_LIBRARY
set -uo pipefail

src=$(realpath "$1")
bin=$(realpath "$2")
spy=$(realpath "$3")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rt-paced-report-XXXXXX")
# shellcheck source=SCRIPTDIR/../scripts/virtual-x.sh
source "$src/scripts/virtual-x.sh"
# shellcheck source=SCRIPTDIR/../scripts/report-fps.sh
source "$src/scripts/report-fps.sh"
trap 'stop_virtual_x; rm -rf "$scratch"' EXIT
# shellcheck source=SCRIPTDIR/support/checks.sh
source "$(dirname "$0")/support/checks.sh"

# The README's sentence, in the RINGTUBE_FPS paragraph.
paragraph=$(awk '/^- `RINGTUBE_FPS=N`/ { inside = 1; print; next } inside && /^(- |$)/ { exit } inside' \
  "$src/README.md" | tr -s '\n ' '  ')
check "the README states the bound these runs keep (N + N/D)" \
  grep -qF "at most N + N/D for a run of D milliseconds" <<<"$paragraph"

runtimes=(compat)
if "$src/scripts/sdl-runtimes" classic >/dev/null 2>&1; then runtimes=(classic compat); fi
compat_dir=$("$src/scripts/sdl-runtimes" compat) || exit 1
start_virtual_x 1024x768x24 || exit 1
export DISPLAY=$virtual_x_display

# Rate and seconds of each run: at 60, n frames take 1000 n / 60 ms, a third
# or two thirds of a millisecond past a whole one unless n is a multiple of 3
# (65 frames in 1083.3 ms often show 60.0185); at 1000 always whole ones.
runs=("60 1.1" "60 0.7" "60 0.4" "7 0.8" "1000 0.3")
over=0
total=0
for runtime in "${runtimes[@]}"; do
  library=""
  [ "$runtime" = classic ] || library=$compat_dir
  for demo in ringspin tubewarp; do
    for run in "${runs[@]}"; do
      read -r rate seconds <<<"$run"
      times=$scratch/times
      rm -f "$times"
      fps=$(report_fps "$seconds" "$library" "$bin" env LD_PRELOAD="$spy" SPY_FRAME_TIMES="$times" \
        RINGTUBE_FPS="$rate" RINGTUBE_SCALE= "./$demo")
      frames=$(wc -l <"$times" 2>/dev/null || echo 0)
      name="$demo, $runtime runtime, RINGTUBE_FPS=$rate for $seconds s"
      if [ "$fps" = - ] || [ "$frames" -eq 0 ]; then
        fail "$name: a report ($fps) and frames ($frames)"
        continue
      fi
      # D, the milliseconds the report divided by, and the bound N (D + 1) / D.
      verdict=$(awk -v n="$frames" -v f="$fps" -v rate="$rate" 'BEGIN {
        d = int(1000 * n / f + 0.5)
        if (d <= 0 || (1000 * n / d - f) ^ 2 > (f * 1e-5) ^ 2) { print "unknown D"; exit }
        printf "%s D=%d bound=%.6g\n", (rate * (d + 1) >= 1000 * n ? "kept" : "broken"), d, rate * (d + 1) / d }')
      total=$((total + 1))
      if awk -v f="$fps" -v rate="$rate" 'BEGIN { exit !(f > rate) }'; then over=$((over + 1)); fi
      check "$name: $frames frames, FPS $fps, ${verdict#* }" [ "${verdict%% *}" = kept ]
    done
  done
done
echo "# $over of $total runs showed more than N frames a second"
finish
