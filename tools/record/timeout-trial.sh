#!/bin/sh
# How often a recording survives `timeout`: RUNS runs of
#   timeout 1.5 marshook-record --data data --video a.mkv
# each checked for a whole file (ffprobe reads every frame, as many as the
# summary says) and no temporary left beside it. Prints "N of RUNS whole".
#   tools/record/timeout-trial.sh [BUILD-FOLDER] [RUNS]
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
runs=${2:-20}
record=$build/tools/record/marshook-record
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
whole=0
i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  rm -f a.mkv .a.mkv.* err.txt
  timeout 1.5 "$record" --data "$here/data" --video a.mkv >/dev/null 2>err.txt || true
  said=$(sed -n 's/.*interrupted by SIGTERM: \([0-9]*\) frames.*/\1/p' err.txt)
  read=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 a.mkv 2>/dev/null || true)
  if [ -n "$said" ] && [ "$read" = "$said" ] && [ -z "$(ls -A | grep '^\.a\.mkv\.' || true)" ]; then
    whole=$((whole + 1))
  fi
done
echo "$whole of $runs whole"
