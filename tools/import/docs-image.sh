#!/bin/sh
# Remakes docs/import-knot.png: the sample knot, imported and spun in the
# third phase, shown at 4:3 as docs/phase*.png are. Needs ImageMagick.
#   usage: tools/import/docs-image.sh [BUILD_DIR]     (from the top of the repository)
set -eu
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/import/marshook-import" samples/knot.obj "$work/knot.3d1" >/dev/null 2>&1
"$build/tools/record/marshook-record" --data data --model "$work/knot.3d1" --key-after 40 --png "$work/frames" >/dev/null
convert "$work/frames/frame_0330.png" -filter point -resize 1280x800! \
  -filter triangle -resize 640x480! -strip docs/import-knot.png
