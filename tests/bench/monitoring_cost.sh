#!/usr/bin/env bash
# What watching costs: a project of all twelve event types, none of them firing, watched for
# 40 s from the tray (the main window hidden, as the program is meant to sit) beside KShutdown
# counting down one timer, in the same run, on a private X display with a
# window manager and eight ordinary windows. Prints each program's CPU ticks (utime + stime) over
# the span and their ratio.
#
# Usage: tests/bench/monitoring_cost.sh [--shown] [seconds [event IDs...]]   (from the source
# tree; --shown keeps the main window on the screen, the IDs keep only those events, to see what
# each costs; root installs what is
# missing with apt-get). Builds build-release when it has no program yet. Everything it starts
# is ended when it exits.
set -euo pipefail

shown=false
if [ "${1:-}" = --shown ]; then
  shown=true
  shift
fi
span=${1:-40}
shift || true
only=("$@")
settle=5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$source_dir/build-release
program=$build_dir/korvane

# --- what the run needs ------------------------------------------------------------------------
"$source_dir/scripts/deps.sh" bench >&2
if [ ! -x "$program" ]; then
  echo "Building $build_dir" >&2
  [ -f "$build_dir/build.ninja" ] || cmake -S "$source_dir" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release >&2
  cmake --build "$build_dir" -j "${JOBS:-4}" -t korvane >&2
fi

# --- cleanup of everything started here ---------------------------------------------------------
work=$(mktemp -d /tmp/kv-monitoring-XXXXXX)
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.5
  for pid in "${started[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
start() { # start LOG COMMAND...: runs it in the background and remembers it
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
  started+=($!)
}
wait_for() { # wait_for WHAT COMMAND...: up to thirty seconds
  local what=$1 i
  shift
  for i in $(seq 300); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "$what did not come up; logs in $work" >&2
  trap - EXIT
  cleanup_keep_logs
  exit 1
}
cleanup_keep_logs() {
  local pid
  for pid in "${started[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  cat "$work"/*.log >&2 || true
  rm -rf "$work"
}

# --- the desktop: X, window manager, one bus for system and session, the services -----------------
# The server picks a free display itself and says which, so runs side by side never collide.
start "$work/xvfb.log" Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 \
  3>"$work/display"
wait_for "Xvfb" test -s "$work/display"
export DISPLAY=:$(head -n 1 "$work/display")
wait_for "Xvfb" xprop -root -len 0 _NET_CLIENT_LIST

cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
start "$work/dbus.log" dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/bus
has_name() { dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'; }
wait_for "dbus-daemon" dbus-send --session --print-reply --dest=org.freedesktop.DBus \
  /org/freedesktop/DBus org.freedesktop.DBus.ListNames

# The lid is there and open; a media player is playing.
start "$work/upower.log" /usr/bin/python3 -m dbusmock --system --template upower
wait_for "the UPower mock" has_name org.freedesktop.UPower
player=org.mpris.MediaPlayer2.kvbench
start "$work/player.log" /usr/bin/python3 -m dbusmock "$player" /org/mpris/MediaPlayer2 \
  org.mpris.MediaPlayer2.Player
wait_for "the media player mock" has_name "$player"
dbus-send --session --print-reply --dest="$player" /org/mpris/MediaPlayer2 \
  org.freedesktop.DBus.Mock.AddProperty string:org.mpris.MediaPlayer2.Player \
  string:PlaybackStatus variant:string:Playing >/dev/null

start "$work/openbox.log" openbox
wait_for "openbox" sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
for i in $(seq 8); do
  start "$work/window$i.log" xmessage -title "Ordinary window $i" -geometry +$((i * 60))+$((i * 40)) \
    "Ordinary window $i"
done
wait_for "eight windows" sh -c \
  "[ \$(xprop -root _NET_CLIENT_LIST | tr ',' '\n' | grep -c 0x) -ge 8 ]"

# --- the project ------------------------------------------------------------------------------------
# A network interface that has an address, for Network Usage.
mac=
for dev in /sys/class/net/*; do
  a=$(cat "$dev/address" 2>/dev/null || true)
  if [ -n "$a" ] && [ "$a" != 00:00:00:00:00:00 ]; then
    mac=$(echo "$a" | tr 'a-f:' 'A-F-')
    break
  fi
done
[ -n "$mac" ] || { echo "no network interface with an address" >&2; exit 1; }
watched=$work/watched.txt
echo "small" >"$watched"
on_time=$(date -d '+6 hours' +%-H:%M:%S)

export KORVANE_CONFIG_DIR=$work/config XDG_CONFIG_HOME=$work/xdg XDG_RUNTIME_DIR=$work/run
mkdir -p "$KORVANE_CONFIG_DIR/Presets" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$KORVANE_CONFIG_DIR" "$XDG_RUNTIME_DIR"
events=(
  "Countdown|TIME=2:00:00;"
  "OnTime|TIME=$on_time;"
  "WinampStops|SECONDS=10;"
  "CPUUsage|DIRECTION=True;USAGE=100;SECONDS=10;"
  "NetworkUsage|INTERFACE=$mac;USAGE=0;SECONDS=10;TRAFFIC=2;"
  "UserInactive|TIME=2:00:00;"
  "BatteryLow|PERCENTAGE=1;OFFLINEONLY=True;"
  "Window|TITLE=No window is called so;INTERVAL=5;OPENS=True;"
  "Process|PROCESSNAME=no-process-is-called-so;INTERVAL=5;STARTS=True;"
  "PingStops|ADDRESS=127.0.0.1;SECONDS=60;"
  "FileSizeLimit|FILE=$watched;SIZE=100;SIZETYPE=2;"
  "Lid|CLOSES=True;"
)
{
  printf '[General]\r\nLogic=0\r\n'
  n=0
  for e in "${events[@]}"; do
    if [ ${#only[@]} -gt 0 ] && ! printf '%s\n' "${only[@]}" | grep -qx "${e%%|*}"; then
      continue
    fi
    n=$((n + 1))
    printf '[Event%d]\r\nID=%s\r\nConfig=%s\r\n' "$n" "${e%%|*}" "${e#*|}"
  done
  printf '[Action1]\r\nID=Lock\r\nConfig=\r\n'
} >"$KORVANE_CONFIG_DIR/Presets/Monitoring.kvp"
chmod 600 "$KORVANE_CONFIG_DIR/Presets/Monitoring.kvp"
if ! $shown; then
  printf '[General]\r\nMinimizeOnEventsStart=1\r\n' >"$KORVANE_CONFIG_DIR/korvane.ini"
  chmod 600 "$KORVANE_CONFIG_DIR/korvane.ini"
fi

# --- the run ----------------------------------------------------------------------------------------
ticks() { # utime + stime of a live process
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}
# Finer: nanoseconds on the CPU of the threads alive at both readings (a tick is 10 ms).
cpu_ns() {
  local t a s=0
  for t in /proc/"$1"/task/*/schedstat; do
    read -r a _ <"$t" 2>/dev/null && s=$((s + a))
  done
  echo "$s"
}
alive() { kill -0 "$1" 2>/dev/null; }

start "$work/korvane.log" env QT_QPA_PLATFORM=xcb "$program" /preset Monitoring
korvane=${started[-1]}
start "$work/kshutdown.log" env QT_QPA_PLATFORM=xcb kshutdown --lock 2h
peer=${started[-1]}
sleep "$settle"
for p in "$korvane" "$peer"; do
  alive "$p" || { echo "a program ended early; logs in $work" >&2; cat "$work"/korvane.log \
    "$work"/kshutdown.log >&2; exit 1; }
done
k0=$(ticks "$korvane")
p0=$(ticks "$peer")
kn0=$(cpu_ns "$korvane")
pn0=$(cpu_ns "$peer")
sleep "$span"
k1=$(ticks "$korvane")
p1=$(ticks "$peer")
kn1=$(cpu_ns "$korvane")
pn1=$(cpu_ns "$peer")
alive "$korvane" && alive "$peer" || { echo "a program ended during the run" >&2; exit 1; }

kd=$((k1 - k0))
pd=$((p1 - p0))
hz=$(getconf CLK_TCK)
echo "CPU ticks over ${span} s (${hz} per second), $(ls /proc | grep -c '^[0-9]') processes:"
echo "  Korvane, twelve events:      $kd"
echo "  KShutdown, one countdown:    $pd"
if [ "$pd" -gt 0 ]; then
  echo "  ratio Korvane / KShutdown:   $(awk -v a="$kd" -v b="$pd" 'BEGIN { printf "%.2f", a / b }')"
else
  echo "  ratio Korvane / KShutdown:   (KShutdown used no tick)"
fi
echo "CPU time of their threads (schedstat), ms:"
echo "  Korvane:   $(((kn1 - kn0) / 1000000))"
echo "  KShutdown: $(((pn1 - pn0) / 1000000))"
# An error box among them would mean an event did not start.
echo "Windows on the display:"
for w in $(xprop -root _NET_CLIENT_LIST | sed 's/.*# //; s/,//g'); do
  echo "  $(xprop -id "$w" WM_NAME | sed 's/^[^=]*= //')"
done
if [ -s "$work/korvane.log" ]; then
  echo "Korvane wrote:" >&2
  cat "$work/korvane.log" >&2
fi
