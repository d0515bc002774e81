"""The batch command's interface: exit status, the single line on stderr, strict numbers.

A failure says why in one line on stderr; before it, a command of long steps (dem) may have
written a line for each step it finished, "cells 0.1 s", as it does when stderr is a pipe.

usage: check_cli.py QUENDAL_BATCH WORK_DIR
"""
import os
import re
import subprocess
import sys

batch, work = sys.argv[1], sys.argv[2]
STEP_LINE = re.compile(r"(load|search|cells|gaps|bed|GeoTIFF) \d+\.\d s")
os.makedirs(work, exist_ok=True)


def write(name, text):
    path = os.path.join(work, name)
    with open(path, "w") as f:
        f.write(text)
    return path


five = write("five.txt", "0 0\n1 1\n2 2\n3 1\n4 0\n")
single = write("single.txt", "0 1\n")
# A surveyed line whose wetted stretch is the five-point section: crossings at 0 and 4.
survey = write("survey.txt", "-1 0 11\n0 0 10\n1 0 9\n2 0 8\n3 0 9\n4 0 10\n5 0 11\n")
xs = write("xs.txt", "0 10 101\n2 -10 100.5\n100 10 100.6\n103 -10 100.2\n")
one_xs = write("one_xs.txt", "0 10 101\n2 -10 100.5\n")
bad = write("bad.txt", "0 10 101\n2 -10 100.5 7\n")
# A valley whose sides pass the banks (dem refuses banks more than 2 m off the terrain).
terrain_points = [(x, y, round(98.5 + 0.2 * abs(y) - 0.015 * x, 3)) for x in range(0, 101, 5) for y in range(-15, 16, 5)]
terrain = write("terrain.txt", "".join("%d %d %g\n" % p for p in terrain_points))
clicks = write("clicks.txt", "1 9\n1 -9\n99 11\n99 -11\n")
odd_clicks = write("odd.txt", "1 9\n1 -9\n99 11\n")
site = os.path.join(work, "site.txt")
elev = os.path.join(work, "elev.txt")
comma_xs = write("comma_xs.csv", "0,5,10,5,101,2\n2,5,-10,5,100,5\n100,5,10,5,100,6\n103,5,-10,5,100,2\n")
fifo = os.path.join(work, "fifo.xyz")
if not os.path.exists(fifo):
    os.mkfifo(fifo)
fresh = os.path.join(work, "fresh.tif")  # never written: outputs are compared before any work
if os.path.exists(fresh):
    os.remove(fresh)
same_fresh = os.path.join(work, ".", "fresh.tif")

# The same two cross-sections as lines in GIS files: with elevations and a coordinate
# system, without elevations, drawn from their second banks, and a polygon.
def geojson(name, features, crs="EPSG::32633"):
    crs_member = '"crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:%s"}},' % crs if crs else ""
    return write(name, '{"type":"FeatureCollection",%s"features":[%s]}' % (crs_member, ",".join(
        '{"type":"Feature","properties":{"km":%d},"geometry":{"type":"%s","coordinates":%s}}' % (k, kind, c)
        for k, (kind, c) in enumerate(features))))
lines_3d = geojson("lines.geojson", [("LineString", "[[0,10,101],[1,0,99],[2,-10,100.5]]"),
                                     ("LineString", "[[103,-10,100.2],[100,10,100.6]]")])
lines_2d = geojson("lines_2d.geojson", [("LineString", "[[0,10],[2,-10]]"), ("LineString", "[[100,10],[103,-10]]")])
lines_wgs84 = geojson("lines_wgs84.geojson", [("LineString", "[[0,10,1],[2,-10,1]]"),
                                              ("LineString", "[[100,10,1],[103,-10,1]]")], crs=None)
polygon = geojson("polygon.geojson", [("LineString", "[[0,10,1],[2,-10,1]]"),
                                      ("Polygon", "[[[0,0],[1,0],[1,1],[0,0]]]")])
results = os.path.join(work, "results.gpkg")
site_lines = os.path.join(work, "site_lines.txt")

RUN = ["run", "--xs", xs, "--q", "25", "--n", "0.03", "--out", site]
dem = os.path.join(work, "dem.tif")
merged = os.path.join(work, "merged.xyz")
DEM = ["dem", "--dmt", terrain, "--xs", xs, "--q", "25", "--n", "0.03", "--out", dem]
# A terrain of tiles: the terrain cut in two text files, in a folder and named by a list;
# the LAZ samples beside the project when they are there.
tiles = os.path.join(work, "tiles")
os.makedirs(tiles, exist_ok=True)
with open(os.path.join(tiles, "a.txt"), "w") as f:
    f.write("".join("%d %d %g\n" % p for p in terrain_points if p[0] < 50))
with open(os.path.join(tiles, "b.txt"), "w") as f:
    f.write("".join("%d %d %g\n" % p for p in terrain_points if p[0] >= 50))
tile_list = write("tiles.lst", "# the two tiles\ntiles/b.txt\ntiles/a.txt\n")
samples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "las-samples")
TERRAIN_INFO = "stdout~%d points\nx from 0.00 to 100.00" % len(terrain_points)

cases = [
    # (arguments, exit status, text that stdout must equal or stderr must contain)
    (["info", "--dmt", tiles], 0, "stdout~2 terrain files\n" + TERRAIN_INFO[7:]),
    (["info", "--dmt", tile_list], 0, "stdout~2 terrain files\n" + TERRAIN_INFO[7:]),
    (["info", "--dmt", os.path.join(tiles, "a.txt"), "--dmt", os.path.join(tiles, "b.txt")], 0, TERRAIN_INFO),
    (["info", "--dmt", tiles, "--xs", xs, "--corridor", "3"], 0, "stdout~corridor of 3 m: kept "),
    (["info", "--dmt", tiles, "--corridor", "3"], 1, "--corridor needs cross-sections: give --xs."),
    (["info", "--dmt", tiles, "--xs", xs, "--corridor", "-3"], 1, "--corridor: \"-3\" is out of range"),
    (["info", "--dmt", work + "/nothing-here"], 1, "Cannot load"),
    (["dem", "--dmt", tiles, "--xs", one_xs, "--q", "25", "--n", "0.03", "--cell", "5", "--corridor", "5",
      "--out", fresh], 1, "--corridor needs two or more cross-sections"),
    (["compare", "--section", five], 0, "stdout=Error = 0.406752\n"),
    (["compare", "--section", five, "--params", "1.0654,-0.08152,0.11097,1.47"], 0,
     "stdout=Error = 0.406752\n"),
    (["compare", "--section", single], 1, "a single point"),
    (["compare", "--section", five, "--section", five], 0, "stdout=Error = 0.406752\nError = 0.406752\n"),
    (["compare", "--section", five, "--fit"], 0, "stdout~Parameters = "),
    (["compare", "--section", survey, "--survey", "--water-level", "10"], 0, "stdout=Error = 0.406752\n"),
    (["compare", "--section", survey, "--survey", "--water-level", "5"], 1, "Fewer than two points"),
    (["compare", "--section", five, "--water-level", "5"], 2, "--water-level"),
    (["compare", "--section", five, "--params", "1,2,3"], 2, "--params"),
    (["compare", "--section", five, "--params", "1,2,x,4"], 2, "\"x\" is not a number"),
    (RUN, 0, "stdout~SITE: type 3\nThe site was build\n"),
    (RUN + ["--site-type", "1", "--format", "csv"], 0, "stdout~(440 points)"),
    (["run", "--xs", one_xs, "--q", "25", "--n", "0.03", "--out", site], 1,
     "At least two cross-sections (four points) are needed; there are 2 cross-section points."),
    (RUN + ["--depth-step", "0"], 1, "--depth-step: \"0\" is out of range; it must be greater than 0 and less than 1."),
    (["run", "--xs", xs, "--q", "0", "--n", "0.03", "--out", site], 1, "Q or n is not available!!"),
    (["run", "--xs", bad, "--q", "25", "--n", "0.03", "--out", site], 1,
     "line 2 has 4 values; the first line has 3"),
    (["run", "--xs", xs, "--q", "abc", "--n", "0.03", "--out", site], 2, "\"abc\" is not a number"),
    (["run", "--xs", xs, "--q", "25abc", "--n", "0.03", "--out", site], 2, "not a number"),
    (["run", "--xs", xs, "--q", "25", "--out", site], 2, "--n"),
    (RUN + ["--site-type", "4"], 2, "--site-type"),
    (RUN + ["--format", "shp"], 2, "--format"),
    # The sections' fill: its merged points are the site beside the terrain (the terrain is a
    # dry V that holds no channel of its own).
    (DEM + ["--cell", "5", "--crs", "EPSG:32633", "--points-out", merged, "--bed-between", "sections"], 0,
     "stdout~DEM written to " + dem),
    (["run", "--xs", lines_3d, "--q", "25", "--n", "0.03", "--out", site_lines], 0,
     "stdout~Cross-sections 2 reversed, so that bank 1 is the left bank looking downstream in each"),
    (["run", "--xs", lines_2d, "--q", "25", "--n", "0.03", "--out", site_lines], 1,
     "--xs: the banks' elevations from a terrain need one"),
    # The banks take the terrain beside them: with the default 10 m the valley's floor would
    # put their level below the ground between them, a dry cut dem refuses.
    (["dem", "--dmt", terrain, "--xs", lines_2d, "--q", "25", "--n", "0.03", "--cell", "5", "--radius", "5",
      "--out", dem], 0,
     "stdout~DEM written to"),
    (["dem", "--dmt", terrain, "--xs", lines_wgs84, "--q", "25", "--n", "0.03", "--cell", "5", "--crs", "32633",
      "--out", fresh], 1, "--reproject converts them"),
    (["run", "--xs", polygon, "--q", "25", "--n", "0.03", "--out", site_lines], 1,
     "Feature 2 (fid 1) of the layer \"polygon\" in \"%s\" is a polygon" % polygon),
    (["run", "--xs", lines_3d, "--order-field", "nowhere", "--q", "25", "--n", "0.03", "--out", site_lines], 1,
     "has no field \"nowhere\""),
    # the results are four layers: only a GeoPackage holds them in one file
    (RUN + ["--gpkg", os.path.join(work, "results.txt")], 1, "is not a GeoPackage; end its name in .gpkg"),
    (RUN + ["--order-field", "km"], 1, "apply to cross-sections drawn as lines in a GIS file"),
    (["run", "--xs", xs, "--q", "25", "--n", "0.03", "--out", results, "--gpkg", results], 1,
     "must name files other than --xs and each other"),
    (DEM, 1, "the terrain is a cloud of points; give the DEM's cell size in metres"),
    (DEM + ["--cell", "0"], 1, "--cell: \"0\" is out of range"),
    (DEM + ["--cell", "5", "--crs", "not-a-crs"], 1, "--crs: \"not-a-crs\" is not a coordinate system"),
    (DEM + ["--cell", "5", "--format", "PNG"], 2, "--format"),
    (DEM + ["--cell", "5", "--classes", "2;9"], 1, "--classes: \"2;9\" is not a LAS class"),
    (DEM + ["--cell", "5", "--points-out", xs], 1, "must name files other than --xs and --dmt"),
    # Outputs that are one file, or a folder, are refused before any work.
    (DEM[:-2] + ["--cell", "5", "--out", fresh, "--points-out", same_fresh], 1, "must name different files"),
    (["run", "--xs", xs, "--q", "25", "--n", "0.03", "--out", fresh, "--table-out", same_fresh], 1,
     "must name files other than --xs and each other"),
    (DEM[:-2] + ["--cell", "5", "--out", work], 1, "--out: \"%s\" is a folder" % work),
    (DEM + ["--cell", "5", "--points-out", work], 1, "--points-out: \"%s\" is a folder" % work),
    (RUN + ["--table-out", os.path.join(work, "missing", "t.txt")], 1, "--table-out: the folder of"),
    (DEM + ["--cell", "5", "--crs", " "], 1, "--crs: \" \" is blank"),
    (DEM + ["--cell", "5", "--classes", "2,,9"], 1, "--classes: \"2,,9\" has an empty item"),
    (["run", "--xs", comma_xs, "--q", "25", "--n", "0.03", "--out", site], 1, "a decimal comma"),
    (["info", "--dmt", fifo], 1, "not a regular file"),
    (["info", "--dmt", terrain, "--classes", "300"], 1, "--classes: \"300\" is not a LAS class"),
    (RUN + ["--points-in-xs", "ten"], 2, "--points-in-xs: \"ten\" is not a number."),
    # Numbers are read as the window reads them: unreadable is a usage error (2), out of
    # range a refusal (1), both with the window's wording.
    (["run", "--xs", xs, "--q", "25", "--n", "0,035", "--out", site], 2,
     "--n: \"0,035\" is not a number; use a point: 0.035."),
    (["run", "--xs", xs, "--q", "-25", "--n", "0.03", "--out", site], 1,
     "--q: \"-25\" is out of range; it must be a finite number greater than 0."),
    (["run", "--xs", xs, "--q", "nan", "--n", "0.03", "--out", site], 1,
     "--q: \"nan\" is out of range; it must be a finite number greater than 0."),
    (RUN + ["--depth-step", "1.5"], 1,
     "--depth-step: \"1.5\" is out of range; it must be greater than 0 and less than 1."),
    (RUN + ["--points-in-xs", "3.5"], 1, "--points-in-xs: \"3.5\" is out of range; it must be a whole number"),
    (RUN + ["--points-between-xs", "2000000"], 1, "(more would not fit in memory)"),
    (RUN + ["--params=1,2,3,inf"], 1, "--params: \"inf\" is out of range; it must be a finite number."),
    (["run", "--xs", xs, "--q", "25", "--n", "0.03", "--out", xs], 1, "must name files other than --xs"),
    (["elevations", "--dmt", terrain, "--points", clicks, "--radius", "-6", "--out", elev], 1,
     "--radius: \"-6\" is out of range; it must be a finite number greater than 0."),
    (["compare", "--section", five, "--params", "1,2,3,0.5"], 1, "no finite error"),
    ([], 2, "subcommand"),
    (["elevations", "--dmt", terrain, "--points", clicks, "--radius", "6", "--out", elev], 0,
     "stdout=4 cross-section points written to %s\n" % elev),
    (["elevations", "--dmt", terrain, "--points", clicks, "--radius", "1", "--out", elev], 1,
     "cross-section 1, bank point 1 (x = 1, y = 9)"),
    (["elevations", "--dmt", terrain, "--points", odd_clicks, "--radius", "6", "--out", elev], 1,
     "holds 3 points"),
]

passed = failed = 0
for args, status, expect in cases:
    done = subprocess.run([batch] + args, capture_output=True, text=True, timeout=60)
    stdout = "\n".join(l for l in done.stdout.split("\n") if "kvadrant" not in l)
    problems = []
    if done.returncode != status:
        problems.append("exit %d, expected %d" % (done.returncode, status))
    if expect.startswith("stdout="):
        if stdout != expect[7:]:
            problems.append("stdout %r" % stdout)
    elif expect.startswith("stdout~"):
        if expect[7:] not in stdout:
            problems.append("stdout %r" % stdout)
    elif expect not in done.stderr:
        problems.append("stderr %r" % done.stderr)
    error_lines = [l for l in done.stderr.split("\n")[:-1] if not STEP_LINE.fullmatch(l)]
    if status != 0 and (len(error_lines) != 1 or not done.stderr.endswith(error_lines[0] + "\n")):
        problems.append("stderr is not one line after the steps: %r" % done.stderr)
    if problems:
        failed += 1
        print("FAIL quendal-batch %s: %s" % (" ".join(args), "; ".join(problems)))
    else:
        passed += 1

if os.path.exists(fresh):
    failed += 1
    print("FAIL a refused command wrote %s" % fresh)
else:
    passed += 1

# The DEM's gap fill leaves no work file in the current folder, and a file-size limit fails
# the save with a reason, leaving no temporary file.
import resource
# Piped, dem writes a line for each step once it has finished, in order, with its time.
done = subprocess.run([batch] + DEM[:-2] + ["--cell", "1", "--out", os.path.join(work, "dem_steps.tif")],
                      capture_output=True, text=True)
steps = [l.split(" ")[0] for l in done.stderr.split("\n") if STEP_LINE.fullmatch(l)]
if done.returncode != 0 or steps != ["load", "cells", "gaps", "bed", "GeoTIFF"] or "\r" in done.stderr:
    failed += 1
    print("FAIL dem's step lines on a pipe: exit %d, %r" % (done.returncode, done.stderr))
else:
    passed += 1

import shutil
quiet_dir = os.path.join(work, "cwd")
shutil.rmtree(quiet_dir, ignore_errors=True)
os.makedirs(quiet_dir)
done = subprocess.run([batch] + DEM[:-2] + ["--cell", "1", "--out", os.path.join(work, "dem_cwd.tif")],
                      capture_output=True, text=True, cwd=quiet_dir)
left = os.listdir(quiet_dir)
if done.returncode != 0 or left:
    failed += 1
    print("FAIL dem from an empty folder: exit %d, left %r" % (done.returncode, left))
else:
    passed += 1
limited = os.path.join(quiet_dir, "limited.tif")
done = subprocess.run([batch] + DEM[:-2] + ["--cell", "1", "--out", limited], capture_output=True, text=True,
                      preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024)))
left = os.listdir(quiet_dir)
if done.returncode != 1 or "File too large" not in done.stderr or left:
    failed += 1
    print("FAIL dem past a file-size limit: exit %d, %r, left %r" % (done.returncode, done.stderr, left))
else:
    passed += 1

# A project written from options runs to the same site as the options themselves; options
# given beside --project override its values; without either, a usage error.
project = os.path.join(work, "reach.quendal")
from_options = os.path.join(work, "from_options.xyz")
from_project = os.path.join(work, "from_project.xyz")
steps = [
    ([batch, "project", "--dmt", terrain, "--xs", xs, "--q", "25", "--n", "0.03", "--site-type", "1", "--out", project], 0),
    ([batch, "run", "--xs", xs, "--q", "25", "--n", "0.03", "--site-type", "1", "--format", "xyz", "--out",
      from_options], 0),
    ([batch, "run", "--project", project, "--format", "xyz", "--out", from_project], 0),
    ([batch, "dem", "--project", project, "--cell", "5", "--out", os.path.join(work, "project_dem.tif")], 0),
    ([batch, "run", "--out", site], 2),
    ([batch, "dem", "--xs", xs, "--q", "25", "--n", "0.03", "--cell", "5", "--out", dem], 2),
]
for command, status in steps:
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != status:
        failed += 1
        print("FAIL %s: exit %d, %r" % (" ".join(command[1:3]), done.returncode, done.stderr))
    else:
        passed += 1
same = open(from_options).read() == open(from_project).read()
overridden = subprocess.run([batch, "run", "--project", project, "--q", "30", "--format", "xyz", "--out", from_project],
                            capture_output=True, text=True)
if not same or overridden.returncode != 0 or open(from_options).read() == open(from_project).read():
    failed += 1
    print("FAIL --project: the same site %s; --q beside it overrides: exit %d" % (same, overridden.returncode))
else:
    passed += 1

# The elevations output feeds a run: the lowest terrain within 6 m of each click.
with open(elev) as f:
    rows = [[float(v) for v in line.split()] for line in f]
clicked = [(1, 9), (1, -9), (99, 11), (99, -11)]
lowest = [min(z for x, y, z in terrain_points if ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 < 6)
          for cx, cy in clicked]
if [r[2] for r in rows] != lowest or lowest != [99.425, 99.425, 99.0, 99.0]:
    failed += 1
    print("FAIL elevations gave %r" % rows)
else:
    passed += 1
chained = subprocess.run([batch, "run", "--xs", elev, "--q", "10", "--n", "0.03", "--out", site],
                         capture_output=True, text=True)
if chained.returncode != 0:
    failed += 1
    print("FAIL run on the elevations output: %s" % chained.stderr)
else:
    passed += 1

# Lines give the site of the same points; the results GeoPackage reads back through GDAL's
# own tool with its four layers, their fields and the coordinate system.
subprocess.run([batch] + RUN, capture_output=True)
with open(site) as a, open(site_lines) as b:
    same_site = a.read() == b.read()
done = subprocess.run([batch, "dem", "--dmt", terrain, "--xs", lines_3d, "--q", "25", "--n", "0.03", "--cell", "5",
                       "--out", os.path.join(work, "dem_lines.tif"), "--gpkg", results], capture_output=True, text=True)
info = subprocess.run(["ogrinfo", "-so", "-al", results], capture_output=True, text=True).stdout
expected = {"cross_sections": ["number:", "water_level_m:", "slope:", "width_m:", "area_m2:", "q_run_formula_m3_s:",
                               "froude:", "verdict:", "deep_bank_from:"],
            "channel": ["cross_sections:"], "bed_points": ["depth_m:", "z_m:"], "thalweg": ["points:"]}
missing = []
for layer, fields in expected.items():
    block = info.split("Layer name: " + layer + "\n")[1].split("Layer name:")[0] if "Layer name: " + layer + "\n" in info else ""
    missing += [layer + " " + f for f in fields if f not in block]
    if 'ID["EPSG",32633]' not in block:
        missing.append(layer + " EPSG:32633")
# What the reading did not use, or replaced, is said: the middle vertex of a line, banks
# without elevations taking the terrain's.
said = "Cross-sections: 1 lines have vertices between their ends; only the ends, the banks, are used" in done.stdout
flat = subprocess.run([batch, "dem", "--dmt", terrain, "--xs", lines_2d, "--q", "25", "--n", "0.03", "--cell", "5",
                       "--out", os.path.join(work, "dem_flat.tif")], capture_output=True, text=True)
said = said and "Cross-sections: 4 of 4 bank points take the terrain's elevation" in flat.stdout
if not said:
    missing.append("the log of middle vertices and of banks from the terrain: %r %r" % (done.stdout, flat.stdout))
if not same_site or done.returncode != 0 or missing:
    failed += 1
    print("FAIL lines and the results GeoPackage: same site %s, exit %d, missing %r" % (same_site, done.returncode, missing))
else:
    passed += 1

# The DEM reads back through GDAL's own tool with the coordinate system given, and the
# merged points hold the site beside the terrain outside the sections' channel.
if os.path.exists("/usr/bin/gdalinfo"):
    import json
    info = json.loads(subprocess.run(["gdalinfo", "-json", dem], capture_output=True, text=True).stdout or "{}")
    band = (info.get("bands") or [{}])[0]
    if info.get("size") != [21, 7] or "32633" not in json.dumps(info.get("coordinateSystem")) \
            or band.get("type") != "Float32" or band.get("noDataValue") != -9999:
        failed += 1
        print("FAIL gdalinfo of the DEM: %r" % {k: info.get(k) for k in ("size", "bands")})
    else:
        passed += 1
with open(merged) as f:
    merged_rows = [line.split() for line in f]
if not (len(terrain_points) < len(merged_rows) and all(len(r) == 3 for r in merged_rows)):
    failed += 1
    print("FAIL merged points: %d rows" % len(merged_rows))
else:
    passed += 1

# Each LAZ sample gives the points of its LAS twin, their overlap points left out alike, or
# taken with --keep-flagged (every point of the second sample is flagged overlap).
for name, keep, count in (("simple", [], 1065), ("1_4_w_evlr", [], None), ("1_4_w_evlr", ["--keep-flagged"], 1000)):
    outputs = []
    for ext in ("las", "laz"):
        path = os.path.join(samples, name + "." + ext)
        if not os.path.exists(path):
            break
        done = subprocess.run([batch, "info", "--dmt", path, "--classes", "1,2"] + keep, capture_output=True, text=True)
        outputs.append((done.returncode, done.stdout.replace("LAZ: ", "LAS: ", 1)))  # the log names the kind
    expected = "%d points\n" % count if count else None
    if len(outputs) == 2 and (outputs[0] != outputs[1] or (expected and expected not in outputs[1][1])
                              or (not expected and outputs[1][0] != 1)):
        failed += 1
        print("FAIL info %s on %s.las and .laz: %r" % (" ".join(keep), name, outputs))
    else:
        passed += 1

# Hostile files, each a few bytes: refused with the file's name and why, within seconds,
# never a crash or a success.
hostile = {
    "pgm.txt": b"P5 #",
    "huge_header.txt": b"ARMA_MAT_TXT_FN008\n20000 20000\n1\n",
    "negative_header.txt": b"ARMA_MAT_TXT_FN008 -202\n1 3\n",
    "rows_without_columns.txt": b"ARMA_MAT_TXT_FN008\n7777777777\f0\n",
    "binary.las": b"LASF\x00\x01\x02\x03" * 8,
    "bom_garbage.txt": b"\xef\xbb\xbf\xff\xfe",
    "letter_o.txt": b"1O43119.00 2 3\n4 5 6\n",
    "unit.txt": b"1 2 245.62m\n4 5 6\n",
    "csv_short.csv": b"1,2,3\n4,5\n",
    "csv_empty.csv": b"1,,3\n4,5,6\n",
    "mixed.txt": b"1,2;3\n",
    "nan_xs.txt": b"0 10 101\n2 -10 nan\n100 10 100.6\n103 -10 100.2\n",
}
for name, content in hostile.items():
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(content)
    for args in (["run", "--xs", path, "--q", "25", "--n", "0.03", "--out", site],
                 ["elevations", "--dmt", path, "--points", clicks, "--radius", "6", "--out", elev]):
        try:
            done = subprocess.run([batch] + args, capture_output=True, text=True, timeout=20)
            problem = None
            if done.returncode != 1:
                problem = "exit %d, expected 1" % done.returncode
            elif "Cannot load \"%s\"" % path not in done.stderr:
                problem = "stderr %r" % done.stderr
        except subprocess.TimeoutExpired:
            problem = "still running after 20 s"
        if problem and not (name == "nan_xs.txt" and args[0] == "elevations"):
            failed += 1
            print("FAIL quendal-batch %s on %s: %s" % (args[0], name, problem))
        else:
            passed += 1

# --fit prints the parameters with six decimals, a and b as given, then each section's error
# for them, no larger than for the parameters it started from.
done = subprocess.run([batch, "compare", "--section", five, "--fit"], capture_output=True, text=True)
lines = done.stdout.splitlines()
fields = lines[0][len("Parameters = "):].split(",") if lines else []
if not (len(lines) == 2 and lines[0].startswith("Parameters = ") and len(fields) == 4
        and fields[1:3] == ["-0.081520", "0.110970"] and all(len(f.split(".")[1]) == 6 for f in fields)
        and lines[1].startswith("Error = ") and float(lines[1][8:]) <= 0.406752):
    failed += 1
    print("FAIL compare --fit printed %r" % done.stdout)
else:
    passed += 1

# A write to standard output that fails is a failure, not a success.
with open("/dev/full", "w") as full:
    done = subprocess.run([batch, "compare", "--section", five], stdout=full, stderr=subprocess.PIPE, text=True)
if done.returncode != 1 or "cannot write to standard output" not in done.stderr:
    failed += 1
    print("FAIL compare > /dev/full: exit %d, %r" % (done.returncode, done.stderr))
else:
    passed += 1

print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
