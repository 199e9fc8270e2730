#!/usr/bin/env bash
# Sets up the machine, checks that no include reaches a higher floor, builds Release and runs
# every test, then runs the library's and the model's tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer. Prints how long each phase took, for watching CI's budget.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
phase() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "test.sh: $name took $((SECONDS - start)) s"
}
phase set-up tools/setup.sh
phase include-check tools/upward_includes.sh
phase release-build tools/build.sh release
phase release-tests ctest --test-dir build/release --output-on-failure -j "$jobs"
phase sanitize-build tools/build.sh sanitize
phase sanitize-tests env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
echo "test.sh: everything took $SECONDS s"
