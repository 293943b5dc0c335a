# shellcheck shell=bash
# The run report's FPS of one program run, for the measuring scripts.
# Sourced, not run.

# report_fps SECONDS LIBRARY_DIR DIR PROGRAM [ARGUMENTS...]: runs PROGRAM in
# DIR (where its data files are), with LD_LIBRARY_PATH=LIBRARY_DIR unless
# that is empty, for SECONDS, then sends it SIGQUIT, which ends the run as a
# key press does, and prints the FPS its report gives ("-" for none). A
# background job of a script starts with SIGQUIT ignored, hence
# env --default-signal.
report_fps() {
  local seconds=$1 library_dir=$2 dir=$3; shift 3
  local out
  out=$(mktemp "${TMPDIR:-/tmp}/rt-report-XXXXXX")
  (
    cd "$dir" || exit 127
    if [ -n "$library_dir" ]; then export LD_LIBRARY_PATH=$library_dir; fi
    exec env --default-signal=QUIT "$@" >"$out" 2>&1
  ) &
  local pid=$!
  sleep "$seconds"
  kill -QUIT "$pid" 2>/dev/null || true
  local waited=0
  while kill -0 "$pid" 2>/dev/null && [ $waited -lt 50 ]; do
    sleep 0.1; waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "-"
  else
    wait "$pid" 2>/dev/null || true
    sed -n 's/^   FPS    : //p' "$out" | head -1 | grep . || echo "-"
  fi
  rm -f "$out"
}
