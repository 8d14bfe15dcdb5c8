#!/usr/bin/env bash
# Draws the client's windows under Xvfb into docs/screenshots/: the login dialog, message
# dialogs and the tray menu of every session state. Needs a build (scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${TAVRIN_BUILD_DIR:-build}
TOOL=$BUILD_DIR/tests/ui/ui_screenshot_tool
[[ -x $TOOL ]] || { echo "missing $TOOL: build first (scripts/build.sh)" >&2; exit 1; }

display=:$((80 + RANDOM % 9))
Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb "$TOOL" docs/screenshots \
  "$PWD/$BUILD_DIR/TavrinVPN.app/Contents/MacOS"
