#!/usr/bin/env bash
# Fetches Debian's adplug source package (through apt, which checks it against the signed
# archive index) and prints the folder that holds its Nuked OPL3 core, for QZX_OPL_SOURCE:
#   cmake -S . -B build -DQZX_SOUND=OFF -DQZX_OPL_SOURCE="$(bash tools/opl_source.sh)"
# The version is the one the native build links (libadplug-dev), so both make the same samples.
# The system's apt configuration is left alone: the source index goes to a folder of its own.
set -euo pipefail
cache=${OPL_SOURCE_CACHE:-$(cd "$(dirname "$0")/.." && pwd)/.cache/opl}
version=$(dpkg-query -W -f='${Version}' libadplug-dev 2>/dev/null || true)
[ -n "$version" ] || version=$(apt-cache policy libadplug-dev | awk '/Candidate:/ {print $2}')
[ -n "$version" ] && [ "$version" != "(none)" ] || { echo "no libadplug-dev version known" >&2; exit 1; }
dir="$cache/adplug-$version"
if [ ! -f "$dir/src/nukedopl.c" ]; then
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/lists/partial"
  echo "deb-src http://deb.debian.org/debian $suite main" > "$work/sources.list"
  apt_options=(-o "Dir::Etc::sourcelist=$work/sources.list" -o "Dir::Etc::sourceparts=-"
               -o "Dir::State::Lists=$work/lists" -o "APT::Sandbox::User=root")
  apt-get "${apt_options[@]}" update -qq >&2
  (cd "$work" && apt-get "${apt_options[@]}" source --download-only -qq "adplug=$version" >&2)
  mkdir -p "$dir"
  tar -xf "$work"/adplug_*.orig.tar.* -C "$dir" --strip-components=1
fi
echo "$dir/src"
