#!/usr/bin/env bash
# The intro's page side by side with js-dos 8.4.1 (DOSBox in WebAssembly, its 2D-canvas
# backend) in headless Chromium without a GPU, and with the native window on Xvfb, in
# QZX_BENCH_RUNS (default 3) alternated runs of QZX_BENCH_SECONDS (default 10) each:
#  - host CPU while a 33-character line bounces once a retrace: the intro with options
#    0,0,0,5,0 (the page, the window) and ../window/dos/bounce.asm (js-dos); every process of
#    the browser (and its static server) for a page, the program plus the X server for the
#    window;
#  - host CPU on the delivered intro's logo (the page, the window);
#  - the pictures each page draws a second while the line bounces (js-dos's canvas calls
#    counted by a wrapper on its page);
#  - where the bounce's time goes in the last run: each thread of the browser's processes,
#    and the page's own thread by the browser's profiler;
#  - the load to the first frame, and the bytes each page fetches, gzipped;
#  - the page's cost per frame for a still picture (the delivered logo), a moving line (the
#    bounce) and a palette step (../window/fade_loop.cpp as a page): the PC's side (looking
#    at the damage, colouring the changed bands) per frame it looked at and per frame with a
#    change, the page's side (putting the bands) per picture drawn, and both per PC frame
#    as a share of the 14.27 ms it lasts (frame_share, as ../window/window_bench.cpp has it).
# js-dos comes from npm once, into ${XDG_CACHE_HOME:-~/.cache}/qzx-bench.
# Usage: bash bench/web/page_cpu.sh [BUILD_FOLDER] [WEB_BUILD_FOLDER]
#   (after bash tools/web.sh; needs chromium, Xvfb, objcopy, python3, nasm, npm, gzip)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
web=$(cd "${2:-$here/../../build-web}" && pwd)
seconds=${QZX_BENCH_SECONDS:-10}
runs=${QZX_BENCH_RUNS:-3}
for tool in chromium Xvfb objcopy python3 nasm npm gzip pstree; do
  command -v "$tool" >/dev/null || { echo "page_cpu.sh: $tool is missing" >&2; exit 2; }
done
[ -e "$web/probe/fade.html" ] || { echo "page_cpu.sh: $web/probe is not built" >&2; exit 2; }
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
hz=$(getconf CLK_TCK)

# The intro with the prompt on row 5 and no effects, as a page and as an executable; the
# delivered intro's page is the built one.
objcopy --dump-section .intro.payload="$work/block.bin" --dump-section .intro.texts="$work/texts.bin" \
  "$build/intro" "$work/scratch"
printf '\x00\x00\x00\x05\x00' | dd of="$work/block.bin" bs=1 seek=4000 conv=notrunc status=none
objcopy --update-section .intro.payload="$work/block.bin" "$build/intro" "$work/intro"
cp -r "$web/page" "$work/bounce"
{ printf 'QZX_PAYLOAD = "'; cat "$work/texts.bin" "$work/block.bin" | base64 -w0; printf '";\n'; } \
  >"$work/bounce/intro.payload.js"
cp -r "$web/page" "$work/logo"
cp -r "$web/probe" "$work/fade"

# js-dos 8.4.1 on the same bounce, from a page of our own: no bundle, the program given as a
# file of its first drive, DOSBox's own backend, the canvas renderer, no sound.
cache=${XDG_CACHE_HOME:-$HOME/.cache}/qzx-bench
if [ ! -e "$cache/js-dos-8.4.1/dist/js-dos.js" ]; then
  mkdir -p "$cache"
  (cd "$cache" && npm pack --silent js-dos@8.4.1 >/dev/null && rm -rf js-dos-8.4.1 &&
   mkdir js-dos-8.4.1 && tar -xzf js-dos-8.4.1.tgz -C js-dos-8.4.1 --strip-components=1 &&
   rm js-dos-8.4.1.tgz)
fi
mkdir -p "$work/jsdos"
cp -r "$cache/js-dos-8.4.1/dist" "$work/jsdos/js-dos"
nasm -f bin -o "$work/jsdos/BOUNCE.COM" "$here/../window/dos/bounce.asm"
cat >"$work/jsdos/index.html" <<'HTML'
<!doctype html>
<html><head><meta charset="utf-8"><link rel="stylesheet" href="js-dos/js-dos.css">
<script>
// The pictures js-dos draws on its canvas, counted for the benchmark.
window.draws = 0;
['putImageData', 'drawImage'].forEach(function (m) {
  var f = CanvasRenderingContext2D.prototype[m];
  CanvasRenderingContext2D.prototype[m] = function () { ++window.draws; return f.apply(this, arguments); };
});
</script>
<script src="js-dos/js-dos.js"></script></head>
<body style="margin:0"><div id="dos" style="width:720px;height:540px"></div>
<script>
var started = performance.now();
fetch('BOUNCE.COM').then(function (r) { return r.arrayBuffer(); }).then(function (b) {
  Dos(document.getElementById('dos'), {
    dosboxConf: '[sdl]\nautolock=false\n[mixer]\nnosound=true\n[autoexec]\nBOUNCE.COM\n',
    initFs: [{path: 'BOUNCE.COM', contents: new Uint8Array(b)}],
    autoStart: true, kiosk: true, noCloud: true, backend: 'dosbox', renderBackend: 'canvas',
    pathPrefix: 'js-dos/emulators/', volume: 0,
    onEvent: function (e) { if (e === 'ci-ready') window.jsdosReady = performance.now() - started; }
  });
});
</script></body></html>
HTML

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
# "TID MS PROCESS/THREAD" for every thread of a process and its descendants, the process as
# Chromium's --type (browser when none), the CPU time to the nanosecond.
tree_threads() {
  local p t kind
  for p in $(pstree -pT "$1" | grep -o '([0-9]*)' | tr -d '()'); do
    [ -r "/proc/$p/cmdline" ] || continue
    kind=$(tr '\0' ' ' <"/proc/$p/cmdline" | grep -o -- '--type=[a-z-]*' | cut -d= -f2 || true)
    for t in /proc/"$p"/task/*; do
      awk -v id="${t##*/}" -v name="${kind:-$(cat "/proc/$p/comm")}/$(tr ' ' _ <"$t/comm")" \
        '/^se.sum_exec_runtime/ { print id, $3, name }' "$t/sched" 2>/dev/null
    done
  done
  true
}
# The threads that took at least 0.2% of a core between two tree_threads files, summed by name.
thread_shares() {
  awk -v s="$seconds" 'NR == FNR { before[$1] = $2; next }
    { used[$3] += $2 - ($1 in before ? before[$1] : 0) }
    END { for (n in used) if (used[n] / s / 10 >= 0.2) printf "    %5.1f%% %s\n", used[n] / s / 10, n }' \
    "$1" "$2" | sort -rn
}

# field NAME FILE STEP: a number of the page's state in browser.js's line for STEP.
field() { grep "\"step\":\"$3\"" "$2" | tail -1 | grep -o "\"$1\":[0-9.e+-]*" | cut -d: -f2; }

# page NAME FOLDER URL [READY]: the CPU of a page over the sampled seconds, after it has shown
# its first frame (or READY holds) and settled for 3 s.
page() {
  local name=$1 dir=$2 url=$3 ready=${4:-"Module.qzxPage.state().frames > 0"}
  local drawn="window.draws === undefined ? Module.qzxPage.state().frames : window.draws"
  cat >"$work/$name.steps" <<STEPS
[{"name": "open", "open": "$url", "timeoutMs": 1000},
 {"name": "ready", "waitFor": "$ready", "timeoutMs": 30000},
 {"name": "settle", "sampleMs": 3000},
 {"name": "drawn0", "eval": "$drawn"},
 {"name": "sample", "sampleMs": $((seconds * 1000 + 3000))},
 {"name": "drawn1", "eval": "$drawn"}]
STEPS
  node "$here/../../tests/web/browser.js" "$dir" "$work" "$work/$name.steps" \
    >"$work/$name.out" 2>"$work/$name.err" &
  local driver=$!
  pids+=("$driver")
  until grep -q '"sampling":'$((seconds * 1000 + 3000)) "$work/$name.out" 2>/dev/null; do
    kill -0 "$driver" 2>/dev/null || { cat "$work/$name.err" >&2; exit 1; }
    sleep 0.05
  done
  tree_ticks "$driver" >"$work/$name.t0"
  tree_threads "$driver" >"$work/$name.h0"
  sleep "$seconds"
  tree_ticks "$driver" >"$work/$name.t1"
  tree_threads "$driver" >"$work/$name.h1"
  wait "$driver"
  share "$work/$name.t0" "$work/$name.t1" >>"$work/$name.cpu"
  echo >>"$work/$name.cpu"
  awk -v s=$((seconds + 3)) '/"step":"drawn0"/ { match($0, /"value":[0-9.]+/); a = substr($0, RSTART + 8, RLENGTH - 8) }
    /"step":"drawn1"/ { match($0, /"value":[0-9.]+/); printf "%.1f\n", (substr($0, RSTART + 8, RLENGTH - 8) - a) / s }' \
    "$work/$name.out" >>"$work/$name.drawn"
  cat "$work/$name.out" >>"$work/$name.all"
}

# window NAME PROGRAM: the program and the X server over the sampled seconds, after 3 s.
window() {
  local name=$1 program=$2
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  local xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  DISPLAY=":$(head -1 "$work/display")" SDL_AUDIODRIVER=dummy DOSPC_DISPLAY=window \
    "$program" </dev/null >/dev/null 2>&1 &
  local intro=$!
  pids+=("$intro")
  sleep 3
  { tree_ticks "$intro"; tree_ticks "$xvfb"; } >"$work/$name.t0"
  sleep "$seconds"
  { tree_ticks "$intro"; tree_ticks "$xvfb"; } >"$work/$name.t1"
  kill "$intro" "$xvfb" 2>/dev/null || true
  wait "$intro" "$xvfb" 2>/dev/null || true
  : >"$work/display"
  share "$work/$name.t0" "$work/$name.t1" >>"$work/$name.cpu"
  echo >>"$work/$name.cpu"
}

for run in $(seq "$runs"); do
  echo "run $run of $runs" >&2
  page page-bounce "$work/bounce" intro.html
  page jsdos-bounce "$work/jsdos" index.html "window.jsdosReady"
  window window-bounce "$work/intro"
  page page-logo "$work/logo" intro.html
  window window-logo "$build/intro"
  page page-fade "$work/fade" fade.html
done

# Each run's share, then the lowest, the median and the highest.
spread() {
  sort -n "$work/$1.cpu" | sed '/^$/d' | awk '{v[NR] = $1; all = all " " $1} END {
    printf "%-28s %s  (low %s, median %s, high %s)\n", "", all, v[1], v[int((NR + 1) / 2)], v[NR]}'
}
median() { sort -n "$work/$1.cpu" | sed '/^$/d' | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$(median "$1")" -v b="$(median "$2")" 'BEGIN{printf "%.3f", a / b}'; }

echo "host CPU, % of one core, $runs alternated runs of $seconds s:"
for name in page-bounce jsdos-bounce window-bounce page-logo window-logo page-fade; do
  printf '  %-14s' "$name"
  spread "$name" | sed 's/^ *//'
done
echo "bounce: page / js-dos = $(ratio page-bounce jsdos-bounce) (target at most 0.1)"
echo "bounce: page / window = $(ratio page-bounce window-bounce)"
echo "  pictures drawn a second: page $(tr '\n' ' ' <"$work/page-bounce.drawn")," \
  "js-dos $(tr '\n' ' ' <"$work/jsdos-bounce.drawn")"
echo "  where the bounce's time went in the last run, by process and thread:"
for name in page-bounce jsdos-bounce; do
  echo "  $name"
  thread_shares "$work/$name.h0" "$work/$name.h1"
done
echo "logo:   page / window = $(ratio page-logo window-logo) (target at most 1.5)"

# The page's own costs between the end of its settling and the end of its sample, all runs.
costs() {
  local name=$1 what=$2
  awk -v what="$what" -v frame_ms="$(awk 'BEGIN { print 449 * 800 / 25175 }')" '
    function f(line, key,   m) { if (match(line, "\"" key "\":[0-9.e+-]*")) {
      return substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 3) + 0 } return 0 }
    /"step":"settle"/ && /"taskSeconds"/ { s = $0 }
    /"step":"sample"/ && /"taskSeconds"/ {
      shows += f($0, "shows") - f(s, "shows"); changed += f($0, "changedShows") - f(s, "changedShows")
      show += f($0, "showMs") - f(s, "showMs"); frames += f($0, "frames") - f(s, "frames")
      draw += f($0, "drawMs") - f(s, "drawMs"); dots += f($0, "dotsPut") - f(s, "dotsPut") }
    END { printf "  %-12s PC frames looked at %6d: %7.4f ms each; with a change %6d: %7.4f ms each;" \
            " drawn %6d: %7.4f ms, %6.0f dots each; frame_share %.5f\n", what, shows,
            shows ? show / shows : 0, changed, changed ? show / changed : 0, frames,
            frames ? draw / frames : 0, frames ? dots / frames : 0,
            shows ? (show + draw) / shows / frame_ms : 0 }' "$work/$name.all"
}
# frame_share as window_bench reports the window's: both sides of a PC frame, as a share of
# the 14.27 ms it lasts.
echo "the page's cost per frame (the PC's side, then the page's putImageData):"
costs page-logo "still logo"
costs page-bounce "moving line"
costs page-fade "palette step"

# The bounce page's own thread sampled by the browser's profiler: the script and the module
# by their self time, beside the browser's own work on that thread ("(program)").
cat >"$work/profile.steps" <<STEPS
[{"name": "open", "open": "intro.html", "timeoutMs": 1000},
 {"name": "ready", "waitFor": "Module.qzxPage.state().frames > 0", "timeoutMs": 30000},
 {"name": "settle", "sampleMs": 3000},
 {"name": "profile", "profileMs": $((seconds * 1000))}]
STEPS
node "$here/../../tests/web/browser.js" "$work/bounce" "$work" "$work/profile.steps" \
  >"$work/profile.out" 2>/dev/null
echo "  the bounce page's thread by the browser's profiler, % of one core:"
grep '"step":"profile"' "$work/profile.out" | python3 -c '
import json, sys
for line in json.loads(sys.stdin.read())["value"][:8]:
    print("    " + line)'

first=$(field firstFrameMs "$work/page-bounce.all" open)
jsdos_first=$(grep -o '"held":[0-9.]*' "$work/jsdos-bounce.all" | head -1 | cut -d: -f2)
echo "load to first frame: page ${first} ms; js-dos to its ci-ready event ${jsdos_first:-?} ms"
gz() { cat "$@" | gzip -9 | wc -c; }
(cd "$work/bounce" &&
 echo "bytes fetched, gzipped: page $(gz intro.html front.js page.css intro.payload.js intro-page.js \
   $(ls intro-page.wasm 2>/dev/null))")
(cd "$work/jsdos/js-dos" &&
 echo "  js-dos $(gz js-dos.js js-dos.css emulators/emulators.js emulators/wdosbox.js \
   emulators/wdosbox.wasm) (its player and DOSBox, without the program)")
