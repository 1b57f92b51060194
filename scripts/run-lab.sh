#!/usr/bin/env bash
# Set up, build, prepare the system root with the built-in lab, and run the
# main job against it.
source "$(dirname "$0")/common.sh"
kvt_install_packages
kvt_build build -DKVT_BUILD_TESTS=OFF -DKVT_BUILD_BENCHMARKS=OFF
STAGE="$KVT_SRC/build/stage"
"$STAGE/kvtroot" setup
"$STAGE/kvtroot" show

# The command-line program against the lab: the port list, then the
# attributes of the first port WWN it shows. Portcmd needs the management
# library (Common/libMgmtcore.so).
if [ -e "$STAGE/Common/libMgmtcore.so" ]; then
  "$STAGE/Portcmd" listhbas || true
  WWPN="$("$STAGE/Portcmd" listhbas | awk -F': ' '/^Port WWN/ {print $2; exit}' || true)"
  if [ -n "$WWPN" ]; then
    "$STAGE/Portcmd" hbaattributes "$WWPN" || true
  fi
else
  echo "Portcmd: the management library (Common/libMgmtcore.so) is not built; skipping the Portcmd run."
fi
