#!/usr/bin/env bash
# Takes the README's pictures of the window on a laptop's screen (1366 x 768), under Xvfb:
# docs/main-window.png (the main window after a RUN on the example valley), docs/show-dmt.png
# (Show DMT after that RUN) and docs/xs-profile.png (Show XS profiles, its first page). A
# window manager frames the windows when one is installed (openbox, icewm, fluxbox, xfwm4,
# metacity or twm); without one the windows are taken as plain Xvfb shows them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
docs=${QUENDAL_DOCS_DIR:-$root/docs} # where the pictures go
mkdir -p "$docs"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" >/dev/null

wm=""
for candidate in openbox icewm fluxbox xfwm4 metacity twm; do
  if command -v "$candidate" >/dev/null; then
    wm=$candidate
    break
  fi
done
echo "screenshot: ${wm:-no window manager}, 1366x768"

# Inside the X server: the window manager first (given a moment to take the screen), then
# the pictures; the window manager is ended by its own id.
QUENDAL_SCREENSHOT="$docs/main-window.png" QUENDAL_PLAN_SCREENSHOT="$docs/show-dmt.png" \
QUENDAL_PROFILE_SCREENSHOT="$docs/xs-profile.png" QUENDAL_WM="$wm" \
    xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
      wm_pid=""
      if [[ -n "$QUENDAL_WM" ]]; then
        "$QUENDAL_WM" >/dev/null 2>&1 &
        wm_pid=$!
        sleep 1
      fi
      status=0
      "$0" --gtest_filter="Screenshot.*" || status=$?
      if [[ -n "$wm_pid" ]]; then kill "$wm_pid" 2>/dev/null || true; fi
      exit "$status"' "$root/build/tests/quendal_gui_tests" | grep -v kvadrant
echo "Wrote $docs/main-window.png, $docs/show-dmt.png and $docs/xs-profile.png"
