# Shared set-up of the run and test commands: Debian packages, then builds.
set -euo pipefail
KVT_SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KVT_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libxml2-utils python3
              libssl-dev zlib1g-dev libcurl4-openssl-dev libxml2-dev nlohmann-json3-dev
              sblim-wbemcli mold openjdk-17-jdk-headless)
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
  local log="$KVT_SRC/$dir/build-output.log"
  if ! cmake --build "$KVT_SRC/$dir" -j "$KVT_JOBS" 2>&1 | tee "$log"; then
    kvt_explain_unity_failure "$log"
    return 1
  fi
}

# A failed unity batch of test files is most often two files of one program
# that define a file-local name alike: say so, and how to go on.
kvt_explain_unity_failure() {
  grep -q '^FAILED: .*/Unity/.*/unity_' "$1" || return 0
  cat <<'EOF'

*** A failed step above compiles a unity batch: several test files of one
*** program compiled as one file (Unity/<program>/unity_N_cxx.cxx includes them).
*** "redefinition of", "conflicting declaration" or "is ambiguous" between
*** two of those test files is a clash of file-local names (in an unnamed
*** namespace or static): give the helper a name of its own, or move the
*** shared one into the program's test support header. To build a program
*** file by file while hunting the error: cmake -DKVT_TEST_UNITY_OFF=<program>
*** (docs/engineering.md, "Build speed").
EOF
}
