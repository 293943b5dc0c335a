# shellcheck shell=bash
# --help for the scripts: the comment at the top of each script, from its
# "Usage:" line on, is its help, written once. Sourced first, before the
# script changes directory, from the script itself. Not run.

help_script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

# script_help: that comment, without its "# ".
script_help() {
  awk 'NR == 1 { next } /^#/ { sub(/^# ?/, ""); print; next } { exit }' "$help_script"
}

# answer_help ARGS...: with -h or --help among the script's arguments ARGS,
# prints its help on standard output and ends it with status 0.
answer_help() {
  local arg
  for arg in "$@"; do
    case $arg in
      -h | --help) script_help; exit 0 ;;
    esac
  done
}

# usage_error MESSAGE: says what is wrong with the arguments, with the usage
# lines (the help up to its first empty line), on standard error, and ends
# the script with status 2.
usage_error() {
  {
    echo "$(basename "$help_script"): $1"
    script_help | awk '/^$/ { exit } { print }'
    echo "(scripts/$(basename "$help_script") --help says more)"
  } >&2
  exit 2
}

# is_number TEXT: TEXT is a number of seconds, such as 2 or 0.5.
is_number() { [[ $1 =~ ^[0-9]+(\.[0-9]+)?$ ]]; }
# is_count TEXT: TEXT is a whole number above 0.
is_count() { [[ $1 =~ ^[1-9][0-9]*$ ]]; }
