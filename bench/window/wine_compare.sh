#!/usr/bin/env bash
# The Win32 window under Wine against the X window, on one Xvfb: the CPU share over
# QZX_BENCH_SECONDS (default 10) while the intro's 33-character prompt bounces once a retrace
# on row 5 with no effects (both intros made by mkintro from the same options); for Wine the
# program, the X server and the Wine server together. Then the sizes of the .exe files.
# Usage: bash bench/window/wine_compare.sh [BUILD_FOLDER [WINDOWS_BUILD_FOLDER]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common.sh"
build=$(cd "${1:-$here/../../build}" && pwd)
windows=$(cd "${2:-$here/../../build-windows}" && pwd)
seconds=${QZX_BENCH_SECONDS:-10}
for tool in Xvfb wine wineserver; do
  command -v "$tool" >/dev/null || { echo "wine_compare.sh: $tool is missing" >&2; exit 2; }
done
for built in "$build/intro" "$build/mkintro" "$windows/intro.exe" "$windows/apply.exe"; do
  [ -e "$built" ] || { echo "wine_compare.sh: $built is not built" >&2; exit 2; }
done
work=$(mktemp -d)
# A Wine prefix of the run's own, so that no test's Wine is measured or ended with it.
export WINEPREFIX="$work/wine" WINEDEBUG=-all
xvfb=
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
wineboot -i >/dev/null 2>&1
wineserver -w

bounce_intros "$build" "$windows" "$work"
# The Wine server of our prefix (the one whose environment names it).
wine_server() {
  for p in $(pgrep -x 'wineserver(64)?'); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done | head -1
}

# measure NAME SETTLE COMMAND...: the CPU share of the program (and the servers) once settled.
measure() {
  local name=$1 settle=$2
  shift 2
  DOSPC_DISPLAY=window DOSPC_FMDRIVER=none "$@" </dev/null >/dev/null 2>"$work/$name.stderr" &
  local pid=$!
  sleep "$settle"
  local server
  server=$(wine_server)
  local p0 x0 w0=0 p1 x1 w1=0
  p0=$(cpu_ms "$pid")
  x0=$(cpu_ms "$xvfb")
  [ -n "$server" ] && w0=$(cpu_ms "$server")
  sleep "$seconds"
  p1=$(cpu_ms "$pid")
  x1=$(cpu_ms "$xvfb")
  [ -n "$server" ] && w1=$(cpu_ms "$server")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v n="$name" -v p0="$p0" -v p1="$p1" -v x0="$x0" -v x1="$x1" -v w0="$w0" -v w1="$w1" \
    -v s="$seconds" 'BEGIN{p=(p1-p0)/10/s; x=(x1-x0)/10/s; w=(w1-w0)/10/s;
      printf "%-18s CPU %6.2f%% + X %5.2f%% + wineserver %5.2f%% = %6.2f%%\n", n, p, x, w, p+x+w}'
}

measure "X window" 2 "$work/intro"
measure "Win32 under Wine" 8 wine "$work/intro.exe"
for exe in "$windows/apply.exe" "$windows/intro.exe"; do
  printf '%-18s %d bytes\n' "$(basename "$exe")" "$(stat -c %s "$exe")"
done
