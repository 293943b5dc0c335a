# shellcheck shell=bash disable=SC2034
# A virtual X server for the scripts and the tests, on a display number the
# server picks itself: with -displayfd, Xvfb takes the first number whose
# sockets it can create and writes it once it accepts connections. Checking
# for a free number first and starting the server after is two steps, and two
# scripts started at once then pick the same one. Sourced, not run.

# start_virtual_x SCREEN: starts Xvfb with screen 0 as SCREEN (W x H x DEPTH,
# written 320x200x24) and sets virtual_x_pid and virtual_x_display (":N").
# Fails with Xvfb's own message on standard error when the server does not
# come up within 10 seconds.
start_virtual_x() {
  local ready number="" _
  ready=$(mktemp "${TMPDIR:-/tmp}/rt-xvfb-XXXXXX")
  # -noreset: SDL 1.2 connects twice.
  Xvfb -displayfd 3 -screen 0 "$1" -noreset -nolisten tcp 3>"$ready" 2>"$ready.log" &
  virtual_x_pid=$!
  for _ in $(seq 200); do
    # A whole line: the number has been written.
    if read -r number <"$ready" && [[ $number =~ ^[0-9]+$ ]]; then break; fi
    number=""
    kill -0 "$virtual_x_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$number" ]; then
    echo "the virtual X server (Xvfb, screen $1) did not start:" >&2
    sed 's/^/  /' "$ready.log" >&2
    rm -f "$ready" "$ready.log"
    stop_virtual_x
    return 1
  fi
  rm -f "$ready" "$ready.log"
  virtual_x_display=":$number"
}

# stop_virtual_x: ends the server start_virtual_x started, if any.
stop_virtual_x() {
  if [ -n "${virtual_x_pid:-}" ]; then
    kill "$virtual_x_pid" 2>/dev/null || true
    wait "$virtual_x_pid" 2>/dev/null || true
  fi
  virtual_x_pid=""
  virtual_x_display=""
}
