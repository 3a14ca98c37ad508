#!/usr/bin/env bash
# make reliability: the full reliability suite (a few minutes).
set -euo pipefail
build=${1:-build}
exec "$build/tests/reliability" "${@:2}"
