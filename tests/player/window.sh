#!/usr/bin/env bash
# pbq-play's window used as a person uses it, on a virtual display (Xvfb) with a window
# manager, a private session bus and its accessibility bus:
#   tests/player/window.sh PBQ_PLAY PBQ_MAKE_ALBUM SHOT_DIR
# `pbq-play --window` opens a folder of tagged tones with an embedded cover and another
# beside them (the embedded one is shown); a screenshot goes to SHOT_DIR/window.png; keys
# and clicks (xdotool) drive next, a jump by double-click, shuffle, moves by keyboard and
# by a drag, a removal, opening a file through the file chooser (whose cover is the one
# beside it) and by a drop from another program, and the queue (the player's narration),
# MPRIS (playerctl) and the window's title follow each; an AT-SPI walk finds a name for
# every control.
set -euo pipefail
play=${1:?usage: window.sh PBQ_PLAY PBQ_MAKE_ALBUM SHOT_DIR}
make_album=${2:?usage: window.sh PBQ_PLAY PBQ_MAKE_ALBUM SHOT_DIR}
shots=${3:?usage: window.sh PBQ_PLAY PBQ_MAKE_ALBUM SHOT_DIR}
here=$(cd "$(dirname "$0")" && pwd)

. "$here/bus.sh"
needs_tools dbus-run-session playerctl Xvfb openbox xdotool import convert
# pyatspi is Debian's (python3-pyatspi): Debian's own python3 runs the walk.
atspi_python=/usr/bin/python3
# The drag source is a GTK 4 program of its own (gir1.2-gtk-4.0).
if ! $atspi_python -c 'import pyatspi, gi; gi.require_version("Gtk", "4.0")' 2>/dev/null ||
  [ ! -x /usr/libexec/at-spi-bus-launcher ]; then
  if [ "${CI:-}" = true ]; then echo "FAILED: pyatspi, GTK 4's introspection or at-spi2-core is not installed (scripts/install-deps.sh test)" >&2; exit 1; fi
  echo "skipped: pyatspi, GTK 4's introspection or at-spi2-core is not installed" >&2
  exit 77
fi
on_private_bus "$@"
xvfb_pid= wm_pid= drag_pid=
cleanup() {
  for pid in "$player_pid" "$drag_pid" "$wm_pid" "$xvfb_pid"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null || true; done
  [ -n "$player_pid" ] && wait "$player_pid" 2>/dev/null || true
  rm -rf "$work"
}

# A display of its own: Xvfb picks a free number and writes it to fd 5.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(cat "$work/display")" GDK_BACKEND=x11 NO_AT_BRIDGE=0 GTK_A11Y=atspi
export HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
openbox >"$work/wm.log" 2>&1 &
wm_pid=$!

# Five tagged tones long enough that none ends on its own, each with a red cover
# embedded, and a blue one beside them: the embedded one is shown. Another folder's
# tones have none embedded: the green one beside them is shown.
convert -size 64x64 xc:'#e01010' "$work/red.png"
"$make_album" --flac --picture "$work/red.png" "$work/album" 5 60 >/dev/null
rm "$work/album/album.json"  # a folder, read as a listener's
convert -size 240x240 xc:'#1030e0' "$work/album/cover.jpg"
"$make_album" --flac "$work/other" 7 60 >/dev/null
convert -size 240x240 xc:'#10c020' "$work/other/cover.jpg"

touch "$work/out"
timeout 180 "$play" --window --sink fake --fresh "$work/album" >"$work/out" 2>&1 &
player_pid=$!

wait_for() {  # WHAT COMMAND...: until COMMAND succeeds (10 s)
  local what=$1
  shift
  for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  fail "$what"
}
title_is() { [ "$(xdotool getwindowname "$win")" = "$1" ]; }
mpris_title_is() { [ "$(playerctl --player=pbq metadata xesam:title 2>/dev/null)" = "$1" ]; }
said_after() {  # FROM TEXT: the player's output says TEXT after line FROM
  tail -n +"$(($1 + 1))" "$work/out" | grep -qF -- "$2"
}
lines() { wc -l <"$work/out"; }
key() { xdotool key --clearmodifiers "$@"; }

wait_for "no window appeared" xdotool search --name 'pbq test signal'
win=$(xdotool search --name 'pbq test signal' | head -1)
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
wait_for "the title is not the first track's: $(xdotool getwindowname "$win")" title_is "Tone 1 (440 Hz) – pbq test signal"
echo "ok: the window's title names the track and its artist"
wait_for "the folder was not read" said_after 0 "read 5 entries"
geometry=$(xdotool getwindowgeometry --shell "$win")
wx=$(sed -n 's/^X=//p' <<<"$geometry") wy=$(sed -n 's/^Y=//p' <<<"$geometry")
row_at() {  # TEXT: the screen's "X Y" of the label showing TEXT, or nothing
  local at
  at=$($atspi_python "$here/window_atspi.py" where "$1") || return 0
  echo "$((wx + ${at% *})) $((wy + ${at#* }))"
}
# Sets x and y to where TEXT shows, or fails the test.
find_row() {  # TEXT [X_VAR Y_VAR]
  local at
  at=$(row_at "$1")
  [ -n "$at" ] || fail "no row shows $1"
  read -r "${2:-x}" "${3:-y}" <<<"$at"
}
find_row Cover cover_x cover_y
cover_rgb=
cover_is() {  # red|green: the colour at the cover's centre on the screen
  local r g b
  import -window root -crop "1x1+$cover_x+$cover_y" "$work/pixel.png" 2>/dev/null || return 1
  cover_rgb=$(convert "$work/pixel.png" -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:) || return 1
  read -r r g b <<<"$cover_rgb"
  case $1 in
    red) [ "$r" -gt 180 ] && [ "$g" -lt 80 ] && [ "$b" -lt 80 ] ;;
    green) [ "$g" -gt 150 ] && [ "$r" -lt 80 ] && [ "$b" -lt 80 ] ;;
  esac
}
wait_for_cover() {  # COLOUR WHAT: until the cover shows COLOUR (10 s)
  for _ in $(seq 50); do cover_is "$1" && return 0; sleep 0.2; done
  fail "$2: the cover shows RGB $cover_rgb, not $1"
}
wait_for_cover red "the embedded cover is not shown"
echo "ok: the embedded cover is shown, not the one beside the file"
sleep 1  # the rows drawn
mkdir -p "$shots"
import -window root "$shots/window.png"
echo "ok: screenshot $shots/window.png"

# Every control has a name, and the keyboard reaches it.
$atspi_python "$here/window_atspi.py" walk || fail "the accessibility walk"
echo "ok: every actionable control has a name and takes the focus"

# The window and MPRIS agree on what plays.
wait_for "MPRIS does not show the first track" mpris_title_is "Tone 1 (440 Hz)"
echo "ok: playerctl and the window agree"

# n: the next track, in the queue, on the bus and in the title.
from=$(lines)
key n
wait_for "n did not move on" said_after "$from" "play #1 Tone 2 (494 Hz)"
wait_for "the title did not follow next" title_is "Tone 2 (494 Hz) – pbq test signal"
wait_for "MPRIS did not follow next" mpris_title_is "Tone 2 (494 Hz)"
echo "ok: n plays the next track"

# A double-click on a row jumps there.
find_row "Tone 4 (587 Hz)"
from=$(lines)
xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1
wait_for "a double-click on #3 did not jump there" said_after "$from" "play #3 Tone 4 (587 Hz)"
wait_for "the title did not follow the jump" title_is "Tone 4 (587 Hz) – pbq test signal"
echo "ok: a double-click on a row plays it"

# From the bus: the window follows.
playerctl --player=pbq previous
wait_for "the title did not follow MPRIS's Previous" title_is "Tone 3 (554 Hz) – pbq test signal"
echo "ok: the window follows MPRIS"

# Select an up-next row with a click and move it down with Alt+Down; drag it back up
# onto the row above; then select the other and remove it with Delete.
find_row "Tone 4 (587 Hz)"
xdotool mousemove "$x" "$y" click 1
from=$(lines)
key alt+Down
wait_for "Alt+Down did not move the entry" said_after "$from" "mpris> move 0 1"
wait_for "the queue did not take the move" said_after "$from" "#3    +0    Tone 5 (659 Hz)"
find_row "Tone 4 (587 Hz)"
find_row "Tone 5 (659 Hz)" x2 y2
from=$(lines)
xdotool mousemove "$x" "$y" mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove "$x" "$((y + (y2 - y) * step / 8))"
  sleep 0.1
done
xdotool mouseup 1
wait_for "the drag did not move the entry" said_after "$from" "mpris> move 1 0"
wait_for "the queue did not take the drag" said_after "$from" "#3    +0    Tone 4 (587 Hz)"
find_row "Tone 5 (659 Hz)"
xdotool mousemove "$x" "$y" click 1
from=$(lines)
key Delete
wait_for "Delete did not remove the entry" said_after "$from" "mpris> remove 1"
wait_for "the queue did not lose the entry" said_after "$from" "queue 4, current #2, up next 1"
echo "ok: Alt+Down and a drag move, and Delete removes, an up-next entry"

# The context menu of a row: "Play next" puts a copy of it after the current entry.
find_row "Tone 1 (440 Hz)"
from=$(lines)
xdotool mousemove "$x" "$y" click 3
sleep 0.5
key Return  # the first item has the focus
wait_for "the row's Play next did not queue it" said_after "$from" "mpris> playnext {"
wait_for "the queue did not take it" said_after "$from" "queue 5, current #2, up next 2"
echo "ok: a row's context menu plays it next"

# Ctrl+O: the file chooser; its location typed (Ctrl+L) opens a file of the other
# folder, added to the queue; played, it shows the cover beside it.
from=$(lines)
key ctrl+o
wait_for "Ctrl+O did not open the file chooser" xdotool search --name 'Open files or a playlist'
chooser=$(xdotool search --name 'Open files or a playlist' | head -1)
xdotool windowactivate --sync "$chooser" 2>/dev/null || xdotool windowfocus --sync "$chooser"
sleep 0.5
key ctrl+l
sleep 0.3
xdotool type --delay 20 "$work/other/06.flac"
sleep 0.3
key Return
wait_for "the chosen file was not read" said_after "$from" "read 1 entries"
find_row "Tone 6 (740 Hz)"
xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1
wait_for "a double-click on the chosen file did not play it" said_after "$from" "play #5 Tone 6 (740 Hz)"
wait_for "the queue did not take the chosen file at its end" said_after "$from" "queue 6, current #5, up next 0"
wait_for "the title did not follow" title_is "Tone 6 (740 Hz) – pbq test signal"
wait_for_cover green "the cover beside the file is not shown"
echo "ok: Ctrl+O opens a typed file; the queue takes it; its cover is the one beside it"

# A file dragged from another program (a GTK 4 drag source) and dropped onto the queue.
$atspi_python "$here/drag_source.py" "pbq drag source" "$work/other/07.flac" >"$work/drag.log" 2>&1 &
drag_pid=$!
wait_for "the drag source did not open: $(cat "$work/drag.log")" xdotool search --name 'pbq drag source'
source_win=$(xdotool search --name 'pbq drag source' | head -1)
xdotool windowmove "$source_win" 0 0
sleep 0.5
from=$(lines)
xdotool mousemove 40 30 mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove "$((40 + (wx + 400 - 40) * step / 10))" "$((30 + (wy + 500 - 30) * step / 10))"
  sleep 0.1
done
xdotool mouseup 1
wait_for "the dropped file was not read" said_after "$from" "read 1 entries"
find_row "Tone 7 (831 Hz)"
xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1
wait_for "a double-click on the dropped file did not play it" said_after "$from" "play #6 Tone 7 (831 Hz)"
wait_for "the queue did not take the dropped file at its end" said_after "$from" "queue 7, current #6, up next 0"
kill "$drag_pid" 2>/dev/null || true
wait "$drag_pid" 2>/dev/null || true
drag_pid=
echo "ok: a file dropped onto the window joins the queue"

# s: shuffle, on the bus too.
key s
wait_for "s did not shuffle" bash -c '[ "$(playerctl --player=pbq shuffle)" = On ]'
echo "ok: s shuffles, and MPRIS says so"

# Space pauses, and MPRIS agrees; Ctrl+Q leaves.
key space
wait_for "space did not pause" bash -c '[ "$(playerctl --player=pbq status)" = Paused ]'
echo "ok: space pauses"
key ctrl+q
for _ in $(seq 100); do kill -0 "$player_pid" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$player_pid" || status=$?
player_pid=
check "Ctrl+Q leaves with status 0" 0 "$status"
