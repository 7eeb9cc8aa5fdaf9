#!/usr/bin/env bash
# Builds the program and starts it on the demo data directory, which the
# program's own generator fills on the first run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
if [ ! -f demo/firma.dbf ]; then
  build/src/sklad db demo demo
fi
cd demo
exec ../build/src/sklad "$@"
