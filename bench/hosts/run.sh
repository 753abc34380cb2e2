#!/usr/bin/env bash
# make bench-hosts: every host's benchmark in one run, at the sizes in BENCH_SIZES.
#
# Builds the release preset (the library, pbq and pbq-play), then runs each piece
# bench/hosts/*.sh (this file aside) from the repository root, in a fixed order,
# with BENCH_SIZES and PBQ_RELEASE in its environment. Prints each piece's output
# under a heading, then every target line of every piece. Exits 1 when a piece
# exits non-zero, misses a target or prints a target line that is none of the three
# below; else 3 when a target was not measured (BENCH_SIZES left out its size);
# 0 when every target held.
#
# A piece prints its figures as `name: value` lines and each target as
# `target <text>: held`, `target <text>: MISSED (why)` or `target <text>: not
# measured (why)`, builds whatever else it needs, and exits 1 when it misses a target.
#
# Environment: BENCH_SIZES (default "10 100000 1000000"); BENCH_PIECES, the pieces to
# run by name (default all); BENCH_SKIP_BUILD=1 uses PBQ_RELEASE as it is built.
set -u
cd "$(dirname "$0")/../.."

export BENCH_SIZES="${BENCH_SIZES:-10 100000 1000000}"
export PBQ_RELEASE="${PBQ_RELEASE:-build/release}"
jobs=$(nproc 2>/dev/null || echo 2)

# The library first: it is the unit the others are counted in.
order=(library play mpris bindings web folder missing)

pieces=()
for name in "${order[@]}"; do
  [ -f "bench/hosts/$name.sh" ] && pieces+=("$name")
done
# A piece the order does not name yet runs after the named ones, by name.
for path in bench/hosts/*.sh; do
  name=$(basename "$path" .sh)
  [ "$name" = run ] && continue
  case " ${order[*]} " in *" $name "*) ;; *) pieces+=("$name") ;; esac
done
if [ -n "${BENCH_PIECES:-}" ]; then
  chosen=()
  for name in $BENCH_PIECES; do
    if [ ! -f "bench/hosts/$name.sh" ] || [ "$name" = run ]; then
      echo "bench-hosts: no piece named $name" >&2
      exit 2
    fi
    chosen+=("$name")
  done
  pieces=("${chosen[@]}")
fi

if [ "${BENCH_SKIP_BUILD:-0}" != 1 ]; then
  if [ "$PBQ_RELEASE" != build/release ]; then
    echo "bench-hosts: PBQ_RELEASE is $PBQ_RELEASE; the release preset builds build/release" >&2
    exit 2
  fi
  mkdir -p build
  echo "== build: the release preset (library, pbq, pbq-play) =="
  if ! { cmake --preset release && cmake --build --preset release -j "$jobs" --target pbq pbq_cli pbq_play; } \
    >build/bench-hosts-build.log 2>&1; then
    cat build/bench-hosts-build.log
    echo "bench-hosts: the release build failed" >&2
    exit 1
  fi
fi

echo "sizes: $BENCH_SIZES"
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
failed=()
for name in "${pieces[@]}"; do
  echo
  echo "== $name =="
  bash "bench/hosts/$name.sh" 2>&1 | tee "$log/$name.out"
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then
    failed+=("$name")
    echo "($name exited $status)"
  fi
done

echo
echo "== targets =="
held=0 missed=0 unmeasured=0 unreadable=0
for name in "${pieces[@]}"; do
  while IFS= read -r line; do
    echo "$name: $line"
    if [[ $line =~ ": held"( \(.*\))?$ ]]; then
      held=$((held + 1))
    elif [[ $line =~ ": MISSED"( \(.*\))?$ ]]; then
      missed=$((missed + 1))
    elif [[ $line =~ ": not measured"( \(.*\))?$ ]]; then
      unmeasured=$((unmeasured + 1))
    else
      unreadable=$((unreadable + 1))
      echo "  (neither held, MISSED nor not measured)"
    fi
  done < <(grep -E '^target ' "$log/$name.out")
done
echo "$held target(s) held, $missed missed, $unmeasured not measured, $unreadable unreadable;" \
  "pieces that failed: ${failed[*]:-none}"
if [ "$missed" -gt 0 ] || [ "$unreadable" -gt 0 ] || [ "${#failed[@]}" -gt 0 ]; then
  exit 1
fi
if [ "$unmeasured" -gt 0 ]; then
  echo "not every target was measured"
  exit 3
fi
echo "every target held"
