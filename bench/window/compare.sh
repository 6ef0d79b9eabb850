#!/usr/bin/env bash
# The window side by side with DOSBox 0.74 (output=surface, no scaler, no sound) on one Xvfb:
#  - CPU share of the program plus the X server over QZX_BENCH_SECONDS (default 10) while a
#    33-character line bounces once a retrace (ours: the intro with options 0,0,0,5,0; DOSBox:
#    dos/bounce.asm) and while all 256 DAC entries fade in 64 steps (fade_loop, dos/fade.asm);
#  - the floor of any window on this host (put_floor): a program that only puts a band of the
#    bounce's size (297x22), or the whole 720x540 window for the fade, at every frame;
#    these six in QZX_BENCH_RUNS (default 3) alternated runs, each run's ratios printed;
#  - with QZX_BENCH_PERF set to a folder, where the time goes: after each CPU measure, as long
#    again, perf samples the program and the X server (cpu-clock, call graphs) into
#    NAME-RUN.data there, and the shares of kernel and user time and the busiest symbols of
#    each are printed (needs Debian's linux-perf);
#  - the time from exec to the first non-black picture in the window (the median of 5 starts);
#  - the delivered intro under real pacing with every window update slowed by
#    QZX_SLOW_DRAW_MS (default 40) through the slow_draw shim: the wall time from its first
#    picture to its exit against the emulated time of its run.
# Usage: bash bench/window/compare.sh [BUILD_FOLDER]   (needs Xvfb, dosbox, nasm, objcopy)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common.sh"
build=$(cd "${1:-$here/../../build}" && pwd)
seconds=${QZX_BENCH_SECONDS:-10}
runs=${QZX_BENCH_RUNS:-3}
profiles=${QZX_BENCH_PERF:-}
tools=(Xvfb dosbox nasm objcopy)
if [ -n "$profiles" ]; then
  tools+=(perf)
  mkdir -p "$profiles"
  profiles=$(cd "$profiles" && pwd)
fi
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing" >&2; exit 2; }
done
for built in intro fade_loop first_frame put_floor cmake/bench/window/libslow_draw.so; do
  [ -e "$build/$built" ] || { echo "compare.sh: $build/$built is not built" >&2; exit 2; }
done
work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"

# The DOS programs, and the intro with the prompt bouncing on row 5 and no effects.
nasm -f bin -o "$work/BOUNCE.COM" "$here/dos/bounce.asm"
nasm -f bin -o "$work/FADE.COM" "$here/dos/fade.asm"
objcopy --dump-section .intro.payload="$work/payload.bin" "$build/intro" "$work/scratch"
printf '\x00\x00\x00\x05\x00' | dd of="$work/payload.bin" bs=1 seek=4000 conv=notrunc status=none
objcopy --update-section .intro.payload="$work/payload.bin" "$build/intro" "$work/intro"

# gone PID: ends it and waits until it has (so that its window is not taken for the next one).
# DOSBox does not end on SIGTERM while its program runs: after 2 s it gets SIGKILL.
gone() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  for _ in $(seq 40); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
  kill -9 "$1" 2>/dev/null || true
  while kill -0 "$1" 2>/dev/null; do sleep 0.05; done
  sleep 0.3
}


# profile NAME PID: perf samples the program and the X server for as long as a measure lasts;
# printed are each one's share of the samples, in the kernel and in user space, and the
# symbols with at least 2% of them.
profile() {
  local data="$profiles/$1.data"
  perf record -q -e cpu-clock -F 10000 -g -p "$2,$xvfb" -o "$data" -- sleep "$seconds" \
    >/dev/null 2>&1 || { echo "  perf could not sample $1" >&2; return 0; }
  perf report -i "$data" --no-children --sort comm,dso -g none -q --stdio 2>/dev/null |
    awk '$1 ~ /%$/ {
      share = $1 + 0; comm = $2; space = $3 == "[kernel.kallsyms]" ? "kernel" : "user"
      total[comm] += share; part[comm, space] += share
    } END {
      for (c in total) printf "  %-10s %5.1f%% of the samples: kernel %5.1f%%, user %5.1f%%\n",
        c, total[c], part[c, "kernel"], part[c, "user"]
    }'
  perf report -i "$data" --no-children --sort comm,sym -g none -q --stdio --percent-limit 2 \
    2>/dev/null | awk '$1 ~ /%$/ { $1 = sprintf("%6s", $1); print "   " $0 }' | cut -c1-110
}

# measure NAME TITLE COMMAND...: the first frame, then the CPU share once it has settled.
measure() {
  local name=$1 title=$2
  shift 2
  local out pid ms
  out=$("$build/first_frame" "$title" "$@" </dev/null 2>"$work/$name.stderr")
  ms=$(sed -n 1p <<<"$out")
  pid=$(sed -n 2p <<<"$out")
  sleep 2
  local p0 x0 p1 x1
  p0=$(cpu_ms "$pid")
  x0=$(cpu_ms "$xvfb")
  sleep "$seconds"
  p1=$(cpu_ms "$pid")
  x1=$(cpu_ms "$xvfb")
  local program server
  program=$(awk -v a="$p0" -v b="$p1" -v s="$seconds" 'BEGIN{printf "%.2f", (b-a)/1000/s*100}')
  server=$(awk -v a="$x0" -v b="$x1" -v s="$seconds" 'BEGIN{printf "%.2f", (b-a)/1000/s*100}')
  printf '%-16s first frame %7.1f ms   CPU %6.2f%% + X %5.2f%% = %6.2f%%\n' "$name" "$ms" \
    "$program" "$server" "$(awk -v a="$program" -v b="$server" 'BEGIN{print a+b}')"
  echo "$program $server $ms" >"$work/$name"
  [ -z "$profiles" ] || profile "$name-$run" "$pid"
  gone "$pid"
  sleep 1
}

dosbox_run() {
  cat >"$work/dosbox.conf" <<CONF
[sdl]
output=surface
[render]
frameskip=0
aspect=false
scaler=none
[mixer]
nosound=true
[autoexec]
mount c "$work"
c:
$1
CONF
  echo dosbox -conf "$work/dosbox.conf"
}

ratio() {
  awk -v a="$(cut -d' ' -f1,2 "$work/$1")" -v b="$(cut -d' ' -f1,2 "$work/$2")" 'BEGIN{
    split(a, x, " "); split(b, y, " "); printf "%.3f", (x[1]+x[2])/(y[1]+y[2])}'
}

bounce_ratios=() fade_ratios=() floor_bounce_ratios=() floor_fade_ratios=()
for run in $(seq "$runs"); do
  echo "run $run of $runs"
  measure ours-bounce "INTRO - QZX" env DOSPC_DISPLAY=window "$work/intro"
  measure dosbox-bounce "DOSBox" $(dosbox_run BOUNCE.COM)
  measure ours-fade "FADE - QZX" env DOSPC_DISPLAY=window "$build/fade_loop"
  measure dosbox-fade "DOSBox" $(dosbox_run FADE.COM)
  measure floor-bounce "FLOOR" "$build/put_floor" 297 22
  measure floor-fade "FLOOR" "$build/put_floor" 720 540
  bounce_ratios+=("$(ratio ours-bounce dosbox-bounce)")
  fade_ratios+=("$(ratio ours-fade dosbox-fade)")
  floor_bounce_ratios+=("$(ratio floor-bounce dosbox-bounce)")
  floor_fade_ratios+=("$(ratio floor-fade dosbox-fade)")
  echo "run $run: bounce ${bounce_ratios[-1]}, fade ${fade_ratios[-1]} of DOSBox's CPU;" \
    "floor: bounce ${floor_bounce_ratios[-1]}, fade ${floor_fade_ratios[-1]}"
  for name in ours-bounce ours-fade; do
    [ "$(wc -l <"$work/$name.stderr")" -eq 0 ] || echo "$name wrote on stderr: $(head -1 "$work/$name.stderr")"
  done
done

# first_start NAME TITLE COMMAND...: the median of 5 times to the first frame.
first_start() {
  local name=$1 title=$2
  shift 2
  local times=() out
  for _ in 1 2 3 4 5; do
    out=$("$build/first_frame" "$title" "$@" </dev/null 2>/dev/null)
    times+=("$(sed -n 1p <<<"$out")")
    gone "$(sed -n 2p <<<"$out")"
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 3p >"$work/$name.start"
  echo "$name first frame, 5 starts: ${times[*]} ms"
}
first_start ours "INTRO - QZX" env DOSPC_DISPLAY=window "$work/intro"
first_start dosbox "DOSBox" $(dosbox_run BOUNCE.COM)

echo "bounce: ours / DOSBox = ${bounce_ratios[*]} of the CPU (program + X), by run"
echo "fade:   ours / DOSBox = ${fade_ratios[*]} of the CPU (program + X), by run"
echo "floor:  bounce ${floor_bounce_ratios[*]}, fade ${floor_fade_ratios[*]} of DOSBox's CPU for only the puts"
echo "first frame (median): ours $(cat "$work/ours.start") ms, DOSBox $(cat "$work/dosbox.start") ms"

# The delivered intro with Enter waiting in its key stream, the window's updates slowed.
slow() {
  local out emulated
  out=$(printf '\r' | "$build/first_frame" --wait "INTRO - QZX" env DOSPC_DISPLAY=window \
    DOSPC_CLOCK=real DOSPC_TRACE="$work/trace" "$@" "$build/intro" 2>/dev/null)
  emulated=$(tail -1 "$work/trace" | cut -f1)
  awk -v a="$(sed -n 1p <<<"$out")" -v b="$(sed -n 2p <<<"$out")" -v e="$emulated" 'BEGIN{
    w = (b - a) / 1000; printf "%.3f s from the first picture to the exit for %.3f s emulated: %+.1f%%\n", w, e/1e6, (w*1e6-e)/e*100}'
}
printf 'delivered intro, plain window:          '
slow env
printf 'delivered intro, updates slowed %3s ms: ' "${QZX_SLOW_DRAW_MS:-40}"
slow env LD_PRELOAD="$build/cmake/bench/window/libslow_draw.so"
