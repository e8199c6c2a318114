#!/usr/bin/env bash
# Clang's thread-safety analysis over every source, test and benchmark of the default build,
# syntax only (nothing is built): each compile command of build/default runs again under
# clang with -fsyntax-only -Wthread-safety, and any finding fails the check. g++ ignores the
# annotations; clang 14 to 16 cannot parse libstdc++ 12's <expected>, clang 19 can
# (scripts/install-deps.sh --thread-safety; another clang through CLANG=...). .ci/run runs it.
#
# Usage: cmake --preset default && scripts/check-thread-safety.sh [-jN]
set -euo pipefail
cd "$(dirname "$0")/.."

clang=${CLANG:-clang++-19}
jobs=3
[[ ${1:-} == -j* ]] && jobs=${1#-j}
commands=build/default/compile_commands.json
if [[ ! -f $commands ]]; then
  echo "$commands not found: run 'cmake --preset default' first" >&2
  exit 1
fi
if ! command -v "$clang" >/dev/null; then
  echo "$clang not found: scripts/install-deps.sh --thread-safety, or another clang in CLANG" >&2
  exit 1
fi

# One compile command as clang's syntax-only thread-safety check: the compiler, the object
# file and the build's warning flags dropped, so the analysis's findings are all it reports.
check() {
  local -a args
  read -ra args <<<"$1"
  local -a flags=()
  local i
  for ((i = 1; i < ${#args[@]}; i++)); do
    case ${args[i]} in
      -o) ((i++)) ;;
      -c | -W*) ;;
      *) flags+=("${args[i]}") ;;
    esac
  done
  "$clang" -fsyntax-only -Wno-everything -Wthread-safety -Werror=thread-safety "${flags[@]}"
}

status=0
running=0
while IFS= read -r command; do
  check "$command" &
  if ((++running >= jobs)); then
    wait -n || status=1
    ((running--))
  fi
done < <(sed -n 's/^ *"command": "\(.*\)",\{0,1\}$/\1/p' "$commands")
while ((running > 0)); do
  wait -n || status=1
  ((running--))
done

if ((status == 0)); then
  echo "thread-safety check passed"
else
  echo "thread-safety check failed" >&2
fi
exit "$status"
