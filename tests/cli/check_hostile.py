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

for f in failures:
    print("FAIL " + f)
print(f"{passed} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
