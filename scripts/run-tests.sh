#!/usr/bin/env bash
# Set up, build the normal and the sanitizer builds, and run every test of both.
source "$(dirname "$0")/common.sh"
kvt_install_packages
# The run command builds without tests: its configuration must stay valid.
cmake -S "$KVT_SRC" -B "$KVT_SRC/build-notests" -G Ninja -DKVT_BUILD_TESTS=OFF -DKVT_BUILD_BENCHMARKS=OFF >/dev/null
kvt_build build -DKVT_BUILD_TESTS=ON
kvt_build build-asan -DKVT_SANITIZE=ON -DKVT_BUILD_TESTS=ON -DKVT_BUILD_BENCHMARKS=OFF
status=0
( cd "$KVT_SRC/build" && ctest -j "$KVT_JOBS" --output-on-failure ) || status=1
( cd "$KVT_SRC/build-asan" && ctest -j "$KVT_JOBS" --output-on-failure ) || status=1
exit $status
