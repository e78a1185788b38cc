#!/usr/bin/env bash
# Opens the DXF drawing of an NCI file in LibreCAD, headless, and prints it to PDF: a real CAD
# program must read the drawing. Usage: open_in_librecad.sh WIREREV LIBRECAD NCI
set -euo pipefail
wirerev=$1 librecad=$2 nci=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$wirerev" plot "$nci" -o "$dir/part.dxf" >/dev/null
# LibreCAD says DONE for a drawing it printed, and leaves no PDF for one it could not read.
log=$(cd "$dir" && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$dir" \
      timeout 60 "$librecad" dxf2pdf -a -o "$dir/part.pdf" "$dir/part.dxf" 2>&1)
grep -q 'DONE' <<<"$log" || { echo "LibreCAD did not print the drawing:"; echo "$log"; exit 1; }
head -c 5 "$dir/part.pdf" | grep -q '%PDF-' || { echo "no PDF written"; exit 1; }
# A drawing of a few lines prints hardly larger than none at all, so the PDF is measured against
# the one LibreCAD prints for the drawing of a program without a move.
mkdir "$dir/none"
printf '1003\r\n0. 0. 0.\r\n' >"$dir/none/none.nci"
"$wirerev" plot "$dir/none/none.nci" -o "$dir/none/part.dxf" >/dev/null
(cd "$dir/none" && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$dir" \
   timeout 60 "$librecad" dxf2pdf -a -o "$dir/none/part.pdf" "$dir/none/part.dxf" >/dev/null 2>&1)
[ -s "$dir/none/part.pdf" ] || { echo "LibreCAD printed no empty drawing to measure against"; exit 1; }
[ "$(stat -c %s "$dir/part.pdf")" -gt "$(stat -c %s "$dir/none/part.pdf")" ] ||
  { echo "the PDF is empty"; exit 1; }
echo "LibreCAD printed $(basename "$nci")'s drawing"
