#!/bin/sh
# Remakes the pictures of docs/how-it-draws.md, docs/draws-*.png, every one
# from marshook-record --still: the demo's ring and the sample knot
# (imported with marshook-import), each frame shown at 4:3 as
# docs/phase*.png are (sharp pixels 4x, then one smooth stretch), side by
# side in strips. Needs ImageMagick.
#   usage: tools/record/how-it-draws.sh [BUILD_DIR]     (from the top of the repository)
set -eu
build=${1:-build}
record="$build/tools/record/marshook-record"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/import/marshook-import" samples/knot.obj "$work/knot.3d1" >/dev/null 2>&1
knot="$work/knot.3d1"

# still NAME MODEL VIEW [OPTION...]: one still (MODEL empty: the ring), kept
# at 320x240 for a strip; its message in NAME.log.
# (sh has no locals: its names start with s_.)
still() {
  s_name=$1 s_model=$2 s_view=$3
  shift 3
  if [ -n "$s_model" ]; then set -- --model "$s_model" "$@"; fi
  "$record" --data data --still="$s_view" "$@" --output "$work/$s_name.png" >/dev/null 2>"$work/$s_name.log"
  convert "$work/$s_name.png" -filter point -resize 1280x800! -filter triangle -resize 320x240! \
    "$work/$s_name.cell.png"
}

# strip OUT NAME...: the stills side by side, as docs/OUT.
strip() {
  s_out=$1
  shift
  s_cells=""
  for s_name in "$@"; do s_cells="$s_cells $work/$s_name.cell.png"; done
  # shellcheck disable=SC2086 # the names hold no spaces
  convert $s_cells +append -strip "docs/$s_out"
}

# triangles NAME: how many triangles the still's pass drew (its message
# says so when it steps).
triangles() { sed -n 's/.*up to triangle [0-9]* of \([0-9]*\).*/\1/p' "$work/$1.log"; }

ring_view=67,-61
knot_view=50,20,330

# Placement and projection: the same mesh turned to three views, its edges
# where the projection put its corners.
still place-a "" 67,-61 --edges
still place-b "" 30,0 --edges
still place-c "" 110,40 --edges
strip draws-placement.png place-a place-b place-c

# Culling: the triangles drawn, the faces culled, both.
for model in ring knot; do
  if [ $model = ring ]; then m="" v=$ring_view; else m=$knot v=$knot_view; fi
  still $model-drawn "$m" $v --edges
  still $model-culled "$m" $v --culled
  still $model-both "$m" $v --edges --culled
done
strip draws-culling-ring.png ring-drawn ring-culled ring-both
strip draws-culling-knot.png knot-drawn knot-culled knot-both

# Edges over the flat pass's facets, and over the Gouraud pass.
still flat-plain "$knot" $knot_view --shading flat
still flat-edges "$knot" $knot_view --shading flat --edges
still smooth-edges "$knot" $knot_view --edges
strip draws-edges.png flat-plain flat-edges smooth-edges

# The fill order: a quarter, half, three quarters and all of the triangles.
for model in ring knot; do
  if [ $model = ring ]; then m="" v=$ring_view; else m=$knot v=$knot_view; fi
  still $model-count "$m" $v --upto 0
  all=$(triangles $model-count)
  for part in 1 2 3 4; do still $model-upto-$part "$m" $v --upto $((all * part / 4)); done
  strip draws-order-$model.png $model-upto-1 $model-upto-2 $model-upto-3 $model-upto-4
done

# Depth, and overdraw, on both.
still ring-depth "" $ring_view --depth
still knot-depth "$knot" $knot_view --depth
still ring-overdraw "" $ring_view --overdraw
still knot-overdraw "$knot" $knot_view --overdraw
still ring-overdraw-side "" 64,0,300 --overdraw
strip draws-depth.png ring-depth knot-depth
strip draws-overdraw.png ring-overdraw knot-overdraw ring-overdraw-side
