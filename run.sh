#!/usr/bin/env bash
# Builds Ambrelix in its checkout (installing what is missing), then starts it with the given
# arguments in the caller's folder, so that relative paths name the caller's files.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$checkout/scripts/setup.sh"
exec "$checkout/build/Ambrelix" "$@"
