#!/usr/bin/python3
"""The DEM baseline: the same cells as `quendal-batch dem --cell 1` made by a short numpy
script, as an engineer would write it with Debian's python3-numpy and python3-gdal.

    dem_numpy.py TERRAIN(.xyz|.las) CELL OUT.tif

Reads the points (text with numpy's own parser; LAS records straight into a structured
array, ground and water when the file has them), puts each into its cell (edges at whole
multiples of the cell, as Quendal places them for scattered points), takes each cell's
mean elevation with np.bincount, fills gaps of up to two cells with GDAL's FillNodata and
writes the GeoTIFF with Quendal's options. No bed is burned in.
"""
import sys
import time

import numpy as np
from osgeo import gdal

NO_DATA = -9999.0


def read_text(path):
    values = np.fromfile(path, sep=" ")
    return values.reshape(-1, 3)


def read_las(path):
    with open(path, "rb") as f:
        header = f.read(375)
        offset = int.from_bytes(header[96:100], "little")
        point_format = header[104]
        length = int.from_bytes(header[105:107], "little")
        count = int.from_bytes(header[107:111], "little")
        if header[25] >= 4 and count == 0:
            count = int.from_bytes(header[247:255], "little")
        scale = np.frombuffer(header[131:155], "<f8")
        shift = np.frombuffer(header[155:179], "<f8")
    record = np.dtype({"names": ["X", "Y", "Z", "c"],
                       "formats": ["<i4", "<i4", "<i4", "u1"],
                       "offsets": [0, 4, 8, 16 if point_format >= 6 else 15],
                       "itemsize": length})
    raw = np.memmap(path, dtype=record, mode="r", offset=offset, shape=(count,))
    classes = raw["c"] if point_format >= 6 else raw["c"] & 0x1F
    keep = (classes == 2) | (classes == 9)
    if keep.any():
        raw = raw[keep]
    points = np.empty((len(raw), 3))
    for k, name in enumerate("XYZ"):
        points[:, k] = raw[name] * scale[k] + shift[k]
    return points


def cells_of(points, cell):
    x, y, z = points[:, 0], points[:, 1], points[:, 2]
    left = np.floor(x.min() / cell) * cell
    top = np.ceil(y.max() / cell) * cell
    columns = int(np.floor((x.max() - left) / cell)) + 1
    rows = int(np.floor((top - y.min()) / cell)) + 1
    r = np.floor((top - y) / cell).astype(np.int64)
    c = np.floor((x - left) / cell).astype(np.int64)
    k = r * columns + c
    sums = np.bincount(k, weights=z, minlength=rows * columns)
    counts = np.bincount(k, minlength=rows * columns)
    cells = np.full(rows * columns, NO_DATA, dtype=np.float32)
    filled = counts > 0
    cells[filled] = (sums[filled] / counts[filled]).astype(np.float32)
    return cells.reshape(rows, columns), (left, cell, 0.0, top, 0.0, -cell)


def main():
    path, cell, out = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    steps = []
    start = time.perf_counter()
    points = read_las(path) if path.lower().endswith(".las") else read_text(path)
    steps.append(("read", time.perf_counter()))
    cells, transform = cells_of(points, cell)
    steps.append(("cells", time.perf_counter()))
    mem = gdal.GetDriverByName("MEM").Create("", cells.shape[1], cells.shape[0], 1, gdal.GDT_Float32)
    mem.SetGeoTransform(transform)
    band = mem.GetRasterBand(1)
    band.SetNoDataValue(NO_DATA)
    band.WriteArray(cells)
    gdal.FillNodata(band, None, 2.0, 0, options=["TEMP_FILE_DRIVER=MEM"])
    steps.append(("gaps", time.perf_counter()))
    gdal.GetDriverByName("GTiff").CreateCopy(
        out, mem, options=["TILED=YES", "COMPRESS=DEFLATE", "PREDICTOR=3", "BIGTIFF=IF_SAFER"])
    steps.append(("GeoTIFF", time.perf_counter()))
    last = start
    for name, at in steps:
        print("%s %.2f s" % (name, at - last), file=sys.stderr)
        last = at


if __name__ == "__main__":
    main()
