#!/usr/bin/env bash
# Installs what is missing, builds (Release) and starts Quenmain.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEN_BUILD_TESTS=OFF -DQEN_BUILD_BENCH=OFF
# The program, its sample databases and the two tools of the shell, qendb (with qendb-full) and qenstore.
cmake --build build-release -j "$(nproc)" --target quenmain qen_sample_databases qendb qendb_full qenstore
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found. Start Quenmain under a virtual display with:" >&2
  echo "  sudo apt-get install xvfb && xvfb-run ./run.sh" >&2
  exit 1
fi
exec ./build-release/bin/quenmain "$@"
