# The tally of the shell tests: each check prints "ok - NAME" or
# "FAILED - NAME", and finish prints the closing count and fails if any did.
# Sourced, not run.
failures=0
checks=0

pass() { checks=$((checks + 1)); echo "ok - $1"; }
fail() { checks=$((checks + 1)); failures=$((failures + 1)); echo "FAILED - $1"; }
check() {  # check NAME COMMAND...: passes when the command succeeds
  local name=$1; shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}
same() {  # same NAME GOT EXPECTED
  if [ "$2" == "$3" ]; then pass "$1"; return 0; fi
  fail "$1"
  printf '  got:      %s\n  expected: %s\n' "$2" "$3"
  return 1
}
finish() {
  echo "$((checks - failures)) passed, $failures failed"
  [ "$failures" -eq 0 ]
}
