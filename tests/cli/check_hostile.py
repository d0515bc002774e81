"""Tiny inputs that ask for endless work or hold values no output can carry: each is refused
in our words (exit 1, one line naming what is wrong) within seconds, or handled soundly.

usage: check_hostile.py QUENDAL_BATCH WORK_DIR
"""
import json
import os
import re
import struct
import subprocess
import sys

batch, work = sys.argv[1], sys.argv[2]
os.makedirs(work, exist_ok=True)
failures = []
passed = 0


def write(name, data):
    path = os.path.join(work, name)
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)
    return path


def las(points, scale=(0.01, 0.01, 0.01), vlrs=b"", vlr_count=None, raw=False):
    """A LAS 1.2 file of point format 0: points are (x, y, z, class), or the records' own
    integers with raw."""
    offset = 227 + len(vlrs)
    xs = [p[0] for p in points] or [0]
    ys = [p[1] for p in points] or [0]
    zs = [p[2] for p in points] or [0]
    header = bytearray(227)
    header[0:4] = b"LASF"
    header[24], header[25] = 1, 2
    struct.pack_into("<HIIBHI", header, 94, 227, offset, len(vlrs) // 54 if vlr_count is None else vlr_count,
                     0, 20, len(points))
    struct.pack_into("<3d3d6d", header, 131, *scale, 0, 0, 0, max(xs), min(xs), max(ys), min(ys), max(zs), min(zs))
    step = (1, 1, 1) if raw else scale
    records = b"".join(struct.pack("<3iHBBbBH", round(x / step[0]), round(y / step[1]), round(z / step[2]),
                                   0, 0, c, 0, 0, 0) for x, y, z, c in points)
    return bytes(header) + vlrs + records


def wkt_record(text):
    data = text.encode() + b"\0"
    return struct.pack("<H16sHH32s", 0, b"LASF_Projection", 2112, len(data), b"") + data


xs = write("xs.txt", "10 30 101\n12 10 100.5\n60 30 100.6\n63 10 100.2\n")
valley = [(x, y, 96 + abs(y - 20) * 0.5, 2) for x in range(0, 80, 2) for y in range(0, 42, 2)]
RUN = ["--xs", xs, "--q", "5", "--n", "0.03"]


def check(name, args, status, expect, timeout=20):
    global passed
    try:
        done = subprocess.run([batch] + args, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        failures.append(f"{name}: still running after {timeout} s")
        return None
    problems = []
    if done.returncode != status:
        problems.append(f"exit {done.returncode}, expected {status}")
    text = done.stderr if status else done.stdout
    for e in expect:
        if e not in text:
            problems.append(f"lacks {e!r}")
    # one line says why; only the lines of the steps dem finished ("load 0.1 s") come before it
    lines = done.stderr.split("\n")[:-1]
    if status and (not done.stderr.endswith("\n") or
                   not all(re.fullmatch(r"(load|search|cells|gaps|bed|GeoTIFF) \d+\.\d s", l) for l in lines[:-1])):
        problems.append("stderr is not one line after the steps")
    if problems:
        failures.append(f"{name}: {'; '.join(problems)}: {done.stdout[-500:]!r} {done.stderr!r}")
    else:
        passed += 1
    return done


out = os.path.join(work, "dem.tif")
far = write("far.xyz", "0 0 1\n15000 15000 2\n")  # 38 bytes
check("two points 15 km apart at 1 m", ["dem", "--dmt", far, *RUN, "--cell", "1", "--out", out], 1,
      ["more than 100 cells a point"], timeout=5)
check("a cell of 5e-324", ["dem", "--dmt", far, *RUN, "--cell", "5e-324", "--out", out], 1,
      ["Cell size: cells of 4.94", "countless x countless cells"])
huge = write("huge.xyz", "-1.7e308 -1.7e308 1\n1.7e308 1.7e308 2\n")
check("an extent of the largest doubles", ["dem", "--dmt", huge, *RUN, "--cell", "1", "--out", out], 1,
      ["countless x countless cells"])
lone = write("lone.xyz", "1e15 1e15 1\n")
check("one point far out, a tiny cell", ["dem", "--dmt", lone, *RUN, "--cell", "0.001", "--out", out], 1,
      ["too small for coordinates"])

far_las = write("far.las", las([(0, 0, 1, 2), (100000, 100000, 2, 2)]))
check("a LAS header's extent of 100 km at 1 m", ["dem", "--dmt", far_las, *RUN, "--cell", "1", "--out", out], 1,
      ["--cell: cells of 1 m over this terrain make 100001 x", "at most 250 million"], timeout=5)
many_vlrs = write("vlrs.las", las(valley, vlr_count=4294967295))
check("4294967295 variable-length records", ["info", "--dmt", many_vlrs], 1,
      ["4294967295 variable-length records"], timeout=5)
overflow = write("scale.las", las([(1, 1, 1, 2), (2, 2, 2_000_000_000, 2)], scale=(0.01, 0.01, 1e300), raw=True))
check("a z scale of 1e300", ["info", "--dmt", overflow], 1, ["point 2 has z = infinity"])
infinite = write("inf.xyz", "1 2 3\n1e400 2 3\n")
check("a coordinate of 1e400", ["info", "--dmt", infinite], 1, ["line 2 has x = infinity"])

junk_crs = write("junk_crs.las", las(valley, vlrs=wkt_record("not a coordinate system")))
check("a junk WKT record, no --crs", ["dem", "--dmt", junk_crs, *RUN, "--cell", "1", "--out", out], 1,
      ["coordinate system (\"not a coordinate system\") is not one Quendal can read"])
check("a junk WKT record replaced by --crs",
      ["dem", "--dmt", junk_crs, *RUN, "--cell", "1", "--crs", "32633", "--out", out], 0,
      ["cannot be read; \"32633\" as given is used instead", "DEM written"])

big_z = write("big_z.xyz", "".join(f"{x} {y} {1e39 if (x, y) == (40, 20) else z}\n" for x, y, z, _ in valley))
check("an elevation of 1e39", ["dem", "--dmt", big_z, *RUN, "--cell", "1", "--out", out], 1,
      ["has the elevation 1e+39, which a Float32 DEM cannot hold"])

for command in (["info", "--dmt", far, "--xs", xs], ["dem", "--dmt", far, *RUN, "--cell", "1", "--out", out]):
    check(f"{command[0]} --corridor 1e308", [*command, "--corridor", "1e308"], 1,
          ["The corridor of 1e+308 m around the cross-sections reaches past the largest coordinates"])

one_xs = write("one_xs.txt", "10 30 101\n12 10 100.5\n")
check("info --corridor around one cross-section", ["info", "--dmt", far, "--xs", one_xs, "--corridor", "5"], 1,
      ["--corridor needs two or more cross-sections"])

# Real elevations of -9999 (a polder, a test value): the NoData value must be another one.
low = write("low.xyz", "".join(f"{x} {y} {z - 10099}\n" for x, y, z, _ in valley))
low_xs = write("low_xs.txt", "10 30 -9998\n12 10 -9998.5\n60 30 -9998.4\n63 10 -9998.8\n")
done = check("elevations of -9999", ["dem", "--dmt", low, "--xs", low_xs, "--q", "5", "--n", "0.03", "--cell", "1",
                                     "--out", out], 0, ["-9999 is an elevation here"])
if done and done.returncode == 0 and os.path.exists("/usr/bin/gdalinfo"):
    info = json.loads(subprocess.run(["gdalinfo", "-json", "-stats", out], capture_output=True, text=True).stdout)
    band = info["bands"][0]
    if band.get("noDataValue") == -9999 or not band.get("minimum", 0) <= -9999:
        failures.append(f"elevations of -9999: the DEM's band is {band!r}")
    else:
        passed += 1

# No output may replace a file the command reads, nor another output, by any spelling or
# link: each is refused before any work and every input stays as it was.
keep = os.path.join(work, "keep")
os.makedirs(os.path.join(keep, "tiles"), exist_ok=True)
tile_text = "".join(f"{x} {y} {z}\n" for x, y, z, _ in valley)
inputs = {name: write(os.path.join("keep", name), text) for name, text in [
    ("a.xyz", tile_text), ("b.xyz", tile_text), ("tiles/t1.xyz", tile_text), ("tiles/t2.xyz", tile_text),
    ("xs.txt", open(xs).read()), ("list.txt", "a.xyz\nb.xyz\n"), ("centre.txt", "not read before the check\n"),
    ("P.quendal", "# Quendal project\nversion = 1\n[terrain]\nfile = a.xyz\nfile = b.xyz\n[cross_sections]\n" +
     open(xs).read() + "[run]\nq = 5\nn = 0.03\n[dem]\ncell = 1\n")]}
K = lambda name: os.path.join(keep, name)
dangling = os.path.join(keep, "table_link.txt")
if not os.path.lexists(dangling):
    os.symlink("site_by_link.txt", dangling)
KRUN = ["--xs", K("xs.txt"), "--q", "5", "--n", "0.03"]
for name, args, expect in [
    ("project --out its --dmt", ["project", "--dmt", K("a.xyz"), *KRUN, "--out", K("a.xyz")], "which --dmt reads"),
    ("project --out its --xs", ["project", "--dmt", K("a.xyz"), *KRUN, "--out", K("tiles/../xs.txt")],
     "which --xs reads"),
    ("project --out a tile of its project", ["project", "--project", K("P.quendal"), "--out", K("b.xyz")],
     "which --project reads"),
    ("run --out its --project", ["run", "--project", K("P.quendal"), "--out", K("P.quendal")],
     "which --project reads"),
    ("run --report its --project", ["run", "--project", K("P.quendal"), "--out", os.path.join(work, "s.txt"),
                                    "--report", K("./P.quendal")], "which --project reads"),
    ("run --table-out its --centreline", ["run", *KRUN, "--centreline", K("centre.txt"), "--out", os.path.join(work, "s.txt"),
                                     "--table-out", K("centre.txt")], "which --centreline reads"),
    ("dem --out its --project", ["dem", "--project", K("P.quendal"), "--out", K("P.quendal")], "which --project reads"),
    ("dem --points-out a tile of its project", ["dem", "--project", K("P.quendal"), "--out", os.path.join(work, "o.tif"),
                                                "--points-out", K("b.xyz")], "which --project reads"),
    ("dem --points-out a tile of a list", ["dem", "--dmt", K("list.txt"), *KRUN, "--cell", "1",
                                           "--out", os.path.join(work, "o.tif"), "--points-out", K("b.xyz")],
     "which --dmt reads"),
    ("dem --points-out a tile of a folder", ["dem", "--dmt", K("tiles"), *KRUN, "--cell", "1",
                                             "--out", os.path.join(work, "o.tif"), "--points-out", K("tiles/t2.xyz")],
     "which --dmt reads"),
    ("elevations --out a tile of a folder", ["elevations", "--dmt", K("tiles"), "--points", K("xs.txt"),
                                             "--radius", "3", "--out", K("tiles/./t1.xyz")], "which --dmt reads"),
    ("a dangling link as --table-out to --out", ["run", *KRUN, "--out", K("site_by_link.txt"), "--table-out", dangling],
     "are one file"),
]:
    before = {path: open(path).read() for path in inputs.values()}
    check(name, args, 1, [expect])
    changed = [path for path, text in before.items() if open(path).read() != text]
    if changed or os.path.exists(K("site_by_link.txt")):
        failures.append(f"{name}: {changed or 'the link target'} written")


# Inputs that once ran on in silence, in GDAL's words or without end: each refused in our words
# (exit 1) or run with a word on what was passed over or noted (exit 0, the words on `where`).
line_json = lambda name, lines, field="km": write(name, json.dumps({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {field: v}, "geometry": {"type": "LineString", "coordinates": c}}
    for v, c in lines]}).replace('"NaN"', "NaN"))
xs_lines = [(1.5, [[10, 30, 101], [12, 10, 100.5]]), ("NaN", [[60, 30, 100.6], [63, 10, 100.2]])]
nan_order = line_json("nan_order.geojson", xs_lines)
reversed_lines = line_json("reversed.geojson", [(k, [[10 * k, 10, 101 - k / 10], [10 * k, 30, 101 - k / 10]])
                                                for k in range(30)])
tiles = os.path.join(work, "odd_tiles")
os.makedirs(tiles, exist_ok=True)
write(os.path.join("odd_tiles", "t.xyz"), tile_text)
for name, make in [("gone.xyz", lambda p: os.symlink("nowhere.xyz", p)), ("loop", lambda p: os.symlink(".", p)),
                   ("pipe.xyz", os.mkfifo)]:
    if not os.path.lexists(os.path.join(tiles, name)):
        make(os.path.join(tiles, name))
self_list = write("self_list.txt", "self_list.txt\n")
write("tile.xyz", tile_text)
repeated_list = write("repeated_list.txt", "tile.xyz\n" * 40000)
big_coordinate = write("big_coordinate.xyz", "1 2 3\n1 2e303 3\n")
later = write("later.quendal", "# Quendal project\nversion = 999\nhologram = yes\n[cross_sections]\n" + open(xs).read() +
              "[run]\nq = 5\nn = 0.03\n")
overlap_las = write("overlap.las", las([(x, y, z, 12) for x, y, z, _ in valley]))  # class 12: overlap in LAS 1.2
claimed = bytearray(las([(1, 1, 1, 2)]))
claimed[104] |= 0x80  # compressed, 100 million points in 20 bytes
struct.pack_into("<I", claimed, 107, 100_000_000)
claimed_laz = write("claimed.laz", bytes(claimed))
every_class = ",".join(str(c) for c in range(256))
# 20,000 cross-sections swinging from bank to bank within 80 m: every edge of the outline
# spans the reach.
zigzag = write("zigzag.txt", "".join(f"{0.004 * k + k % 7 / 3:.4f} {(40 if k % 2 else -40) + k % 7 / 3:.4f} 100\n"
                                     f"{0.004 * k - k % 7 / 3:.4f} {(-40 if k % 2 else 40) - k % 7 / 3:.4f} 100\n"
                                     for k in range(20000)))
three = write("three.xyz", "0 0 1\n10 10 2\n50 5 3\n")
png_project = write("picture.quendal", b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR" + bytes(range(256)) * 4)
elf_project = write("program.quendal", b"\x7fELF\x02\x01\x01\0" + bytes(range(256)) * 4)
cases = [
    ("--gpkg a Shapefile", ["run", *RUN, "--out", os.path.join(work, "s.txt"), "--gpkg", os.path.join(work, "r.shp")],
     1, ["is not a GeoPackage; end its name in .gpkg"]),
    ("--gpkg a GeoJSON", ["run", *RUN, "--out", os.path.join(work, "s.txt"), "--gpkg", os.path.join(work, "r.geojson")],
     1, ["is not a GeoPackage; end its name in .gpkg"]),
    ("a project of a later version", ["run", "--project", later, "--out", os.path.join(work, "s.txt")], 0,
     ["stderr~written by a later version", "stderr~hologram\" is not one this version knows"]),
    ("an order value NaN", ["run", "--xs", nan_order, "--order-field", "km", "--q", "5", "--n", "0.03",
                            "--out", os.path.join(work, "s.txt")], 1,
     ["Feature 2 (fid 1) of the layer", "has nan in the order field \"km\""]),
    ("a folder of a dangling link, a loop and a FIFO", ["info", "--dmt", tiles], 0,
     ["passed over as a link to a folder: \"loop\"", "passed over as a link to nothing: \"gone.xyz\"",
      "passed over as not a regular file: \"pipe.xyz\""]),
    ("info of a coordinate of 2e303", ["info", "--dmt", big_coordinate], 0, ["y from 2.00 to 2" + "0" * 10, ".00\nelev"]),
    ("a list naming itself", ["info", "--dmt", self_list], 1, ["line 1 names", "the list itself"]),
    ("reversed sections in one log line", ["run", "--xs", reversed_lines, "--q", "5", "--n", "0.03", "--out",
                                           os.path.join(work, "s.txt")], 0,
     ["Cross-sections 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 20 more (30 in all) reversed"]),
    ("LAS points all flagged overlap", ["info", "--dmt", overlap_las], 1, ["flagged withheld or overlap", "--keep-flagged",
                                                                           "Keep withheld and overlap points"]),
    ("every class chosen", ["info", "--dmt", overlap_las, "--classes", every_class, "--keep-flagged"], 0,
     ["of classes every class, 0 to 255"]),
    ("a list naming one tile 40,000 times", ["info", "--dmt", repeated_list], 0,
     ["names 39999 files again (the first at line 2); each file is read once", "840 points"]),
    ("a binary project, its first line text-like", ["run", "--project", png_project, "--out", os.path.join(work, "s.txt")],
     1, ["line 1: \"\\x89PNG\" is not a \"key = value\" line; the file does not look like a Quendal project"]),
    ("a binary project", ["run", "--project", elf_project, "--out", os.path.join(work, "s.txt")], 1,
     ["line 1: it holds bytes that are not text (\"\\x7FELF\\x02\\x01\\x01\\x00\\x00\\x01\\x02",
      "...\"); the file does not look like a Quendal project"]),
    ("a corridor around 20,000 zigzag sections", ["info", "--dmt", three, "--xs", zigzag, "--corridor", "5"], 0,
     ["corridor of 5 m: kept 3 of 3 points read"]),
    ("a corridor around 20,000 zigzag sections crossing at every cell",
     ["info", "--dmt", three, "--xs", zigzag, "--corridor", "0.1"], 1,
     ["The outline of the 20000 cross-sections crosses itself too often to cut a corridor from"]),
    ("a LAZ claiming 100 million points", ["info", "--dmt", claimed_laz], 1,
     ["declares 100000000 points, but its compressed point data of 20 bytes cannot hold so many"]),
]
if os.path.exists("/usr/bin/ogr2ogr"):
    # A GeoPackage's REAL column holding text, and a line layer that is a view calling itself.
    import sqlite3
    gpkg = os.path.join(work, "odd.gpkg")
    if os.path.exists(gpkg):
        os.remove(gpkg)
    subprocess.run(["ogr2ogr", "-f", "GPKG", gpkg, line_json("plain.geojson", [(1.5, c) for _, c in xs_lines]),
                    "-nln", "lines"], check=True)
    db = sqlite3.connect(gpkg)
    for (trigger,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'trigger'").fetchall():
        db.execute(f'DROP TRIGGER "{trigger}"')
    db.execute("UPDATE lines SET km = 'upstream' WHERE fid = 2")
    srs = db.execute("SELECT srs_id FROM gpkg_geometry_columns").fetchone()[0]
    db.commit()
    db.close()
    endless = os.path.join(work, "endless.gpkg")
    subprocess.run(["cp", gpkg, endless], check=True)
    db = sqlite3.connect(endless)
    db.execute("CREATE VIEW endless AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
               "SELECT r.n AS fid, lines.geom AS geom FROM r, lines WHERE lines.fid = 1")
    db.execute("INSERT INTO gpkg_contents (table_name, data_type, identifier, srs_id) VALUES "
               "('endless', 'features', 'endless', ?)", (srs,))
    db.execute("INSERT INTO gpkg_geometry_columns VALUES ('endless', 'geom', 'LINESTRING', ?, 1, 0)", (srs,))
    db.commit()
    db.close()
    cases += [
        ("text in a REAL order column", ["run", "--xs", gpkg, "--order-field", "km", "--q", "5", "--n", "0.03",
                                         "--out", os.path.join(work, "s.txt")], 1,
         ["Feature 2 (fid 2) of the layer \"lines\"", "has \"upstream\" in the order field \"km\""]),
        ("a line layer that is a recursive view", ["run", "--xs", endless, "--layer", "endless", "--q", "5", "--n",
                                                   "0.03", "--out", os.path.join(work, "s.txt")], 1,
         ["its layer \"endless\" is a view that calls itself"]),
    ]
for name, args, status, expect in cases:
    on_stderr = [e[len("stderr~"):] for e in expect if e.startswith("stderr~")]
    done = check(name, args, status, [e for e in expect if not e.startswith("stderr~")])
    if done and any(e not in done.stderr for e in on_stderr):
        failures.append(f"{name}: stderr lacks one of {on_stderr!r}: {done.stderr!r}")
    if done and re.search(r"[\x00-\x08\x0b-\x1f\x7f]", done.stdout + done.stderr):
        failures.append(f"{name}: control bytes reach the terminal: {done.stderr!r}")
    if done and status and "ERROR" in done.stderr:
        failures.append(f"{name}: GDAL's own words on stderr: {done.stderr!r}")

for f in failures:
    print("FAIL " + f)
print(f"{passed} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
