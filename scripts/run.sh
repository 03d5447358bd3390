#!/usr/bin/env bash
# Sets up, builds and starts Korvelt in the shipped samples/ folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Korvelt needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set); for work without a window use pictool: build/bin/pictool" >&2
  exit 1
fi
cd samples
exec ../build/bin/korvelt
