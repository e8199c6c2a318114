#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent: when every package is already present it only checks and returns.
# Usage: scripts/install-deps.sh [--windows]   (--windows adds the cross compiler and Wine)
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config ccache clang-format
  libsqlite3-dev nlohmann-json3-dev libtomlplusplus-dev libcurl4-openssl-dev ca-certificates
  libicu-dev uuid-dev
  libcpp-httplib-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
)
if [[ "${1:-}" == "--windows" ]]; then
  packages+=(g++-mingw-w64-x86-64-posix wine wine64)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
