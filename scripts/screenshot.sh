#!/usr/bin/env bash
# Takes docs/main-window.png (the main window after a RUN on the example valley) and
# docs/show-dmt.png (Show DMT after that RUN), under Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
docs=${QUENDAL_DOCS_DIR:-$root/docs} # where the pictures go
mkdir -p "$docs"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" >/dev/null
QUENDAL_SCREENSHOT="$docs/main-window.png" QUENDAL_PLAN_SCREENSHOT="$docs/show-dmt.png" \
    xvfb-run -a -s "-screen 0 1280x800x24" \
    "$root/build/tests/quendal_gui_tests" --gtest_filter='Screenshot.*' | grep -v kvadrant
echo "Wrote $docs/main-window.png and $docs/show-dmt.png"
