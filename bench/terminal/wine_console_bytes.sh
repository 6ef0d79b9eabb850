#!/usr/bin/env bash
# What the Windows console display costs a terminal under Wine against the Linux terminal
# display: the bytes per frame written to an 80x25 pseudo-terminal while the intro's
# 33-character prompt bounces once a retrace on row 5 with no effects (both intros made by
# mkintro from the same options), over QZX_BENCH_SECONDS (default 10) after the logo is up.
# Under Wine the console display writes cells and Wine's console writes the terminal's bytes;
# the Linux display is measured in 16 colours (as Wine's console has them) and in 24-bit.
# Usage: bash bench/terminal/wine_console_bytes.sh [BUILD_FOLDER [WINDOWS_BUILD_FOLDER]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
windows=$(cd "${2:-$here/../../build-windows}" && pwd)
seconds=${QZX_BENCH_SECONDS:-10}
settle=4
for tool in wine wineserver script; do
  command -v "$tool" >/dev/null || { echo "wine_console_bytes.sh: $tool is missing" >&2; exit 2; }
done
for built in "$build/intro" "$build/mkintro" "$windows/intro.exe"; do
  [ -e "$built" ] || { echo "wine_console_bytes.sh: $built is not built" >&2; exit 2; }
done
work=$(mktemp -d)
# A Wine prefix of the run's own, so that no test's Wine is measured or ended with it.
export WINEPREFIX="$work/wine" WINEDEBUG=-all
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
DISPLAY= wineboot -i >/dev/null 2>&1
wineserver -w

options=(--intro-effect none --display-effect none --exit-effect none --prompt-row 5 --font none)
"$build/mkintro" build "${options[@]}" --from "$build/intro" -o "$work/intro"
"$build/mkintro" build "${options[@]}" --from "$windows/intro.exe" -o "$work/intro.exe"

# measure NAME COLORTERM COMMAND: the bytes written per frame once SETTLE seconds have passed,
# from script's timing of each write.
measure() {
  local name=$1 colours=$2 command=$3
  (
    cd "$work"
    env -u DISPLAY COLORTERM="$colours" DOSPC_DISPLAY=terminal DOSPC_FMDRIVER=none \
      timeout $((settle + seconds)) script -q -c "stty rows 25 cols 80; $command 2>/dev/null" \
      --log-out "$work/out" --log-timing "$work/timing" </dev/null >/dev/null 2>&1 || true
  )
  awk -v n="$name" -v settle="$settle" '
    { t += $1; if (t >= settle) { bytes += $2; if (!first) first = t; last = t } }
    END { printf "%-28s %8.1f bytes per frame\n", n, bytes / ((last - first) * 70.0863) }
  ' "$work/timing"
}

measure "Linux terminal, 24-bit" truecolor "./intro"
measure "Linux terminal, 16 colours" "" "./intro"
measure "Windows console under Wine" "" "wine ./intro.exe"
