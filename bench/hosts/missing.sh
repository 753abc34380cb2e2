#!/usr/bin/env bash
# pbq-play on a list whose files are all missing (an unmounted music drive), at
# each length in BENCH_SIZES: how soon it gives up, with its one summary line, and
# how soon a `quit` typed one second after the start is obeyed.
#   bench/hosts/missing.sh     (from the repository root)
# BENCH_SIZES (default '10 100000 1000000'), PBQ_RELEASE (default build/release,
# the release preset's build with the player).
#
# Targets, at every length up to 100,000: `quit` typed one second after the start
# obeyed within one second (the player still running when it was typed, then exiting
# with status 0); the player gives up, with its summary line, within 10 s, and exits
# with status 0 on the `quit` that follows. An early exit, a crash or a kill misses.
# Longer lists are timed and shown, not held to them (loading the list alone grows
# with its length).
set -euo pipefail
sizes=${BENCH_SIZES:-10 100000 1000000}
release=${PBQ_RELEASE:-build/release}
play=$release/player/pbq-play
here=$(dirname "$0")
[ -x "$play" ] || { echo "missing.sh: $play is missing (build the release preset)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The value of the line "NAME: VALUE" in the text $1 (NAME may hold ": " itself).
field() { printf '%s\n' "$1" | awk -v name="$2" 'index($0, name ": ") == 1 { print substr($0, length(name) + 3) }'; }
missed=0
target() {
  if [ "$2" = held ]; then echo "target $1: held"; else echo "target $1: MISSED ($2)"; missed=1; fi
}
# How the run in $1 (timed_run.py's output) ended, when not by obeying `quit`: killed
# past the limit, ended before `quit` was typed, or a non-zero status or signal after.
# Nothing when it exited with status 0 after `quit` found it running.
ended_badly() {
  local status running killed
  status=$(field "$1" status)
  running=$(field "$1" "running at quit")
  killed=$(field "$1" killed)
  if [ -n "$killed" ]; then
    echo "killed at the limit, after $killed s"
  elif [ "$running" != yes ]; then
    echo "ended before quit was typed, $(exit_text "$status")"
  elif [ "$status" != 0 ]; then
    echo "$(exit_text "$status") after quit"
  fi
}
exit_text() {
  case $1 in
    -[0-9]*) echo "killed by signal ${1#-}" ;;
    *) echo "exit status ${1:-unknown}" ;;
  esac
}
# Whether the time $1 is a number within $2 seconds: "held", or why not.
within_s() {
  awk -v t="$1" -v l="$2" 'BEGIN {
    if (t !~ /^[0-9]+(\.[0-9]*)?$/) printf "no time (\"%s\")\n", t
    else if (t + 0 <= l + 0) print "held"
    else printf "%.3f s\n", t }'
}

for n in $sizes; do
  list=$work/gone-$n.json
  python3 -c '
import json, sys
n = int(sys.argv[1])
json.dump([{"streamURL": "/nonexistent/music/%07d.flac" % i, "title": "Gone %d" % i} for i in range(n)], open(sys.argv[2], "w"))
' "$n" "$list"

  # Left alone: the summary line, then quit.
  alone=$(XDG_STATE_HOME="$work/state" python3 "$here/timed_run.py" --mark "stop: " --quit-on "stop: " --limit 120 \
    -- "$play" --sink fake --fresh --no-mpris "$list")
  gave_up=$(field "$alone" "first stop: ")
  lines=$(field "$alone" "lines")
  alone_ended=$(ended_badly "$alone")
  echo "missing $n entries, gives up after (s): $gave_up"
  echo "missing $n entries, lines printed: $lines"
  [ -z "$alone_ended" ] || echo "missing $n entries, left alone: $alone_ended"

  # quit typed one second after the start.
  typed=$(XDG_STATE_HOME="$work/state" python3 "$here/timed_run.py" --quit-at 1.0 --limit 120 \
    -- "$play" --sink fake --fresh --no-mpris "$list")
  quit_at=$(field "$typed" "quit typed")
  exited=$(field "$typed" "exited")
  typed_ended=$(ended_badly "$typed")
  if [ -z "$typed_ended" ]; then
    took=$(awk -v a="$quit_at" -v b="$exited" 'BEGIN { printf "%.3f", b - a }')
    echo "missing $n entries, quit obeyed after (s): $took"
  else
    took=""
    echo "missing $n entries, quit not obeyed: $typed_ended"
  fi

  if [ "$n" -le 100000 ]; then
    if [ -n "$typed_ended" ]; then
      target "missing $n entries: quit typed at 1 s obeyed within 1 s" "$typed_ended"
    else
      target "missing $n entries: quit typed at 1 s obeyed within 1 s" "$(within_s "$took" 1.0)"
    fi
    if [ -n "$alone_ended" ]; then
      target "missing $n entries: gives up with its summary line within 10 s" "$alone_ended"
    elif [ "$gave_up" = none ]; then
      target "missing $n entries: gives up with its summary line within 10 s" "no summary line"
    else
      target "missing $n entries: gives up with its summary line within 10 s" "$(within_s "$gave_up" 10.0)"
    fi
  fi
done
exit $missed
