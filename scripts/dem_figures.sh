#!/usr/bin/env bash
# The README's figures of the example valley's DEM at Q 40, n 0.035: for the bed along the
# channel (the default) and the sections' fill, and for cells of 0.5, 1 and 2 m, what the DEM
# carries along the hydraulic report's interior lines (cross-sections 2 to 8 and the fill
# lines) against what their modelled bed carries, and the dry cut.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for way in channel sections; do
for cell in 0.5 1 2; do
    "$root/build/quendal-batch" dem --dmt "$root/examples/valley_dmt.xyz" --xs "$root/examples/valley_xs.txt" \
        --q 40 --n 0.035 --cell "$cell" --bed-between "$way" --out "$work/dem.tif" --report "$work/report.csv" \
        >"$work/log.txt" 2>"$work/warnings.txt"
    python3 - "$way" "$cell" "$work/report.csv" "$work/log.txt" "$work/warnings.txt" <<'PY'
import csv, re, sys
way, cell, report, log, warnings = sys.argv[1:]
rows = [r for r in csv.DictReader(open(report)) if r["line"] not in ("XS 1", "XS 9")]
def span(rows, column):
    values = [float(r[column]) / (40 if column != "dem_q_ratio" else 1) for r in rows]
    return "%.2f to %.2f" % (min(values), max(values))
sections = [r for r in rows if r["line"].startswith("XS")]
fills = [r for r in rows if r["line"].startswith("fill")]
cut = re.search(r"the bed cuts ([\d,.]+ m3) .*holds ([\d,.]+ m3)", open(log).read())
warned = sum(1 for line in open(warnings) if "carry" in line and line.startswith("Warning: fill "))
print(f"{way}, cells of {cell} m: cross-sections 2-8 carry {span(sections, 'dem_q_ratio')} Q in the DEM "
      f"({span(sections, 'q_run_formula_m3_s')} Q modelled); fill lines {span(fills, 'dem_q_ratio')} Q "
      f"({span(fills, 'q_run_formula_m3_s')} Q modelled), {warned} of {len(fills)} warned; "
      f"dry cut {cut.group(1)} of a channel holding {cut.group(2)}")
PY
done
done
