#!/usr/bin/env bash
# Builds the .deb from the build tree and checks what it holds and what it depends on.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/quendal_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/quendal ./usr/bin/quendal-batch ./usr/share/applications/quendal.desktop \
         ./usr/share/icons/hicolor/scalable/apps/quendal.svg ./usr/share/quendal/examples/valley_xs.txt ./usr/share/quendal/examples/valley_dmt.las; do
  grep -q " $f\$" <<<"$contents" || { echo "FAIL: $f is not in $(basename "$deb")"; exit 1; }
done
for f in __init__.py metadata.txt plugin.py provider.py algorithms.py batch.py; do
  f=./usr/share/qgis/python/plugins/quendal/$f
  grep -q " $f\$" <<<"$contents" || { echo "FAIL: the QGIS plugin's $f is not in $(basename "$deb")"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libwxgtk libwxbase libstdc++; do
  grep -q "$lib" <<<"$depends" || { echo "FAIL: $(basename "$deb") does not depend on $lib: $depends"; exit 1; }
done
echo "$(basename "$deb"): programs, desktop entry, icon, examples and QGIS plugin; depends on $depends"
