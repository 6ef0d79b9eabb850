#!/usr/bin/env bash
# Recording speed: the built intro run headless on the virtual clock with DOSPC_VIDEO, once per
# kind of file, against the same run without a recording. Prints, per kind, the emulated time
# (frames x 1796/125875 s, counted back with ffprobe), the host's wall and CPU time, their
# ratio (how many times faster than real time) and the file's size.
# Usage: bench/record/record_speed.sh [BUILD_DIR [START_MS [PROGRAM]]], PROGRAM by default the
# delivered intro (examples/showcase is the one with music).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
start_ms=${2:-6000}  # the intro runs this long before Enter, then goes its way out
program=$build/${3:-intro}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {  # FILE or empty: prints "wall cpu"
  local setting=()
  [ -n "$1" ] && setting=(DOSPC_VIDEO="$1")
  local t0 t1
  t0=$(date +%s.%N)
  printf '\r' | env DOSPC_DISPLAY=none DOSPC_START_MS="$start_ms" "${setting[@]}" \
    /usr/bin/time -f "%U %S" -o "$work/cpu" "$program" >/dev/null
  t1=$(date +%s.%N)
  awk -v t0="$t0" -v t1="$t1" '{print t1 - t0, $1 + $2}' "$work/cpu"
}
read -r wall cpu < <(run "")
printf '%-6s %9s %8s %8s %8s %8s %10s\n' kind emulated wall cpu x-wall x-cpu bytes
printf '%-6s %9s %8.2f %8.2f\n' none - "$wall" "$cpu"
for kind in mp4 webm gif png; do
  file="$work/intro.$kind"
  read -r wall cpu < <(run "$file")
  frames=$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=nb_read_frames -of default=nw=1:nk=1 "$file")
  awk -v k="$kind" -v f="$frames" -v w="$wall" -v c="$cpu" -v b="$(stat -c %s "$file")" \
    'BEGIN { e = f * 1796 / 125875
             printf "%-6s %8.2fs %7.2fs %7.2fs %7.2fx %7.2fx %10d\n", k, e, w, c, e / w, e / c, b }' 
done
