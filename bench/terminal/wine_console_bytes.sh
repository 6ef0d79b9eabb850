#!/usr/bin/env bash
# What the Windows console display costs under Wine against the Linux terminal display: the
# bytes per frame written to an 80x25 pseudo-terminal while the intro's 33-character prompt
# bounces once a retrace on row 5 with no effects (both intros made by mkintro from the same
# options), over QZX_BENCH_SECONDS (default 10) after the logo is up, and the CPU share of the
# program meanwhile (under Wine with Wine's console and server, which draw the terminal).
# Under Wine the console display writes cells and Wine's console writes the terminal's bytes;
# the Linux display is measured in 16 colours (as Wine's console has them) and in 24-bit.
# Usage: bash bench/terminal/wine_console_bytes.sh [BUILD_FOLDER [WINDOWS_BUILD_FOLDER]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common.sh"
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

bounce_intros "$build" "$windows" "$work"
# The CPU time of the run's processes (those whose environment holds its mark) but for the
# pseudo-terminal's own (script, the shell, timeout): the program's, and the others' (Wine's
# console, its server and its services).
run_cpu_ms() {
  local program=0 others=0 p
  for p in $(pgrep -f . || true); do
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "QZX_BENCH_RUN=$1" || continue
    case $(cat "/proc/$p/comm" 2>/dev/null) in
      script | sh | timeout) ;;
      intro | intro.exe) program=$(awk -v a="$program" -v b="$(cpu_ms "$p")" 'BEGIN{print a + b}') ;;
      *) others=$(awk -v a="$others" -v b="$(cpu_ms "$p")" 'BEGIN{print a + b}') ;;
    esac
  done
  echo "$program $others"
}

# measure NAME COLORTERM COMMAND: the bytes written per frame once SETTLE seconds have passed,
# from script's timing of each write, and the CPU share over the same time.
measure() {
  local name=$1 colours=$2 command=$3 mark="$RANDOM$RANDOM" c0 c1
  (
    cd "$work"
    env -u DISPLAY COLORTERM="$colours" DOSPC_DISPLAY=terminal DOSPC_FMDRIVER=none \
      QZX_BENCH_RUN="$mark" timeout $((settle + seconds + 2)) \
      script -q -c "stty rows 25 cols 80; $command 2>/dev/null" \
      --log-out "$work/out" --log-timing "$work/timing" </dev/null >/dev/null 2>&1 || true
  ) &
  local run=$!
  sleep "$settle"
  c0=$(run_cpu_ms "$mark")
  sleep "$seconds"
  c1=$(run_cpu_ms "$mark")
  wait "$run" || true
  awk -v n="$name" -v settle="$settle" -v c0="$c0" -v c1="$c1" -v s="$seconds" '
    { t += $1; if (t >= settle) { bytes += $2; if (!first) first = t; last = t } }
    END {
      split(c0, a, " "); split(c1, b, " ")
      p = (b[1] - a[1]) / 10 / s; o = (b[2] - a[2]) / 10 / s
      printf "%-27s %5.1f bytes per frame, CPU %5.2f%% + Wine %5.2f%% = %5.2f%%\n", n,
             bytes / ((last - first) * 70.0863), p, o, p + o
    }
  ' "$work/timing"
}

measure "Linux terminal, 24-bit" truecolor "./intro"
measure "Linux terminal, 16 colours" "" "./intro"
measure "Windows console under Wine" "" "wine ./intro.exe"
