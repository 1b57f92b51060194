#!/usr/bin/env bash
# Set up, build, prepare the system root with the built-in lab, and run the
# main job against it.
source "$(dirname "$0")/common.sh"
kvt_install_packages
kvt_build build -DKVT_BUILD_TESTS=OFF -DKVT_BUILD_BENCHMARKS=OFF
STAGE="$KVT_SRC/build/stage"
"$STAGE/kvtroot" setup
"$STAGE/kvtroot" show
