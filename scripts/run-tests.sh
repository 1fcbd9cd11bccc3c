#!/usr/bin/env bash
# Runs inside a private D-Bus session: unlocks a throwaway keyring, then CTest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZEMBRA_BUILD_DIR:-$root/build}"
export XDG_DATA_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
# A non-empty password creates and unlocks the default collection without a prompt.
eval "$(printf 'zembra-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL
# Secret Service tests must run here, not skip.
export ZEMBRA_REQUIRE_SECRET_SERVICE=1
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
