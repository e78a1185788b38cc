#!/usr/bin/env bash
# Times wirerev on generated two-axis die programs through examples/posts/fanuc_wire2x.pst, on
# a generated 169,220-line XZ-plane inch mill program through bench/mill_xz.pst and on a generated
# 100,000-line four-axis taper program through examples/posts/taper_4axis.pst, against the
# floor program (bench/floor.cpp) and, where installed, LinuxCNC's rs274 -g; prints lines per
# second, the ratios, the compile time of a 10,000-line post (budget 50 ms) and, where built, the
# micro-benchmarks. Usage: bench/run.sh [BIN [RUNS [LINES...]]]  (BIN: folder of wirerev, default
# build/default/bin; RUNS: runs per figure, the median is shown, default 5; LINES: die program
# sizes, default 10000 100000 1000000; add 10000000 for the long one).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
bin=$(realpath "${1:-$root/build/default/bin}")
runs=${2:-5}
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(10000 100000 1000000)
post=$root/examples/posts/fanuc_wire2x.pst

cmake -S "$here" -B "$root/build/bench" >/dev/null
cmake --build "$root/build/bench" >/dev/null
floor=$root/build/bench/floor
work=$(mktemp -d /tmp/wirerev-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
rs274=$(command -v rs274 || true)

# The median wall time in seconds of `runs` runs of the command.
median() {
  local times=()
  for ((i = 0; i < runs; ++i)); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 </dev/null || true
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "median of $runs runs"
printf '%9s %10s %12s %10s %12s %7s' lines wirerev lines/s floor lines/s ratio
[ -n "$rs274" ] && printf ' %10s %7s' rs274 ratio
echo "  program"
# One row: the program, its post, a label and, for a program RS274/NGC cannot read, "alone".
row() {
  local nc=$1 pst=$2 label=$3 alone=${4:-}
  local lines w f r
  lines=$(wc -l <"$nc")
  w=$(median "$bin/wirerev" -q "$nc" "$work/out.nci" "$pst")
  f=$(median "$floor" "$nc" "$work/floor.out")
  printf '%9d %9.3fs %12.0f %9.3fs %12.0f %7.1f' "$lines" "$w" "$(echo "$lines / $w" | bc -l)" \
    "$f" "$(echo "$lines / $f" | bc -l)" "$(echo "$w / $f" | bc -l)"
  if [ -n "$rs274" ] && [ -z "$alone" ]; then
    r=$(median "$rs274" -g "$nc" "$work/rs274.out")
    printf ' %9.3fs %7.1f' "$r" "$(echo "$w / $r" | bc -l)"
  elif [ -n "$rs274" ]; then
    printf ' %10s %7s' - -
  fi
  echo "  $label"
}

for n in "${sizes[@]}"; do
  python3 "$here/gen_die2x.py" "$n" >"$work/die.nc"
  row "$work/die.nc" "$post" "two-axis die"
done
python3 "$here/gen_mill_xz.py" >"$work/mill.nc"
row "$work/mill.nc" "$here/mill_xz.pst" "XZ-plane inch mill"
python3 "$here/gen_taper4x.py" 100000 >"$work/taper.nc"
row "$work/taper.nc" "$root/examples/posts/taper_4axis.pst" "four-axis taper (colon blocks)" alone

python3 "$here/gen_post.py" >"$work/long.pst"
c=$(median "$bin/wirerev" --check "$work/long.pst")
printf 'compile of a 10,000-line post (--check, the whole command): %.1f ms, budget 50 ms: %s\n' \
  "$(echo "$c * 1000" | bc -l)" "$(echo "$c < 0.05" | bc -l | sed 's/1/ok/; s/0/OVER/')"

if [ -x "$root/build/bench/micro" ]; then
  "$root/build/bench/micro" --benchmark_min_time=0.5
fi
