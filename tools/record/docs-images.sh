#!/bin/sh
# Remakes docs/phase1.png, phase2.png and phase3.png: one recorded frame of
# each phase, shown at 4:3. Sharp pixels first (4x by nearest neighbour),
# then one smooth stretch to 640 x 480, so that the taller-than-wide pixels
# of the 320 x 200 screen look as they did. Needs ImageMagick.
#   usage: tools/record/docs-images.sh [BUILD_DIR]     (from the top of the repository)
set -eu
build=${1:-build}
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
"$build/tools/record/marshook-record" --data data --key-after 40 --png "$frames" >/dev/null
# phase:frame; each chosen to show the phase's model well.
for pick in 1:0020 2:0080 3:0340; do
  convert "$frames/frame_${pick#*:}.png" -filter point -resize 1280x800! \
    -filter triangle -resize 640x480! -strip "docs/phase${pick%%:*}.png"
done
