#!/usr/bin/env bash
# Recipe of three-focal-lengths.lcp: a zoom lens profile of three nodes that
# the calibration fits from rendered chart photographs at 24, 50 and 70 mm
# (a 36 mm wide sensor imaged at 640 x 480, distortion changing with focal
# length), one calibration run per focal length appending its item. The
# renders carry no EXIF focal length, so each item is then given its node's
# FocalLength, as a camera's EXIF would.
#
#   make_three_focal_profile.sh CHART_RENDER CALIBRATE_CHARTS
#
# CHART_RENDER is tools/chart_render's program, CALIBRATE_CHARTS the one
# scripts/calibrate-charts runs.
set -euo pipefail
render=$1 calibrate=$2
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$work/three.lcp"
poses=("0.05,-0.08,0.02 0.2,0.1" "0.35,-0.4,0.15 -0.3,0.2" "-0.3,0.25,-0.1 0,0.3"
       "0.15,0.3,0.05 0.3,-0.2" "-0.25,-0.3,0.1 -0.2,-0.1" "0.4,0.1,-0.15 0.1,0.2")
for spec in "24 427 -0.16,0.03" "50 889 -0.06,0.01" "70 1244 0.02,0"; do
  read -r mm f k <<<"$spec"
  z=$(python3 -c "print($f / 50)")
  images=()
  i=0
  for pose in "${poses[@]}"; do
    read -r r t <<<"$pose"
    "$render" --out "$work/f${mm}_$i" --size 640x480 --board 9x6 --focal "$f" --dist "$k,0,0,0" \
      --rvec "$r" --tvec "$t,$z" --blur 0.7 --seed "$i" >/dev/null
    images+=("$work/f${mm}_$i.tif")
    i=$((i + 1))
  done
  "$calibrate" --squares-x 10 --squares-y 7 --square-size 36 --no-chromatic --no-vignetting \
    --make Kestrin --camera "Bench camera" --lens "Bench zoom 24-70mm" --profile-name "Bench zoom" \
    --out "$out" "${images[@]}" >"$work/run-$mm.json"
done
python3 - "$out" "$here/three-focal-lengths.lcp" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read()
parts = text.split("<stCamera:PerspectiveModel")
assert len(parts) == 4, "three items expected"
out = parts[0]
for mm, part in zip((24, 50, 70), parts[1:]):
    indent = out[len(out.rstrip(" ")):]
    out += "<stCamera:FocalLength>%d</stCamera:FocalLength>\n%s<stCamera:PerspectiveModel%s" % (mm, indent, part)
open(sys.argv[2], "w", encoding="utf-8").write(out)
PY
