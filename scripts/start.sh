#!/usr/bin/env bash
# Installs what is missing, builds, and opens Quendal on the example valley, ready for RUN.
# Extra arguments go to Quendal (for example --q 60 to start with another flow rate).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" >/dev/null
args=(--dmt "$root/examples/valley_dmt.xyz" --xs "$root/examples/valley_xs.txt" --q 40 --n 0.035 "$@")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "start: no display found; Quendal runs under Xvfb, invisible (close it with Ctrl+C)." >&2
  exec xvfb-run -a "$root/build/quendal" "${args[@]}"
fi
exec "$root/build/quendal" "${args[@]}"
