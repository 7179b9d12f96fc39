#!/usr/bin/env bash
# Builds Ambrelix (installing what is missing) and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
exec ./build/Ambrelix "$@"
