#!/usr/bin/env bash
# Checks that every source keeps the tree's .clang-format and passes the
# checks of .clang-tidy, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test (unit, screen and
# end-to-end), runs the tests of the threaded paths under ThreadSanitizer,
# then builds the fuzz targets with clang and runs each briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=$(nproc)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

export LANG=C.UTF-8 LC_ALL=C.UTF-8
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Every tracked source as its .clang-format lays it out (clang-format -i
# mends a file).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
else
  find . \( -path './build*' -o -path './.*' \) -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --dry-run -Werror
fi

# clang-tidy over every source of a clang build, the tests' too; the build is
# only configured, which is all the compile commands need.
cmake -S . -B build-tidy "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
python3 scripts/run_tidy.py build-tidy "$jobs"

cmake -S . -B build-test "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DRIZO3_SANITIZE=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 900

# ThreadSanitizer over the code that runs threads: the rebuild's index
# builds, the import's reader thread (also through cardtool's import and
# reindex on larger files), and the tests that serve on a thread of their
# own (the terminal host's reader of the terminal, the sync tests' proxy
# that injects faults). Only those test programs are built. Of cardtool's
# tests the crash tests stay out: their stops end the process with _exit
# while the reader thread has ended unjoined, which the sanitizer reports as
# a leaked thread.
tsan_tests=(
  test_utilities
  test_transfer
  test_terminal
  "test_cardtool --gtest_filter=WrittenBytes.Imports*:CardCommands.*"
  "test_sync --gtest_filter=SyncFaultTest.*"
)
cmake -S . -B build-tsan "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DRIZO3_TSAN=ON -DRIZO3_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target "${tsan_tests[@]%% *}"
for tsan_test in "${tsan_tests[@]}"; do
  # shellcheck disable=SC2086 # the program and its filter
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/bin/$tsan_test --gtest_brief=1
done

if [[ -f fuzz/CMakeLists.txt ]]; then
  cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DRIZO3_FUZZ=ON -DRIZO3_TESTS=OFF -DRIZO3_BENCH=OFF
  cmake --build build-fuzz -j "$jobs"
  ctest --test-dir build-fuzz --output-on-failure -j "$jobs" --timeout 900
fi
echo "All tests passed."
