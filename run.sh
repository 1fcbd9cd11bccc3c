#!/usr/bin/env bash
# Installs what is missing, builds, and starts Zembra on the default library folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "${ZEMBRA_BUILD_DIR:-$root/build}/zembra" "$@"
