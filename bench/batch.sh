#!/usr/bin/env bash
# Times wirerev batch on a folder of generated two-axis die programs (bench/gen_die2x.py) through
# examples/posts/fanuc_wire2x.pst on 1, 2, 4 and 8 workers, and prints the speed-up over one.
# Usage: bench/batch.sh [BIN [PROGRAMS [LINES [RUNS]]]]  (BIN: folder of wirerev, default
# build/default/bin; PROGRAMS: default 1000; LINES: lines per program, default 2000; RUNS: runs
# per figure, the median is shown, default 3).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
bin=$(realpath "${1:-$root/build/default/bin}")
programs=${2:-1000}
lines=${3:-2000}
runs=${4:-3}
post=$root/examples/posts/fanuc_wire2x.pst
work=$(mktemp -d /tmp/wirerev-batch-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# One program generated, copied under a hundred folders: the runs read the same kind of work.
mkdir -p "$work/arch"
python3 "$here/gen_die2x.py" "$lines" >"$work/die.nc"
for ((i = 0; i < programs; ++i)); do
  d=$work/arch/f$((i / 100))
  mkdir -p "$d"
  cp "$work/die.nc" "$d/die$i.nc"
done

median() {
  local times=()
  for ((r = 0; r < runs; ++r)); do
    rm -rf "$work/out"
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 </dev/null || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "$programs programs of $(wc -l <"$work/die.nc") lines, median of $runs runs"
printf '%8s %10s %12s %9s\n' workers wall programs/s speed-up
one=
for j in 1 2 4 8; do
  t=$(median "$bin/wirerev" batch --post "$post" -j "$j" -o "$work/out" "$work/arch")
  [ -z "$one" ] && one=$t
  printf '%8d %9.3fs %12.1f %9.2f\n' "$j" "$t" "$(echo "$programs / $t" | bc -l)" \
    "$(echo "$one / $t" | bc -l)"
done
