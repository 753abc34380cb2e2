#!/usr/bin/env bash
# pbq-play reading a titled M3U with shuffle on: each arriving entry takes a random
# place among those still to play. Timed at 10,000 and 100,000 entries.
#   bench/hosts/shuffle.sh      (from the repository root)
# PBQ_RELEASE (default build/release, the release preset's build with the player);
# BENCH_SIZES is not used: the sizes are fixed. PBQ_PLAY_BEFORE, if set, names
# another pbq-play timed the same way (the code before, say).
#
# Target: the larger list read within 15x the time of the smaller (linear work; 1.5x
# the ratio of the sizes, for another BENCH_SHUFFLE_LARGE).
# Placing each entry on its own moved the play order's gap across the queue per
# entry: quadratic, though memmove hides it below 100,000 entries (recorded on a
# shared 2-core machine: 0.02 s and 0.38 s at 10,000 and 100,000, 18.85 s at
# 1,000,000; placed a batch at a time: 0.11 s, 0.19 s and 2.85 s).
# BENCH_SHUFFLE_LARGE=1000000 times that size instead of 100,000.
#
# The figure is pbq-play's own "read N entries in S s": from the start of the
# background reading to its last entry queued, shuffle's placing included. Batches
# are taken at most every 0.1 s while something plays, so a smaller figure is the
# timer, not the work: the smaller list counts as 0.1 s at least.
set -euo pipefail
release=${PBQ_RELEASE:-build/release}
play=$release/player/pbq-play
make_album=$release/player/pbq-make-album
# The tone's maker is not among what the runner builds: built here when missing.
if [ ! -x "$make_album" ] && [ -f "$release/CMakeCache.txt" ]; then
  cmake --build "$release" --target pbq_make_album >/dev/null || { echo "shuffle.sh: cannot build pbq-make-album" >&2; exit 2; }
fi
for f in "$play" "$make_album"; do
  [ -x "$f" ] || { echo "shuffle.sh: $f is missing (build the release preset)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_album" --folder "$work/tone" 1 >/dev/null

# list N: a titled M3U of N entries, all the one tone (titled: no tags to read).
list() {
  awk -v n="$1" 'BEGIN { print "#EXTM3U"; for (i = 1; i <= n; i++) { printf "#EXTINF:1,Entry %d\ntone/00001.wav\n", i } }' \
    >"$work/list$1.m3u"
}
# read_time PLAY N: the seconds pbq-play took to read and place the list of N.
read_time() {
  local out
  out=$(printf 'shuffle on\nuntil read\nquit\n' |
    XDG_STATE_HOME="$work/state" timeout 600 "$1" --sink fake --fresh --no-mpris "$work/list$2.m3u" 2>&1) || {
    printf '%s\n' "$out" | tail -5 >&2
    echo "shuffle.sh: $1 failed on $2 entries" >&2
    return 1
  }
  printf '%s\n' "$out" | grep -q '| shuffle on |' || { echo "shuffle.sh: shuffle was not on" >&2; return 1; }
  printf '%s\n' "$out" | awk -v n="$2" '$1 == "read" && $2 == n && $3 == "entries" { print $5; found = 1 } END { exit !found }' || {
    echo "shuffle.sh: no \"read $2 entries\" line" >&2
    return 1
  }
}

small=10000 large=${BENCH_SHUFFLE_LARGE:-100000}
list $small
list $large
t_small=$(read_time "$play" $small)
t_large=$(read_time "$play" $large)
echo "shuffled titled M3U, $small entries, read (s): $t_small"
echo "shuffled titled M3U, $large entries, read (s): $t_large"
ratio=$(awk -v a="$t_large" -v b="$t_small" 'BEGIN { printf "%.2f", a / (b > 0.1 ? b : 0.1) }')
echo "shuffled titled M3U, $large / $small entries (the smaller at 0.1 s at least): $ratio"
if [ -n "${PBQ_PLAY_BEFORE:-}" ]; then
  b_small=$(read_time "$PBQ_PLAY_BEFORE" $small)
  b_large=$(read_time "$PBQ_PLAY_BEFORE" $large)
  echo "shuffled titled M3U, before, $small entries, read (s): $b_small"
  echo "shuffled titled M3U, before, $large entries, read (s): $b_large"
fi

# Both figures must be there and numbers: a missing one is a miss, never a pass.
most=$(awk -v l="$large" -v s="$small" 'BEGIN { print 1.5 * l / s }')
if awk -v a="$t_large" -v b="$t_small" -v m="$most" 'BEGIN { ok = a ~ /^[0-9.]+$/ && b ~ /^[0-9.]+$/ && a + 0 <= m * (b > 0.1 ? b : 0.1); exit !ok }'; then
  echo "target shuffled scan: $large entries within ${most}x the time of $small: held"
else
  echo "target shuffled scan: $large entries within ${most}x the time of $small: MISSED (${t_large:-none} s against ${t_small:-none} s)"
  exit 1
fi
