#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quendal on the example valley.
# Until the main window exists this builds the example's site with the batch command.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" >/dev/null
mkdir -p "$root/out"
site="$root/out/example_site.txt"
"$root/build/quendal-batch" run --xs "$root/examples/valley_xs.txt" --q 40 --n 0.035 \
    --out "$site" "$@" | grep -v kvadrant
echo "The example site was written to $site"
