# shellcheck shell=bash
# Root and the source tree's owner, for the scripts that install packages and
# then build in the tree: only installing needs root. Run as root in a tree
# that belongs to another user (su -c scripts/run-demos), such a script goes
# on as that user once the packages are in, so that its build directories
# stay theirs and their own later runs can write them. Sourced, not run.

# continue_as_owner SCRIPT ARGS...: when root runs this in a tree that belongs
# to another user, runs SCRIPT (an absolute path) with ARGS again as the
# tree's owner, with that user's groups and home, and ends with its status.
# Otherwise it returns.
continue_as_owner() {
  local script=$1 top owner entry name group home
  [ "$(id -u)" -eq 0 ] || return 0
  top=$(cd "$(dirname "$script")/.." && pwd)
  owner=$(stat -c %u "$top")
  [ "$owner" -ne 0 ] || return 0
  local ids=(--reuid="$owner") user_env=()
  if entry=$(getent passwd "$owner"); then
    IFS=: read -r name _ _ group _ home _ <<<"$entry"
    ids+=(--regid="$group" --init-groups)
    user_env=(HOME="$home" USER="$name" LOGNAME="$name")
  else
    # A tree unpacked with the numbers of another system's users.
    name="user $owner"
    ids+=(--regid="$(stat -c %g "$top")" --clear-groups)
  fi
  echo "== $top belongs to $name: going on as $name (only installing needed root)"
  exec setpriv "${ids[@]}" env "${user_env[@]}" "$@"
}

# su_command COMMAND...: the line that runs COMMAND as root from anywhere,
# quoted for a shell: su -c '...'.
su_command() {
  local command
  command=$(printf '%q ' "$@")
  command=${command% }
  printf 'su -c %s\n' "${command@Q}"
}

# own_build_dirs DIR...: fails, and says how to mend it, when one of the
# build directories DIR holds a file that is not the user's: left by an
# earlier run as root, it cannot be written.
own_build_dirs() {
  local dir stray
  [ "$(id -u)" -ne 0 ] || return 0
  for dir in "$@"; do
    [ -e "$dir" ] || continue
    stray=$(find "$dir" ! -user "$(id -u)" -print -quit 2>/dev/null || true)
    [ -n "$stray" ] || continue
    local by
    by=$(stat -c %U "$stray")
    echo "$(basename "$0"): $dir holds files that are not yours ($stray belongs to $by)," \
      "left by a run as $by. Remove it as root, then run this again:" >&2
    echo "  $(su_command rm -rf "$dir")" >&2
    return 1
  done
}
