# Sourced by the rig's scripts: finding a prefix's wineserver.
#
# wine_server_pid PREFIX prints the pid of the prefix's running wineserver
# and fails when there is none. Debian's wineserver works in the folder
# $TMPDIR/NAME/server-DEV-INO, NAME given by the prefix's "wineserver" file
# (and, while it saves the registry, in the prefix itself for a moment).
wine_server_pid() {
  local prefix=$1 dir home cwd p
  [ -f "$prefix/wineserver" ] || return 1
  dir=$(printf '%s/%s/server-%x-%x' "${TMPDIR:-/tmp}" "$(cat "$prefix/wineserver")" $(stat -c '%d %i' "$prefix")) || return 1
  home=$(cd "$prefix" && pwd -P)
  for p in $(pgrep -x wineserver64) $(pgrep -x wineserver32); do
    cwd=$(readlink "/proc/$p/cwd" 2>/dev/null)
    if [ "$cwd" = "$dir" ] || [ "$cwd" = "$home" ]; then
      echo "$p"
      return 0
    fi
  done
  return 1
}
