#!/usr/bin/env bash
# The core and the batch command stay free of the GUI: no wx header is included under
# src/core or src/cli, and quendal-batch links no wx library.
set -euo pipefail
root=$1
batch=$2
status=0
if grep -rnE '#include[[:space:]]*[<"]wx/' "$root/src/core" "$root/src/cli"; then
  echo "FAIL: the lines above include a wx header outside src/gui"
  status=1
fi
if grep -rnE '#include[[:space:]]*"gui/' "$root/src/core" "$root/src/cli"; then
  echo "FAIL: the lines above include a GUI header outside src/gui"
  status=1
fi
if ldd "$batch" | grep -i 'libwx'; then
  echo "FAIL: $(basename "$batch") links the wx libraries above"
  status=1
fi
[[ $status -eq 0 ]] && echo "core and batch command: no wx header, no wx library"
exit $status
