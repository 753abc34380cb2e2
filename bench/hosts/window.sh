#!/usr/bin/env bash
# pbq-play's window at each queue length, on a virtual display (Xvfb): the time to its
# first frame, then its queue scrolled from top to bottom in BENCH_FRAMES frames (600)
# and a press of next, each frame timed by GdkFrameClock from before-paint to
# after-paint (PBQ_WINDOW_BENCH_FRAMES, player/window/frame_bench.h); and its peak
# memory against the terminal player's on the same list.
#   bench/hosts/window.sh        (from the repository root)
# BENCH_SIZES (default '10 100000 1000000'), PBQ_RELEASE (default build/release),
# GSK_RENDERER (cairo by default: Xvfb has no GPU, and GTK's GL renderer there runs on
# Mesa's software rasterizer, which measures the CPU's drawing rather than the window;
# the renderer used is printed with the figures).
set -euo pipefail
sizes=${BENCH_SIZES:-10 100000 1000000}
release=${PBQ_RELEASE:-build/release}
frames=${BENCH_FRAMES:-600}
here=$(dirname "$0")
if [ "${BENCH_SKIP_BUILD:-0}" != 1 ] && [ -f "$release/CMakeCache.txt" ]; then
  cmake --build "$release" --target pbq_play_window >/dev/null 2>&1 || true
fi
window=$release/player/pbq-play-window
play=$release/player/pbq-play
make_album=$release/player/pbq-make-album
if [ ! -x "$window" ] || ! command -v Xvfb >/dev/null; then
  echo "target the window's frames within 8 ms (median) and 16 ms (95th percentile): not measured (no pbq-play-window built, or no Xvfb)"
  exit 0
fi

work=$(mktemp -d)
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")" GDK_BACKEND=x11 XDG_STATE_HOME="$work/state" GSK_RENDERER=${GSK_RENDERER:-cairo}
"$make_album" "$work/album" 8 30 >/dev/null

# Runs a command; prints its output, then "peak: KB" (its largest resident set).
peak() {
  python3 -c '
import resource, subprocess, sys
out = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL if sys.argv[1].endswith("window") else None,
                     capture_output=True, text=True, timeout=900, input=None)
print(out.stdout)
print("peak:", resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
' "$@"
}

missed=0
declare -A extra_mb
target() {  # TEXT HELD WHY
  if [ "$2" = 1 ]; then echo "target $1: held"; else echo "target $1: MISSED ($3)"; missed=1; fi
}
for n in $sizes; do
  list=$work/album/list-$n.json
  python3 "$here/tone_list.py" list "$work/album" "$n" "$list"
  out=$(PBQ_WINDOW_BENCH_FRAMES=$frames peak "$window" --sink fake --fresh --no-mpris "$list")
  figures=$(grep '^window ' <<<"$out" | grep -v 'window resident' || true)
  [ -n "$figures" ] || { echo "the window at $n tracks printed no figures"; missed=1; continue; }
  sed "s/^window /window $n tracks: /" <<<"$figures"
  window_kb=$(sed -n 's/^peak: //p' <<<"$out")
  terminal_kb=$(printf 'status\nquit\n' | peak "$play" --sink fake --fresh --no-mpris "$list" | sed -n 's/^peak: //p')
  extra_mb[$n]=$(awk -v w="$window_kb" -v t="$terminal_kb" 'BEGIN { printf "%.1f", (w - t) / 1024 }')
  echo "window $n tracks: peak memory $((window_kb / 1024)) MB, the terminal player's $((terminal_kb / 1024)) MB: ${extra_mb[$n]} MB more"
  [ "$n" -ge 100000 ] || continue
  median=$(sed -n 's/^window frame work median: \([0-9.]*\) ms/\1/p' <<<"$figures")
  p95=$(sed -n 's/^window frame work p95: \([0-9.]*\) ms/\1/p' <<<"$figures")
  interval=$(sed -n 's/^window frame interval median: \([0-9.]*\) ms/\1/p' <<<"$figures")
  target "the window's frame work at $n tracks has a median within 8 ms" \
    "$(awk -v m="$median" 'BEGIN { print (m <= 8) }')" "$median ms"
  target "the window's frame work at $n tracks has a 95th percentile within 16 ms" \
    "$(awk -v m="$p95" 'BEGIN { print (m <= 16) }')" "$p95 ms"
  target "the window's frame interval at $n tracks has a median of one refresh (within 17.5 ms)" \
    "$(awk -v m="$interval" 'BEGIN { print (m <= 17.5) }')" "$interval ms"
done
if [ -n "${extra_mb[100000]:-}" ] && [ -n "${extra_mb[1000000]:-}" ]; then
  spread=$(awk -v a="${extra_mb[100000]}" -v b="${extra_mb[1000000]}" 'BEGIN { d = b - a; printf "%.1f", d < 0 ? -d : d }')
  target "the window's memory above the terminal player's is the same within 20 MB at 100000 and 1000000 tracks" \
    "$(awk -v s="$spread" 'BEGIN { print (s <= 20) }')" "$spread MB apart"
fi
exit $missed
