# Shared set-up of the run and test commands: Debian packages, then builds.
set -euo pipefail
KVT_SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KVT_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libxml2-utils python3
              libssl-dev zlib1g-dev libcurl4-openssl-dev libxml2-dev nlohmann-json3-dev
              sblim-wbemcli)
KVT_JOBS="${KVT_JOBS:-$(nproc)}"

kvt_install_packages() {
  local missing=()
  for p in "${KVT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y --no-install-recommends "${missing[@]}"
  else
    echo "Missing Debian packages. Run:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
}

# kvt_build <folder> [cmake options...]
kvt_build() {
  local dir="$1"; shift
  cmake -S "$KVT_SRC" -B "$KVT_SRC/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$KVT_SRC/$dir" -j "$KVT_JOBS"
}
