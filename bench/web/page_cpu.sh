#!/usr/bin/env bash
# The intro's page in headless Chromium against the native window on Xvfb:
#  - host CPU over QZX_BENCH_SECONDS (default 10) while the prompt bounces on row 5 with no
#    effects (the intro with options 0,0,0,5,0): every process of the browser (and its static
#    server) for the page; the intro plus the X server for the window;
#  - the page's load to its first frame drawn on the canvas.
# Usage: bash bench/web/page_cpu.sh [BUILD_FOLDER] [WEB_BUILD_FOLDER]
#   (after bash tools/web.sh; needs chromium, Xvfb, objcopy, python3)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
web=$(cd "${2:-$here/../../build-web}" && pwd)
seconds=${QZX_BENCH_SECONDS:-10}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
hz=$(getconf CLK_TCK)

# The intro with the prompt on row 5 and no effects, as a page and as an executable.
objcopy --dump-section .intro.payload="$work/block.bin" --dump-section .intro.texts="$work/texts.bin" \
  "$build/intro" "$work/scratch"
printf '\x00\x00\x00\x05\x00' | dd of="$work/block.bin" bs=1 seek=4000 conv=notrunc status=none
objcopy --update-section .intro.payload="$work/block.bin" "$build/intro" "$work/intro"
cp -r "$web/page" "$work/page"
{ printf 'QZX_PAYLOAD = "'; cat "$work/texts.bin" "$work/block.bin" | base64 -w0; printf '";\n'; } \
  >"$work/page/intro.payload.js"

# "PID TICKS" for a process and each of its descendants.
tree_ticks() {
  local p
  for p in $(pstree -pT "$1" | grep -o '([0-9]*)' | tr -d '()'); do
    [ -r "/proc/$p/stat" ] && echo "$p $(awk '{print $14 + $15}' "/proc/$p/stat")"
  done
  true
}
# The CPU share between two tree_ticks files: each process's own growth, a new one in full.
share() {
  awk -v hz="$hz" -v s="$seconds" 'NR == FNR { before[$1] = $2; next }
    { used += $2 - ($1 in before ? before[$1] : 0) } END { printf "%.1f", used / hz / s * 100 }' \
    "$1" "$2"
}

cat >"$work/steps.json" <<STEPS
[{"name": "open", "open": "intro.html"},
 {"name": "settle", "sampleMs": 2000},
 {"name": "bounce", "sampleMs": $((seconds * 1000 + 3000))}]
STEPS
node "$here/../../tests/web/browser.js" "$work/page" "$work" "$work/steps.json" \
  >"$work/page.out" 2>"$work/page.err" &
driver=$!
pids+=("$driver")
# The browser samples a while longer than we do, so that it is still there at the end.
until grep -q '"sampling":'$((seconds * 1000 + 3000)) "$work/page.out" 2>/dev/null; do
  sleep 0.05
done
tree_ticks "$driver" >"$work/page0"
sleep "$seconds"
tree_ticks "$driver" >"$work/page1"
wait "$driver"
page_cpu=$(share "$work/page0" "$work/page1")
first=$(grep '"step":"open"' "$work/page.out" | grep -o '"firstFrameMs":[0-9.]*' | cut -d: -f2)
main_thread=$(grep '"step":"bounce"' "$work/page.out" | grep -o '"taskSeconds":[0-9.]*' |
              cut -d: -f2)

# The native window on its own Xvfb.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
pids+=("$xvfb")
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(head -1 "$work/display")" SDL_AUDIODRIVER=dummy DOSPC_DISPLAY=window \
  "$work/intro" </dev/null >/dev/null 2>&1 &
intro=$!
pids+=("$intro")
sleep 2
{ tree_ticks "$intro"; tree_ticks "$xvfb"; } >"$work/window0"
sleep "$seconds"
{ tree_ticks "$intro"; tree_ticks "$xvfb"; } >"$work/window1"
window_cpu=$(share "$work/window0" "$work/window1")

echo "bouncing prompt, ${seconds} s, host CPU (% of one core):"
echo "  page in headless Chromium (all its processes): $page_cpu%"
echo "    (the page's main thread busy ${main_thread} s of $((seconds + 3)) s)"
echo "  native window (intro + Xvfb): $window_cpu%"
echo "page load to first frame on the canvas: ${first} ms"
