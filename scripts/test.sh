#!/usr/bin/env bash
# Builds and runs every test: unit and cross-process tests, compatibility
# checks against independent readers, end-to-end tests, the fuzz targets
# for a short while each, and the engine tests under ASan+UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== include directions"
scripts/check_includes.sh
echo "== no write's result cast away in the business code"
perl scripts/check_writes.pl .
scripts/build.sh
failed=0

echo "== unit, cross-process, compatibility and end-to-end tests"
(cd build && ctest --output-on-failure -j"$(nproc)") || failed=1

echo "== sanitizers (platform layer)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKLAD_SANITIZE=ON -DSKLAD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$(nproc)" --target sklad $(for d in src/rt/*/; do
  n=$(basename "$d"); ls "$d"*_test.cpp >/dev/null 2>&1 && echo "rt_${n}_test"; done)
(cd build-asan && ctest --output-on-failure -j"$(nproc)" -R '^rt_') || failed=1

echo "== fuzz targets (briefly)"
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKLAD_FUZZ=ON \
  -DSKLAD_TESTS=OFF -DSKLAD_BENCH=OFF >/dev/null
targets=$(cmake --build build-fuzz --target help | sed -n 's/^\(fuzz_[a-z0-9_]*\):.*/\1/p')
if [ -n "$targets" ]; then
  cmake --build build-fuzz -j"$(nproc)" --target $targets
  for t in $targets; do
    corpus=$(mktemp -d)
    seeds=tests/fuzz/${t#fuzz_}
    [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
    echo "-- $t"
    build-fuzz/src/$t -max_total_time="${FUZZ_SECONDS:-30}" -timeout=5 -rss_limit_mb=2048 \
      -print_final_stats=0 "$corpus" 2>&1 | tail -n 3 || failed=1
    rm -rf "$corpus"
  done
fi

if [ "$failed" -ne 0 ]; then echo "TESTS FAILED"; exit 1; fi
echo "all tests passed"
