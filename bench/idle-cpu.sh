#!/usr/bin/env bash
# What the door costs while it waits at the scan prompt, from /proc/PID/schedstat over
# IDLE_SECONDS (default 10): its CPU as a share of one core and its wake-ups a second (the run
# periods the scheduler counted: each is a sleep that something ended), for a local session and
# for a remote caller on a quiet line, with the status bar's clock shown (what wakes an idle door
# most, once a second); `cat` waiting on the same kind of input is the standard tool. Sampling
# tick-based CPU time (/usr/bin/time) cannot see short wake-ups; the scheduler's own counters
# can. The door must stay under 1% of one core and 1.5 wake-ups a second; the script fails
# otherwise.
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

# Starts a command on a quiet input (a FIFO held open here), lets it settle, then reads its
# schedstat before and after $seconds; prints "CPU-seconds run-periods status" (status 0: it
# was still waiting at the end) and ends it by its PID.
measure() {
  local out=$1; shift
  rm -f "$work/in"; mkfifo "$work/in"
  exec 3<>"$work/in"
  (cd "$bbs/DOOR" && exec "$@" <"$work/in" >"$out" 2>/dev/null) &
  local pid=$!
  for _ in $(seq 50); do [ "$out" = /dev/null ] || grep -q More "$out" 2>/dev/null && break; sleep 0.1; done
  sleep 1
  local before after
  before=$(cat "/proc/$pid/schedstat" 2>/dev/null || echo "0 0 0")
  sleep "$seconds"
  after=$(cat "/proc/$pid/schedstat" 2>/dev/null || echo "")
  local alive=1
  [ -n "$after" ] && alive=0
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exec 3>&-
  [ -n "$after" ] || after=$before
  awk -v b="$before" -v a="$after" -v s="$alive" 'BEGIN { split(b, x, " "); split(a, y, " ");
    printf "%.6f %d %d", (y[1] - x[1]) / 1e9, y[3] - x[3], s }'
}

status=0
row() {  # label, the door's figures, the tool's figures, what the caller saw (or -)
  local label=$1 verdict=ok
  read -r used periods ended <<<"$2"
  read -r tool_used tool_periods _ <<<"$3"
  local pct tool_pct rate tool_rate
  pct=$(awk -v u="$used" -v s="$seconds" 'BEGIN { printf "%.3f", u / s * 100 }')
  tool_pct=$(awk -v u="$tool_used" -v s="$seconds" 'BEGIN { printf "%.3f", u / s * 100 }')
  rate=$(awk -v p="$periods" -v s="$seconds" 'BEGIN { printf "%.2f", p / s }')
  tool_rate=$(awk -v p="$tool_periods" -v s="$seconds" 'BEGIN { printf "%.2f", p / s }')
  if [ "$ended" != 0 ]; then verdict="ended early"; status=1; fi
  if [ "$4" != - ] && ! grep -q "More" "$4"; then verdict="no prompt"; status=1; fi
  if awk -v p="$pct" 'BEGIN { exit !(p >= 1) }'; then verdict="over 1%"; status=1; fi
  if awk -v r="$rate" 'BEGIN { exit !(r > 1.5) }'; then verdict="woken often"; status=1; fi
  printf '%-34s %12s %12s %-6s %9s\n' "$label CPU" "$pct" "$tool_pct" "%core" "$verdict"
  printf '%-34s %12s %12s %-6s\n' "$label wake-ups" "$rate" "$tool_rate" "/s"
}

env_door=(env SYSTEM='C:\BBS' VORLIX_DRIVE_C="$bbs" VORLIX_CONSOLE=none)
tool=$(measure /dev/null cat)

# Local session: the sysop's keyboard, nobody typing.
row "idle ${seconds}s, local" "$(measure /dev/null "${env_door[@]}" "$door" 1 100)" "$tool" -

# Remote caller on standard input/output, not typing.
"$host" set "$drop" LocalMode=0 >/dev/null
row "idle ${seconds}s, caller" \
  "$(measure "$work/remote.out" "${env_door[@]}" VORLIX_COM1=stdio "$door" 1 100)" "$tool" "$work/remote.out"
exit $status
