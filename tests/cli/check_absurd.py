"""What no engineer would accept is stopped, and what the run changed is said, by the batch
command on the example valley: a table of cases, each with the exit status and the words it
must print; and the report is the same whichever way the reach runs.

usage: check_absurd.py QUENDAL_BATCH EXAMPLES_DIR WORK_DIR
"""
import csv
import json
import math
import os
import resource
import struct
import subprocess
import sys

batch, examples, work = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(work, exist_ok=True)
dmt, xs_text, xs_gpkg = (os.path.join(examples, n) for n in ("valley_dmt.las", "valley_xs.txt", "valley_xs.gpkg"))
points = [[float(v) for v in line.split()] for line in open(xs_text) if line.strip()]
sections = [points[i:i + 2] for i in range(0, len(points), 2)]
passed = failed = 0


def path(name):
    return os.path.join(work, name)


def write_points(name, rows):
    with open(path(name), "w") as f:
        f.write("".join("%.17g %.17g %.17g\n" % tuple(p) for p in rows))
    return path(name)


def write_lines(name, lines, crs):
    features = [{"type": "Feature", "properties": {},
                 "geometry": {"type": "LineString", "coordinates": [list(a), list(b)]}} for a, b in lines]
    with open(path(name), "w") as f:
        json.dump({"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": crs}},
                   "features": features}, f)
    return path(name)


turned_round = sections[:]
turned_round[4] = [sections[4][1], sections[4][0]]  # XS 5 from its other bank: the banks' lines cross
swapped = sections[:]
swapped[2], swapped[5] = swapped[5], swapped[2]
risen = [[list(p) for p in s] for s in sections]
for p in risen[4]:
    p[2] += 3
lonlat = [[[15 + (p[0] - 512000) * 1e-5, 49 + (p[1] - 1043000) * 1e-5, p[2]] for p in s] for s in sections]
RUN = ["--q", "40", "--n", "0.035"]
with open(os.path.join(examples, "valley_dmt.xyz")) as f, open(path("west.xyz"), "w") as west:
    west.write("".join(line for line in f if line.strip() and float(line.split()[0]) < 512300))
DEM = ["dem", "--dmt", dmt] + RUN + ["--cell", "1", "--out", path("dem.tif")]
# The example's banks drawn along its channel's water edges (its centre y = 100 + 35 sin(2 pi x / 260)).
bank_lines = [[[512000 + x, 1043000 + 100 + 35 * math.sin(2 * math.pi * x / 260) + side * 9.5] for x in range(30, 451, 5)]
              for side in (1, -1)]
with open(path("banks.geojson"), "w") as f:
    json.dump({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {}, "geometry": {"type": "LineString", "coordinates": b}} for b in bank_lines]}, f)
with open(path("point.geojson"), "w") as f:
    json.dump({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": [512100, 1043100]}}]}, f)
# The cross-sections and their centre line in two layers of one GeoPackage.
with open(path("centre.geojson"), "w") as f:
    json.dump({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {}, "geometry": {
        "type": "LineString", "coordinates": [[512000 + x, 1043000 + 100 + 35 * math.sin(2 * math.pi * x / 260)]
                                              for x in range(20, 471, 5)]}}]}, f)
if os.path.exists(path("two_layers.gpkg")):
    os.remove(path("two_layers.gpkg"))
subprocess.run(["ogr2ogr", "-f", "GPKG", path("two_layers.gpkg"), xs_gpkg], check=True)
subprocess.run(["ogr2ogr", "-update", "-nln", "centre", "-a_srs", "EPSG:32633", path("two_layers.gpkg"),
                path("centre.geojson")], check=True)
cases = [
    ("the bed between sections along the channel by default", DEM + ["--xs", xs_text], 0, "stdout",
     "DEM: the bed between cross-sections follows the channel"),
    ("the channel along a centre line in another layer of the sections' GeoPackage",
     DEM + ["--xs", path("two_layers.gpkg"), "--layer", "cross_sections", "--centreline", path("two_layers.gpkg"),
            "--centreline-layer", "centre"], 0, "stdout", "DEM: the bed between cross-sections follows the channel"),
    ("the channel within banks drawn in a GIS", DEM + ["--xs", xs_text, "--bed-between", "channel", "--banks",
                                                       path("banks.geojson")], 0, "stdout", "the banks given"),
    ("banks with the sections' fill", DEM + ["--xs", xs_text, "--bed-between", "sections", "--banks",
                                              path("banks.geojson")], 1, "stderr", "give --bed-between channel too"),
    ("banks that are a point", DEM + ["--xs", xs_text, "--bed-between", "channel", "--banks", path("point.geojson")],
     1, "stderr", "the banks are two lines or one polygon"),
    ("water that leaks out of the valley", DEM + ["--xs", xs_text, "--bed-between", "channel", "--water-tolerance", "5"],
     1, "stderr", "leaks out of the valley"),
    ("sections out of river order", ["run", "--xs", write_points("swapped.txt", [p for s in swapped for p in s])] + RUN +
     ["--out", path("o.txt")], 1, "stderr", "are not in river order"),
    ("a water level replaced by the level rule", ["run", "--xs", write_points("risen.txt", [p for s in risen for p in s])] +
     RUN + ["--out", path("o.txt")], 0, "stderr", "cross-section 5: its water level"),
    ("lines in degrees", ["run", "--xs", write_lines("degrees.geojson", lonlat, "urn:ogc:def:crs:EPSG::4326")] + RUN +
     ["--out", path("o.txt")], 1, "stderr", "degrees"),
    ("--reproject where there is nothing to convert into", ["run", "--xs", xs_gpkg, "--order-field", "chainage",
                                                             "--reproject"] + RUN + ["--out", path("o.txt")],
     1, "stderr", "--reproject"),
    ("banks at z = 0 on GIS lines", DEM + ["--xs", write_lines("zero.geojson", [[p[:2] + [0] for p in s] for s in sections],
                                                              "urn:ogc:def:crs:EPSG::32633")],
     1, "stderr", "--banks-from-terrain"),
    ("banks at z = 0 given the terrain's", DEM + ["--xs", path("zero.geojson"), "--banks-from-terrain"], 0, "stdout",
     "DEM written"),
    ("a bed that cuts more dry ground than allowed", DEM + ["--xs", xs_text, "--max-dry-cut", "1"], 1, "stderr",
     "--max-dry-cut"),
    ("the example within the default dry cut", DEM + ["--xs", xs_text], 0, "stdout", "DEM written"),
    ("a section drawn from its other bank", DEM + ["--xs", write_points("turned_round.txt",
                                                                      [p for s in turned_round for p in s])],
     0, "stderr", "the channel's outline crosses itself"),
    ("cross-sections beyond the terrain", ["dem", "--dmt", path("west.xyz"), "--xs", xs_text] + RUN +
     ["--cell", "1", "--out", path("west.tif")], 0, "stderr",
     "cross-sections 7, 8, 9 lie partly or wholly outside the terrain"),
]
for name, args, status, stream, words in cases:
    done = subprocess.run([batch] + args, capture_output=True, text=True)
    text = done.stderr if stream == "stderr" else done.stdout
    warnings_out = [line for line in done.stdout.splitlines() if "Warning" in line]
    if done.returncode == status and words in text and not warnings_out:
        passed += 1
    else:
        failed += 1
        print("FAIL %s: exit %d, %r, stdout warnings %r" % (name, done.returncode, done.stderr[-300:], warnings_out))



# Too little memory is said in words, naming what needs it: LAS files whose points are
# holes of zeros (sparse: no disk is used), read with the address space limited.
def sparse_las(name, count, far_corner):
    """A LAS 1.2 file of `count` points of format 0, all at (505000, 1038000) but the second,
    `far_corner` metres east and north of it."""
    header = bytearray(227)
    header[0:4] = b"LASF"
    header[24:26] = bytes([1, 2])
    struct.pack_into("<HII", header, 94, 227, 227, 0)
    struct.pack_into("<BHI", header, 104, 0, 20, count)
    struct.pack_into("<6d", header, 131, 0.01, 0.01, 0.01, 505000.0, 1038000.0, 0.0)
    struct.pack_into("<6d", header, 179, 505000.0 + far_corner[0], 505000.0, 1038000.0 + far_corner[1], 1038000.0, 0, 0)
    with open(path(name), "wb") as f:
        f.write(header)
        f.write(bytes(20))
        f.write(struct.pack("<iii", int(far_corner[0] * 100), int(far_corner[1] * 100), 0) + bytes(8))
        f.truncate(227 + 20 * count)
    return path(name)


def within_memory():
    resource.setrlimit(resource.RLIMIT_AS, (2_500_000_000, 2_500_000_000))


memory_cases = [
    ("150 million points, their matrix beyond the memory", ["info", "--dmt", sparse_las("many.las", 150_000_000, (1, 1))],
     'Cannot load "%s": there is not enough memory for its points.' % path("many.las")),
    ("200 million cells of 1 m beyond the memory", ["dem", "--dmt", sparse_las("wide.las", 2_100_000, (20000, 10000)),
                                                    "--xs", xs_text] + RUN + ["--cell", "1", "--out", path("wide.tif")],
     'into cells of 1 m: there is not enough memory for them; choose larger cells.'),
]
for name, args, words in memory_cases:
    done = subprocess.run([batch] + args, capture_output=True, text=True, preexec_fn=within_memory)
    if done.returncode == 1 and words in done.stderr and "bad_alloc" not in done.stderr:
        passed += 1
    else:
        failed += 1
        print("FAIL %s: exit %d, %r" % (name, done.returncode, done.stderr[-300:]))
for f in ("many.las", "wide.las"):
    os.remove(path(f))

# The DEM from the terrain read straight into cells is the DEM from its matrix, which
# --points-out needs: byte for byte, with the bed along the channel (its water and its
# scanned cells), along given banks, and between the sections.
for tag, name, extra in (("channel", "along the channel", ["--bed-between", "channel"]),
                         ("banks", "within given banks", ["--bed-between", "channel", "--banks", path("banks.geojson")]),
                         ("sections", "between the sections", [])):
    made = []
    for way, more in (("cells", []), ("matrix", ["--points-out", path("merged.xyz")])):
        out = path("%s_%s.tif" % (way, tag))
        done = subprocess.run([batch] + DEM[:-2] + ["--xs", xs_text, "--out", out] + extra + more,
                              capture_output=True, text=True)
        made.append(open(out, "rb").read() if done.returncode == 0 and os.path.exists(out) else None)
    if made[0] is not None and made[0] == made[1]:
        passed += 1
    else:
        failed += 1
        print("FAIL the DEM %s from the cells differs from the one from the matrix" % name)


def report(turn, bend="river"):
    """The report of the example turned by `turn` degrees about its middle."""
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    a = math.radians(turn)
    turned = [[cx + (p[0] - cx) * math.cos(a) - (p[1] - cy) * math.sin(a),
               cy + (p[0] - cx) * math.sin(a) + (p[1] - cy) * math.cos(a), p[2]] for p in points]
    out = path("report%d.csv" % turn)
    done = subprocess.run([batch, "run", "--xs", write_points("turned%d.txt" % turn, turned)] + RUN +
                          ["--bend-term", bend, "--out", path("t.txt"), "--report", out], capture_output=True, text=True)
    if done.returncode != 0:
        return None
    with open(out) as f:
        return [(r["line"], float(r["water_level_m"]), float(r["q_run_formula_m3_s"])) for r in csv.DictReader(f)]


# Fill lines' levels from the right end however the reach runs: the same report turned.
original = report(0)
for turn in (90, 180, 270):
    other = report(turn)
    same = original is not None and other is not None and len(other) == len(original) and all(
        a[0] == b[0] and abs(a[1] - b[1]) < 1e-6 and abs(a[2] - b[2]) < 1e-6 * max(1, a[2]) for a, b in zip(original, other))
    if same:
        passed += 1
    else:
        failed += 1
        print("FAIL the report of the example turned by %d degrees differs" % turn)

print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
