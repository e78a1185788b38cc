#!/usr/bin/env bash
# Runs two builds of the command over the shipped examples, generated die programs, a generated
# mill program and a generated four-axis program and checks that the NCI bytes, the messages and
# the exit status agree. Usage:
# compare.sh OLD_BIN NEW_BIN (folders holding wirerev and its module), optional line counts of the
# die programs after them (default 10000 100000).
set -u
old=$(realpath "${1:?old bin folder}")
new=$(realpath "${2:?new bin folder}")
shift 2
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(10000 100000)
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
work=$(mktemp -d /tmp/wirerev-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT

cases=()
for nc in "$root"/examples/nc/*.nc; do
  base=$(basename "$nc" .nc)
  case $base in
    *_4x) post=taper_4axis ;;
    *_iso) post=iso_wire_implied ;;
    *_charmilles) post=charmilles_iso ;;
    *_sodick) post=sodick ;;
    *_mitsubishi) post=mitsubishi ;;
    *_uv) post=fanuc_uv_taper ;;
    *_3b) post=china_3b ;;
    *) post=fanuc_wire2x ;;
  esac
  cases+=("$nc:$root/examples/posts/$post.pst")
done
# The debugging traces (bug2 both ways, bug4, bug5) over the example and a generated program.
python3 "$here/gen_die2x.py" 2000 >"$work/die2000.nc"
for v in "bug2 : -40" "bug2 : 30" "bug4 : 1" "bug5 : 1"; do
  tag=$(echo "$v" | tr -d ' :-')
  { echo "$v"; cat "$root/examples/posts/fanuc_wire2x.pst"; } >"$work/f_$tag.pst"
  cp "$root/examples/nc/punch_die_2x.nc" "$work/punch_$tag.nc"
  cp "$work/die2000.nc" "$work/die2000_$tag.nc"
  cases+=("$work/punch_$tag.nc:$work/f_$tag.pst" "$work/die2000_$tag.nc:$work/f_$tag.pst")
done
# A run that stops with an error in the middle of a program: the NCI up to there and the message.
{
  head -n 500 "$work/die2000.nc"
  printf 'G01 X%0300d\n' 1
  tail -n +501 "$work/die2000.nc"
} >"$work/stops.nc"
cases+=("$work/stops.nc:$root/examples/posts/fanuc_wire2x.pst")
# The XZ-plane inch mill program through its own post, and a four-axis taper program.
python3 "$here/gen_mill_xz.py" 20000 >"$work/mill20000.nc"
cases+=("$work/mill20000.nc:$here/mill_xz.pst")
python3 "$here/gen_taper4x.py" 20000 >"$work/taper20000.nc"
cases+=("$work/taper20000.nc:$root/examples/posts/taper_4axis.pst")
for n in "${sizes[@]}"; do
  python3 "$here/gen_die2x.py" "$n" >"$work/die$n.nc"
  cases+=("$work/die$n.nc:$root/examples/posts/fanuc_wire2x.pst")
done

failed=0
for c in "${cases[@]}"; do
  nc=${c%%:*}
  post=${c#*:}
  name=$(basename "$nc" .nc)
  for side in old new; do
    bin=$old
    [ $side = new ] && bin=$new
    mkdir -p "$work/$side"
    (cd "$work/$side" && "$bin/wirerev" -q "$nc" "$work/$side/$name.nci" "$post" \
      >"$work/$side/$name.out" 2>"$work/$side/$name.err" </dev/null)
    echo $? >"$work/$side/$name.rc"
  done
  # The progress marks come with time, not with the program.
  for side in old new; do
    sed -E 's/^(Processing with post [^.]*)\.+$/\1/' "$work/$side/$name.err" >"$work/$side/$name.msg"
  done
  verdict=same
  for ext in nci out msg rc; do
    if ! cmp -s "$work/old/$name.$ext" "$work/new/$name.$ext"; then
      verdict="DIFFERENT ($ext)"
      failed=1
    fi
  done
  printf '%-24s %10s bytes  %s\n' "$name" "$(stat -c %s "$work/new/$name.nci")" "$verdict"
done
exit $failed
