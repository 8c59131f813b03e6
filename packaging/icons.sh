#!/bin/sh
# Remakes the program's icon, packaging/icons/hicolor/NxN/apps/marshook.png,
# from one recorded frame of the third phase: shown at 4:3 as the docs images
# are (sharp 4x, then one smooth stretch), the black screen made transparent,
# cut to the ring with a small margin and scaled to each hicolor size.
# Needs ImageMagick.
#   usage: packaging/icons.sh [BUILD_DIR]     (from the top of the repository)
set -eu
build=${1:-build}
frame=0340   # the ring seen from above, its hole open and one highlight
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/record/marshook-record" --data data --key-after 40 --png "$work" >/dev/null
# Only the screen's own black (colour 0 of the phase's palette) goes; the
# ring's darkest shades stay.
convert "$work/frame_$frame.png" -filter point -resize 1280x800! \
  -filter triangle -resize 1280x960! -alpha set -transparent black -trim +repage \
  "$work/ring.png"
side=$(identify -format '%[fx:round(max(w,h)*1.06)]' "$work/ring.png")
convert "$work/ring.png" -background none -gravity center -extent "${side}x${side}" "$work/square.png"
for size in 16 22 24 32 48 64 128 256; do
  dir=packaging/icons/hicolor/${size}x${size}/apps
  mkdir -p "$dir"
  convert "$work/square.png" -filter lanczos -resize "${size}x${size}" -strip \
    -define png:exclude-chunks=date,time "$dir/marshook.png"
done
