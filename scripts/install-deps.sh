#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent: when every package is already present it only checks and returns.
# Usage: scripts/install-deps.sh [--windows] [--thread-safety]
#   --windows        adds the mingw-w64 cross compiler and Wine (the windows preset)
#   --thread-safety  adds clang 19 (scripts/check-thread-safety.sh)
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config ccache clang-format
  libsqlite3-dev nlohmann-json3-dev libtomlplusplus-dev libcurl4-openssl-dev ca-certificates
  libicu-dev uuid-dev
  libcpp-httplib-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
)
for option in "$@"; do
  case $option in
    --windows) packages+=(g++-mingw-w64-x86-64-posix wine wine64) ;;
    --thread-safety) packages+=(clang-19) ;;
    *)
      echo "unknown option: $option (usage: $0 [--windows] [--thread-safety])" >&2
      exit 2
      ;;
  esac
done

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
