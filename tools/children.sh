# Sourced by the rig's scripts. kill_child [-SIGNAL] PID...: signals each PID
# only while it is still a child of this shell. A child that has ended and
# been reaped leaves its number free, and the system hands it on at once
# (pid_max is 32768 here and a suite run wraps it within a minute): a plain
# `kill` of it then hits whatever process was just created, which was seen
# to be a Wine program being started ("ShellExecuteEx failed: Internal
# error." from start.exe, whose child had died while Wine was setting it up).
kill_child() {
  local signal=-TERM
  case ${1:-} in -*) signal=$1; shift ;; esac
  local p
  for p in "$@"; do
    [ -n "$p" ] || continue
    [ "$(ps -o ppid= -p "$p" 2>/dev/null | tr -d ' ')" = "$BASHPID" ] && kill "$signal" "$p" 2>/dev/null
  done
  return 0
}
