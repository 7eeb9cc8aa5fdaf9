#!/usr/bin/env bash
# Builds the program and starts it on the demo data directory.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
mkdir -p demo
cd demo
exec ../build/src/sklad "$@"
