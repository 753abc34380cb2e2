#!/usr/bin/env bash
# The web player page in headless Chromium at each album length of BENCH_SIZES up to
# 100,000 tracks (default 10 and 100,000): the time to ready, a click on Next to its
# frame (median and slowest of 20 clicks) and the rows in the DOM; then a folder of
# 10,000 tagged files given to the page (BENCH_WEB_FOLDER=N for another count): the time
# to read it, the first `playing` event and the intervals between frames meanwhile.
# Targets: the click within one frame (16 ms, the median) at 100,000 tracks, at most 200
# queue rows at every length; reading the folder, the frames' 99th percentile within
# 50 ms and none over 100 ms, and the first track playing within 10% of the read.
#   bench/hosts/web.sh        (from the repository's root; builds the web package first)
set -euo pipefail
sizes=${BENCH_SIZES:-10 100000 1000000}
out=build/bench-hosts/web
mkdir -p "$out"
{ make wasm && make build/web-lib/tags-worker.js; } >"$out/build.log" 2>&1 || { cat "$out/build.log"; exit 1; }

page_sizes=()
for n in $sizes; do
  if [ "$n" -le 100000 ]; then page_sizes+=("$n"); else echo "web page at $n tracks: not measured (the page piece runs up to 100,000)"; fi
done
node bench/hosts/web/page.mjs "${page_sizes[@]}" >"$out/figures.txt"
# Reading a folder of files: BENCH_WEB_FOLDER files (10,000 unless set; 0 leaves it out).
folder=${BENCH_WEB_FOLDER:-10000}
if [ "$folder" -gt 0 ]; then node bench/hosts/web/folder.mjs "$folder" >>"$out/figures.txt"; fi

/usr/bin/python3 - "$out/figures.txt" "${page_sizes[@]}" <<'PY'
import sys
sizes = {int(n) for n in sys.argv[2:]}
figures = {}
for line in open(sys.argv[1]):
    name, value = line.rsplit(":", 1)
    _, n, what = name.split()
    figures[(int(n), what)] = float(value)
    print(f"web page {what} at {int(n):,} tracks: {float(value):g}")
missed = False
def target(text, held, detail):
    global missed
    print(f"target {text}: {'held' if held else 'MISSED'} ({detail})")
    missed |= not held
click = figures.get((100000, "next_click_median_ms"))
if 100000 not in sizes:
    print("target web page next-click at 100,000 tracks within 16 ms: not measured (BENCH_SIZES has no 100000)")
elif click is None:
    target("web page next-click at 100,000 tracks within 16 ms", False, "no figure at 100000")
else:
    target("web page next-click at 100,000 tracks within 16 ms", click <= 16, f"median {click:.1f} ms")
for (n, what), value in sorted(figures.items()):
    if what == "folder_read_ms":
        first = figures[(n, "folder_first_playing_ms")]
        target(f"web page reading {n:,} files: the first track playing within 10% of the read", 0 <= first <= value / 10,
               f"{first:g} ms of {value:g} ms")
        p99, worst = figures[(n, "folder_frame_p99_ms")], figures[(n, "folder_frame_max_ms")]
        target(f"web page reading {n:,} files: frame intervals p99 within 50 ms, none over 100 ms", p99 <= 50 and worst <= 100,
               f"p99 {p99:g} ms, slowest {worst:g} ms; idle page's p99 {figures[(n, 'idle_frame_p99_ms')]:g} ms")
    if what == "queue_rows":
        target(f"web page at most 200 queue rows at {n:,} tracks", value <= 200, f"{value:g} rows")
sys.exit(1 if missed else 0)
PY
