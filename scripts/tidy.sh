#!/usr/bin/env bash
# Runs clang-tidy with the repository's checks (.clang-tidy) over every
# project source of the default build; prints what it finds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default > /dev/null
run-clang-tidy -p build/default -quiet 'framework/|business/|dictionary/|os/|devkit/|tests/|bench/' 2>&1 \
  | grep -E 'warning:|error:' | sort -u || echo "clang-tidy: clean"
