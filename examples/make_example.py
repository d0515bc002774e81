"""Makes the example river valley: a terrain model, its cross-sections, a measured
cross-section and a surveyed one. Deterministic: running it again writes the same files.

usage: python3 examples/make_example.py [FOLDER]   (default: the folder of this script)

The terrain is written twice: as x y z text and as a LAS point cloud (ground and water).
The cross-sections too: as bank points (valley_xs.txt) and, where Debian's python3-gdal is
installed, as lines in a GeoPackage (valley_xs.gpkg), drawn as in a GIS: in the order of a
survey's numbering, not the river's, each from whichever bank was clicked first, with their
distance down the valley in the field "chainage".
The valley is 500 m long and 200 m wide, sampled every metre (100,000 points) in
national-grid-sized coordinates with two decimals. A channel 18 m wide meanders through it;
the scan sees its water surface, which falls 4 m per kilometre downstream (towards +x).
"""
import math
import os
import random
import struct
import sys

X0, Y0 = 512000.0, 1043000.0   # south-west corner of the valley
LENGTH, WIDTH = 500, 200        # metres, one terrain point per square metre
CHANNEL = 18.0                  # channel width at the water surface
SECTIONS = range(40, 441, 50)   # cross-sections at these distances downstream


def centre_y(x):
    return 100.0 + 35.0 * math.sin(2 * math.pi * x / 260.0)


def centre_slope(x):
    return 35.0 * 2 * math.pi / 260.0 * math.cos(2 * math.pi * x / 260.0)


def water_level(x):
    return 245.0 - 0.004 * x


def terrain_z(x, y, noise):
    off = abs(y - centre_y(x)) - CHANNEL / 2
    if off <= 0:
        return water_level(x)  # the scan sees the water surface, not the bed
    # Banks rise steeply, the floodplain gently; a little roughness everywhere.
    return water_level(x) + 0.6 + 0.05 * off + 0.001 * off * off + noise


def write_las(path, points):
    """LAS 1.2, point format 0, coordinates in centimetres from the valley's corner.
    points: (x, y, z, class) with x, y, z in whole centimetres from (X0, Y0, 0)."""
    header_size, record_length = 227, 20
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    zs = [p[2] for p in points]
    header = b"LASF" + struct.pack("<HH16sBB32s32sHHHIIBHI5I", 0, 0, bytes(16), 1, 2,
                                   b"make_example.py", b"make_example.py", 1, 2026, header_size,
                                   header_size, 0, 0, record_length, len(points),
                                   len(points), 0, 0, 0, 0)
    header += struct.pack("<12d", 0.01, 0.01, 0.01, X0, Y0, 0.0,
                          X0 + max(xs) / 100, X0 + min(xs) / 100, Y0 + max(ys) / 100,
                          Y0 + min(ys) / 100, max(zs) / 100, min(zs) / 100)
    assert len(header) == header_size
    with open(path, "wb") as f:
        f.write(header)
        for x, y, z, point_class in points:
            f.write(struct.pack("<iiiHBBbBH", x, y, z, 0, 0, point_class, 0, 0, 0))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(1205)
    z = {}
    with open(os.path.join(folder, "valley_dmt.xyz"), "w") as f:
        for i in range(LENGTH):
            for j in range(WIDTH):
                z[i, j] = round(terrain_z(i, j, rng.uniform(-0.01, 0.01)), 2)
                f.write("%.2f %.2f %.2f\n" % (X0 + i, Y0 + j, z[i, j]))

    # The same points as a LiDAR point cloud: ground (class 2), and water (class 9) where
    # the scan sees the water surface.
    write_las(os.path.join(folder, "valley_dmt.las"),
              [(100 * i, 100 * j, round(100 * z[i, j]),
                9 if abs(j - centre_y(i)) <= CHANNEL / 2 else 2)
               for i in range(LENGTH) for j in range(WIDTH)])

    # Bank points at the water's edge, as a click there with the lowest-point search gives
    # them: the outermost terrain point across the channel that still sees the water
    # surface, so that the water level (the lower bank) is the scanned water surface.
    # Bank point 1 on the left (north) bank.
    with open(os.path.join(folder, "valley_xs.txt"), "w") as f:
        for x in SECTIONS:
            slope = centre_slope(x)
            norm = math.hypot(1.0, slope)
            nx, ny = -slope / norm, 1.0 / norm
            for side in (1, -1):
                reach = CHANNEL / 2 + 1.0
                while True:
                    i = round(x + side * reach * nx)
                    j = round(centre_y(x) + side * reach * ny)
                    if abs(j - centre_y(i)) <= CHANNEL / 2:
                        break
                    reach -= 0.25
                f.write("%.2f %.2f %.2f\n" % (X0 + i, Y0 + j, z[i, j]))

    # A measured cross-section: distance across and depth, a little deeper near the left bank.
    with open(os.path.join(folder, "measured_xs.txt"), "w") as f:
        for k in range(21):
            u = k / 20.0
            depth = 2.4 * u ** 0.45 * (1 - u) ** 0.8 * 1.35 if 0 < u < 1 else 0.0
            if 0 < k < 20:
                depth += rng.uniform(-0.04, 0.04)
            f.write("%.2f %.2f\n" % (1.0 * k, depth))

    # A surveyed cross-section: x y z points every metre along a line across the channel at
    # 215 m, from bank to bank; below the water the bed is deepest right of the middle.
    with open(os.path.join(folder, "surveyed_xs.txt"), "w") as f:
        x = 215
        slope = centre_slope(x)
        norm = math.hypot(1.0, slope)
        nx, ny = -slope / norm, 1.0 / norm
        for k in range(-14, 15):
            px, py = x + k * nx, centre_y(x) + k * ny
            off = abs(k) - CHANNEL / 2
            if off > 0:
                zk = terrain_z(px, py, rng.uniform(-0.01, 0.01))
            else:
                u = (k + CHANNEL / 2) / CHANNEL
                zk = water_level(px) - 3.1 * u ** 1.2 * (1 - u) ** 0.7 * 1.9 + rng.uniform(-0.03, 0.03)
            f.write("%.2f %.2f %.2f\n" % (X0 + px, Y0 + py, zk))

    write_gis_sections(folder)


def write_gis_sections(folder):
    try:
        from osgeo import gdal, ogr, osr
    except ImportError:
        print("python3-gdal is missing: valley_xs.gpkg not written")
        return
    gdal.SetConfigOption("OGR_CURRENT_DATE", "2026-12-16T00:00:00Z")  # the same bytes every time
    with open(os.path.join(folder, "valley_xs.txt")) as f:
        rows = [[float(v) for v in line.split()] for line in f]
    path = os.path.join(folder, "valley_xs.gpkg")
    if os.path.exists(path):
        os.remove(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(32633)
    data = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    layer = data.CreateLayer("cross_sections", srs, ogr.wkbLineString25D)
    layer.CreateField(ogr.FieldDefn("chainage", ogr.OFTReal))
    for k in (4, 7, 0, 2, 8, 5, 1, 6, 3):
        first, second = rows[2 * k], rows[2 * k + 1]
        if k in (1, 4, 6):
            first, second = second, first
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetField("chainage", float(SECTIONS[k]))
        line = ogr.Geometry(ogr.wkbLineString25D)
        line.AddPoint(*first)
        line.AddPoint(*second)
        feature.SetGeometry(line)
        layer.CreateFeature(feature)
    data = None


if __name__ == "__main__":
    main()
