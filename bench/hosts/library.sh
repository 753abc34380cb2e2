#!/usr/bin/env bash
# The library's own state document at each of BENCH_SIZES, in source order and
# shuffled, against yyjson writing the same document in the same run: the unit the
# other hosts' figures are counted in. Run from the repository root (bench/hosts/run.sh).
#
# Targets: the shuffled document at 1,000,000 tracks within 1.2x yyjson's write; at
# 100,000 tracks no ratio above the recorded one (below), give or take the machine's
# noise.
set -u
sizes="${BENCH_SIZES:-10 100000 1000000}"
release="${PBQ_RELEASE:-build/release}"

# The ratios at 100,000 tracks that no change may make worse; a figure counts as worse
# only beyond the noise allowed. The first document after a shuffle, which lays a long
# queue out in play order, is printed too, without a target.
before_100000_source=0.40
before_100000_shuffled=1.28
noise=1.10

program="$release/bench-hosts/pbq-bench-state-doc"
mkdir -p "$release/bench-hosts"
if ! c++ -std=c++20 -O2 -Wall -Wextra -Werror -Iinclude bench/hosts/state_doc.cpp -o "$program" \
  -L"$release" -Wl,-rpath,"$(cd "$release" && pwd)" -lpbq -lyyjson; then
  echo "library: cannot build $program" >&2
  exit 1
fi

out=$("$program" $sizes) || { echo "$out"; echo "library: $program failed" >&2; exit 1; }
echo "$out"

# The figure named `$1` in the program's output.
figure() { printf '%s\n' "$out" | awk -F': ' -v name="$1" '$1 == name { print $2 }'; }

missed=0
# target TEXT HELD-OR-WHY: prints the target line and counts a miss.
target() {
  if [ "$2" = held ]; then
    echo "target $1: held"
  else
    echo "target $1: MISSED ($2)"
    missed=1
  fi
}
# within VALUE LIMIT: "held", or the figure against its limit. A missing or non-numeric
# figure is a miss: awk would compare it with the limit as text ("" <= "1.2").
within() {
  awk -v v="$1" -v l="$2" 'BEGIN {
    if (v == "") print "no figure"
    else if (v !~ /^[0-9]+(\.[0-9]*)?([eE][-+]?[0-9]+)?$/) printf "not a number: \"%s\"\n", v
    else if (v + 0 <= l + 0) print "held"
    else printf "%s > %s\n", v, l }'
}

for n in $sizes; do
  case $n in
    1000000)
      r=$(figure "state document / yyjson write at 1000000, shuffled")
      target "shuffled state document at 1000000 tracks <= 1.2x yyjson's write" "$(within "$r" 1.2)"
      ;;
    100000)
      for order in "source order" shuffled; do
        case $order in shuffled) before=$before_100000_shuffled ;; *) before=$before_100000_source ;; esac
        limit=$(awk -v b="$before" -v k="$noise" 'BEGIN { printf "%.3f", b * k }')
        r=$(figure "state document / yyjson write at 100000, $order")
        target "state document at 100000 tracks, $order, no worse than before ($before x yyjson's write)" \
          "$(within "$r" "$limit")"
      done
      ;;
  esac
done
exit $missed
