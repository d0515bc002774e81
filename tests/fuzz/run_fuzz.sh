#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (with ASan and UBSan) and runs each briefly
# on its seed corpus. Without clang or libFuzzer the test is skipped (exit 77).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$1
seconds=${2:-15}
command -v clang++ >/dev/null || { echo "clang++ not found: fuzzing skipped"; exit 77; }
mkdir -p "$out"
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$out/probe.cpp"
clang++ -fsanitize=fuzzer "$out/probe.cpp" -o "$out/probe" 2>/dev/null || { echo "libFuzzer not available: fuzzing skipped"; exit 77; }

flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow
       -I"$root/src" -DARMA_DONT_USE_WRAPPER)
core=("$root"/src/core/model/*.cpp "$root"/src/core/io/point_files.cpp "$root"/src/core/io/text_matrix_parser.cpp
      "$root"/src/core/io/whitespace_loader.cpp "$root"/src/core/io/file_replacement.cpp
      "$root"/src/core/io/las_header.cpp "$root"/src/core/io/las_reader.cpp "$root"/src/core/io/laz_chunk.cpp "$root"/src/core/io/laz_chunk_table.cpp
      "$root"/src/core/io/laz_pointwise.cpp "$root"/src/core/io/laz_layered.cpp "$root"/src/core/reach/corridor.cpp "$root"/src/core/reach/section_order.cpp
      "$root"/src/core/io/terrain_formats.cpp)
libs=(-lblas -llapack -lpthread)

# The core once, its sources compiled side by side, then each target linked against it.
rm -rf "$out/obj"
mkdir -p "$out/obj"
for source in "${core[@]}"; do
  clang++ "${flags[@]}" -c "$source" -o "$out/obj/$(basename "${source%.cpp}").o" &
  if (( $(jobs -r | wc -l) >= $(nproc) )); then wait -n; fi
done
wait
# The LAZ target starts from the sample files beside the project, when they are there.
mkdir -p "$out/corpus-laz"
cp -n "$root"/../shared/las-samples/*.laz "$out/corpus-laz/" 2>/dev/null || true
for target in load run las laz; do
  clang++ "${flags[@]}" "$root/tests/fuzz/${target}_fuzz.cpp" "$out"/obj/*.o "${libs[@]}" -o "$out/${target}_fuzz"
  mkdir -p "$out/corpus-$target"
  cp -n "$root"/tests/fuzz/corpus/$target/* "$out/corpus-$target/" 2>/dev/null || true
  echo "fuzzing $target for $seconds s"
  # The timeout is for hangs: under the sanitizers the model's longest depth iterations take
  # some ten seconds on a busy machine.
  if ! (cd "$out" && "./${target}_fuzz" -seed=20261216 -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
          "corpus-$target" >"$out/$target.log" 2>&1); then
    tail -30 "$out/$target.log"
    echo "FAIL: the $target fuzz target found an input that breaks it (above; the input is in $out)"
    exit 1
  fi
done
echo "fuzz targets ran without a finding"
