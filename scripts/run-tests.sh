#!/usr/bin/env bash
# Runs inside a private D-Bus session: unlocks a throwaway keyring, then CTest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZEMBRA_BUILD_DIR:-$root/build}"
export XDG_DATA_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
if command -v gnome-keyring-daemon >/dev/null; then
  eval "$(printf '' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL
fi
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
