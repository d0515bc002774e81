#!/usr/bin/env bash
# The core and the batch command stay free of the GUI: no wx header is included under
# src/core or src/cli, and quendal-batch links no wx library. Inside the core, a folder
# includes only its own headers, those of the folders below it and the core's own
# (src/core/*.h, which include no folder): reach < io < model < dem, compare, view < project.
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
declare -A rank=([reach]=1 [io]=2 [model]=3 [dem]=4 [compare]=4 [view]=4 [project]=5)
for folder in "$root"/src/core/*/; do
  name=$(basename "$folder")
  if [[ -z ${rank[$name]:-} ]]; then
    echo "FAIL: src/core/$name has no place in the layering order; give it one in $(basename "$0")"
    status=1
  fi
done
# Each include of a core folder, as "file:line:folder", for files directly in src/core (rank 0) and in its folders.
while IFS= read -r hit; do
  file=${hit%%:*}
  included=$(sed -E 's|.*#include[[:space:]]*"core/([a-z_]+)/.*|\1|' <<<"$hit")
  from=$(sed -E "s|^$root/src/core/([a-z_]+)/.*|\1|" <<<"$file")
  [[ $from == "$file" ]] && from_rank=0 || from_rank=${rank[$from]:-0}
  if [[ $included != "$from" && ${rank[$included]:-9} -ge $from_rank ]]; then
    echo "FAIL: $hit: a lower core folder includes an upper one (or one beside it)"
    status=1
  fi
done < <(grep -rnE '#include[[:space:]]*"core/[a-z_]+/' "$root/src/core")
if ldd "$batch" | grep -i 'libwx'; then
  echo "FAIL: $(basename "$batch") links the wx libraries above"
  status=1
fi
[[ $status -eq 0 ]] && echo "core and batch command: no wx header, no wx library; core folders include only those below them"
exit $status
