#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds the program with the release
# preset and starts it on the user's desktop. Arguments go to the program
# (for example DEBUG, to see the log pane).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake --preset release
cmake --build --preset release --target rorIroz

exec build/release/app/rorIroz "$@"
