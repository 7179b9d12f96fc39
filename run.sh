#!/usr/bin/env bash
# Builds the program in its checkout (installing what is missing; the tests are left to
# test.sh), then starts it with the given arguments in the caller's folder, so that relative
# paths name the caller's files.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$checkout/scripts/setup.sh" Ambrelix
exec "$checkout/build/Ambrelix" "$@"
