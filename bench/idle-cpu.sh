#!/usr/bin/env bash
# CPU the door uses while it waits at the scan prompt: user + system time of the whole process
# over IDLE_SECONDS (default 10), as a share of one core, for a local session and for a remote
# caller on a quiet line; `cat` waiting on the same kind of input is the standard tool. The door
# must stay under 1% of one core; the script fails otherwise.
set -euo pipefail
build=${1:-build}
seconds=${IDLE_SECONDS:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A small BBS on drive C: node 1 in C:\BBS, conference 1 with a short list, the door in C:\DOOR.
host="$build/vorlix-host"
bbs="$work/bbs"
mkdir -p "$bbs/BBS/CONF1" "$bbs/DOOR"
"$host" set "$bbs/BBS/CONFIG.1" 'ConfCfgDir=C:\BBS\' 'DropFileDir=C:\BBS' 'PrivateDir=C:\BBS\PRIVATE' \
  'ProfileInfoDir=C:\BBS' 'CaptureDir=C:\BBS' ComPort=1 BarForeground=15 BarBackground=1 \
  PagedForeground=14 >/dev/null
"$host" set "$bbs/BBS/TQDOOR.1" 'UserName=Idle Caller' UserInfo=Benchville AccessProfile=STD \
  CurrentConference=1 ScreenLength=24 SecurityLevel=100 TimeLeft=3600 GraphicsMode=ANS \
  StatusBarOn=1 LocalMode=1 'ConferenceDir=C:\BBS\CONF1\' DoorParams=LIST PortSpeed=38400 \
  ConferenceListNumber=1 >/dev/null
printf '; title\r\nIdle Files\r\n; colours\r\n' >"$bbs/DOOR/VORLIX.CFG"
for c in 07 0B 0E 0A 07 0F 0E 07 09 0F 0B 08 09 70; do printf '@X%s\r\n' "$c" >>"$bbs/DOOR/VORLIX.CFG"; done
printf 'CONF_NAME Main\r\nCONF_FILEPATH     1 C:\\BBS\\CONF1\\\r\n' >"$bbs/BBS/CONF1/CONFDATA.1"
printf 'C 1 Main C:\\BBS\\CONF1\\\r\n' >"$bbs/BBS/CONFCFG.1"
printf 'CONFERENCE 1\r\n' >"$bbs/BBS/STD.NFO"
"$(dirname "$0")/make-list.sh" "$bbs/BBS/CONF1/DIR1.TXT" 10K
door=$(realpath "$build/vorlix")
drop="$bbs/BBS/TQDOOR.1"

# Runs a command for $seconds with a quiet line as its input; prints user + system seconds and
# timeout's status (124: the command was still waiting when the time ran out).
cpu_seconds() {
  local out=$1; shift
  (sleep $((seconds + 3)) | (cd "$bbs/DOOR" && /usr/bin/time -f '%U %S' -o "$work/time" \
      timeout -k 2 -s TERM "$seconds" "$@" >"$out" 2>/dev/null; echo $? >"$work/status")) || true
  tail -n 1 "$work/time" | awk -v status="$(cat "$work/status")" '{ printf "%.3f %s", $1 + $2, status }'
}

percent() { awk -v used="$1" -v s="$seconds" 'BEGIN { printf "%.2f", used / s * 100 }'; }

status=0
row() {  # label, door seconds and status, tool seconds, what the caller saw (or -)
  local label=$1 door_pct tool_pct verdict=ok
  read -r used ended <<<"$2"
  door_pct=$(percent "$used")
  tool_pct=$(percent "${3%% *}")
  if [ "$ended" != 124 ]; then verdict="ended early"; status=1; fi
  if [ "$4" != - ] && ! grep -q "More" "$4"; then verdict="no prompt"; status=1; fi
  if awk -v p="$door_pct" 'BEGIN { exit !(p >= 1) }'; then verdict="over 1%"; status=1; fi
  printf '%-34s %12s %12s %-6s %9s\n' "$label" "$door_pct" "$tool_pct" "%core" "$verdict"
}

env_door=(env SYSTEM='C:\BBS' VORLIX_DRIVE_C="$bbs" VORLIX_CONSOLE=none)
tool=$(cpu_seconds /dev/null cat)

# Local session: the sysop's keyboard, nobody typing.
row "wait at prompt ${seconds}s, local" "$(cpu_seconds /dev/null "${env_door[@]}" "$door" 1 100)" "$tool" -

# Remote caller on standard input/output, not typing.
"$host" set "$drop" LocalMode=0 >/dev/null
row "wait at prompt ${seconds}s, caller" \
  "$(cpu_seconds "$work/remote.out" "${env_door[@]}" VORLIX_COM1=stdio "$door" 1 100)" "$tool" "$work/remote.out"
exit $status
