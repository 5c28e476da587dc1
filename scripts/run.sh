#!/usr/bin/env bash
# Builds rizo3 and starts it. The program keeps its card file beside the
# executable, in build/bin/. Extra arguments go to the program (for example /?).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DRIZO3_TESTS=OFF -DRIZO3_BENCH=OFF
fi
cmake --build build -j "$(nproc)"
if [[ ! -x build/bin/rizo3 ]]; then
  echo "The program is not built yet (no app/ in this tree); the libraries were built." >&2
  exit 0
fi
cd build/bin
exec ./rizo3 "$@"
