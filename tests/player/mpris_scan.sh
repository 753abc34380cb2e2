#!/usr/bin/env bash
# MPRIS while a scan fills the queue: every batch the scan appends is announced, so
# that once the reading is over, the track list on the bus, the last
# TrackListReplaced and the queue agree. Twelve readings in one run (the launch's,
# then OpenUri of a folder eleven times): an unannounced batch is the last one of a
# reading often enough that one of twelve shows it. On a private session bus:
#   tests/player/mpris_scan.sh PBQ_PLAY PBQ_MAKE_ALBUM   (it starts its own bus)
set -euo pipefail
play=${1:?usage: mpris_scan.sh PBQ_PLAY PBQ_MAKE_ALBUM}
make_album=${2:?usage: mpris_scan.sh PBQ_PLAY PBQ_MAKE_ALBUM}

. "$(dirname "$0")/bus.sh"
needs_tools dbus-run-session dbus-send dbus-monitor
on_private_bus "$@"
player_output_lines=40

# A 30 s tone plays first while the scan reads short files after it, in batches;
# 961 entries in the end, so that the track list (a window of 1,000) holds them all.
readings=12
per_reading=$((960 / readings))
"$make_album" "$work/album" 1 30 >/dev/null
"$make_album" --folder "$work/folder" "$per_reading" >/dev/null
{ echo "$work/album/01.wav"; ls "$work/folder"/*.wav; } >"$work/list.m3u"
mkfifo "$work/input"
dbus-monitor --session "type='signal',path='/org/mpris/MediaPlayer2'" >"$work/signals" 2>&1 &
monitor_pid=$!
XDG_STATE_HOME="$work/state" timeout 120 "$play" --sink fake --fresh "$work/list.m3u" <"$work/input" >"$work/out" 2>&1 &
player_pid=$!
exec 3>"$work/input"

send() { timeout 10 dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.pbq /org/mpris/MediaPlayer2 "$@"; }
# Waits up to 30 s until the player's output holds TEXT N times.
expect_count() {  # TEXT N
  for _ in $(seq 300); do
    [ "$(grep -c -- "$1" "$work/out" || true)" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "the player did not say \"$1\" $2 times"
}
# Every signal sent so far is in: a new volume set over the bus, whose
# PropertiesChanged comes after them (one sender's signals keep their order).
marks=0
settle() {
  marks=$((marks + 1))
  send org.freedesktop.DBus.Properties.Set string:org.mpris.MediaPlayer2.Player string:Volume \
    variant:double:"0.$((500 + marks))1" >/dev/null
  for _ in $(seq 100); do
    grep -q "double 0.$((500 + marks))1\$" "$work/signals" && return 0
    sleep 0.1
  done
  fail "the mark (Volume 0.$((500 + marks))1) never came"
}
# How many ids the last TrackListReplaced carried.
last_replaced() {
  awk '/member=TrackListReplaced/ { n = 0; on = 1; next } /^signal / { on = 0 } on && /^ *\]/ { on = 0 }
       on && /object path "\/org\/pbq\/Track\// { n++ } END { print n + 0 }' \
    "$work/signals"
}
queue_count() {  # from a typed state, answered within 10 s
  local from value=
  from=$(wc -l <"$work/out")
  echo state >&3
  for _ in $(seq 100); do
    value=$(tail -n +"$((from + 1))" "$work/out" | grep -o '"queueCount":[0-9]*' | head -1 | cut -d: -f2) || true
    [ -n "$value" ] && break
    sleep 0.1
  done
  echo "${value:-none}"
}

expect_count "on the session bus as" 1
expected=$((per_reading + 1))
for reading in $(seq "$readings"); do
  if [ "$reading" -gt 1 ]; then
    send org.mpris.MediaPlayer2.Player.OpenUri string:"file://$work/folder" >/dev/null
    expected=$((expected + per_reading))
  fi
  expect_count "^read [0-9]* entries" "$reading"
  # Nothing typed yet: a typed command would refresh the bus and hide a missed batch.
  settle
  on_bus=$(send org.freedesktop.DBus.Properties.Get string:org.mpris.MediaPlayer2.TrackList string:Tracks |
    grep -c 'object path' || true)
  check "reading $reading: the track list on the bus" "$expected" "$on_bus"
  check "reading $reading: the last TrackListReplaced" "$expected" "$(last_replaced)"
  check "reading $reading: the queue" "$expected" "$(queue_count)"
done

echo quit >&3
status=0
wait "$player_pid" || status=$?
player_pid=
check "the player quits" 0 "$status"
