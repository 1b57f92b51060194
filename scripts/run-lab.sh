#!/usr/bin/env bash
# Set up, build, prepare the system root with the built-in lab, and run the
# main job against it. A root set up by an earlier run keeps what was done
# on it since (adapter settings, virtual ports, files): set-up adds only
# what is missing. "scripts/run-lab.sh --fresh" starts the root over.
source "$(dirname "$0")/common.sh"
SETUP=(setup)
case "${1:-}" in
  "") ;;
  --fresh) SETUP+=(--fresh) ;;
  *) echo "usage: scripts/run-lab.sh [--fresh]" >&2; exit 2 ;;
esac
kvt_install_packages
kvt_build build -DKVT_BUILD_TESTS=OFF -DKVT_BUILD_BENCHMARKS=OFF
STAGE="$KVT_SRC/build/stage"
"$STAGE/kvtroot" "${SETUP[@]}"
"$STAGE/kvtroot" show

# The command-line program against the lab: the port list, then the
# attributes of the first port WWN it shows. A command that fails ends the
# job with its status.
"$STAGE/Portcmd" listhbas
# awk reads the whole list (no early exit, so Portcmd never writes into a
# closed pipe).
WWPN="$("$STAGE/Portcmd" listhbas | awk -F': ' '/^Port WWN/ && wwpn == "" {wwpn = $2} END {print wwpn}')"
if [ -z "$WWPN" ]; then
  echo "run-lab: Portcmd listhbas showed no port WWN" >&2
  exit 1
fi
"$STAGE/Portcmd" hbaattributes "$WWPN"
