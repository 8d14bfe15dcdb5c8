#!/usr/bin/env bash
# Starts the built system. Grows as the pieces land.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "TavrinVPN is built in build/TavrinVPN.app; nothing to start yet."
