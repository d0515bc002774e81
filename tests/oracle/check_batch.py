"""Runs `quendal-batch run` on random reaches for all three site types and checks the site
and the cross-section table against the independent computation in reference.py.

usage: check_batch.py QUENDAL_BATCH WORK_DIR [REACHES]
Prints "N passed, N failed" at the end; exits 1 when anything differs.
"""
import math
import os
import random
import subprocess
import sys

import reference

TOLERANCE = 1e-7


def random_reach(rng, offset):
    """Cross-sections across a wandering channel; levels mostly fall downstream."""
    n_xs = rng.randint(2, 7)
    x, y = offset
    heading = rng.uniform(0, 2 * math.pi)
    level = rng.uniform(200, 300)
    points = []
    for _ in range(n_xs):
        half = rng.uniform(3, 25)
        normal = heading + math.pi / 2 + rng.uniform(-0.4, 0.4)
        z1 = level + rng.uniform(0, 1.5)
        z2 = level + rng.uniform(0, 1.5)
        if rng.random() < 0.5:
            z1, z2 = z2, z1
        points.append([x + half * math.cos(normal), y + half * math.sin(normal), z1])
        points.append([x - half * math.cos(normal), y - half * math.sin(normal), z2])
        step = rng.uniform(20, 120)
        heading += rng.uniform(-0.6, 0.6)
        x += step * math.cos(heading)
        y += step * math.sin(heading)
        level -= rng.uniform(-0.05, 0.4)  # now and then a level rises
    return points


def write_points(path, points):
    with open(path, "w") as f:
        for p in points:
            f.write("%.17g %.17g %.17g\n" % tuple(p))


def read_rows(path):
    with open(path) as f:
        return [[float(v) for v in line.split()] for line in f if line.strip()]


def close(a, b):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return abs(a - b) <= TOLERANCE * max(abs(a), abs(b), 1.0)


def first_difference(got, want):
    if len(got) != len(want):
        return "%d rows, expected %d" % (len(got), len(want))
    for i, (g, w) in enumerate(zip(got, want)):
        for j, (a, b) in enumerate(zip(g, w)):
            if not close(a, b):
                return "row %d column %d: %r, expected %r" % (i, j, a, b)
    return None


def main():
    batch, work = sys.argv[1], sys.argv[2]
    reaches = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    os.makedirs(work, exist_ok=True)
    rng = random.Random(20261215)
    passed = failed = 0
    for case in range(reaches):
        offset = (0.0, 0.0) if case % 2 == 0 else (-742310.5, -1043120.25)
        points = random_reach(rng, offset)
        Q = rng.uniform(2, 300)
        n = rng.uniform(0.02, 0.07)
        m = rng.randint(2, 31)
        b = rng.randint(0, 25)
        step = rng.choice([0.01, 0.005, 0.02, 0.05])
        eq = [1.0654 + rng.uniform(-0.2, 0.2), -0.08152 + rng.uniform(-0.05, 0.05),
              0.11097 + rng.uniform(-0.05, 0.05), 1.47 + rng.uniform(-0.3, 0.5)]
        xs_file = os.path.join(work, "xs%d.txt" % case)
        write_points(xs_file, points)
        bend = "map" if case % 4 < 2 else "river"
        for site_type in (1, 2, 3):
            out = os.path.join(work, "site%d_%d.xyz" % (case, site_type))
            table_out = os.path.join(work, "table%d_%d.txt" % (case, site_type))
            cmd = [batch, "run", "--xs", xs_file, "--q", repr(Q), "--n", repr(n), "--out", out,
                   "--site-type", str(site_type), "--points-in-xs", str(m),
                   "--points-between-xs", str(b), "--depth-step", repr(step),
                   "--params=" + ",".join(repr(v) for v in eq), "--format", "xyz",
                   "--table-out", table_out, "--bend-term", bend, "--allow-implausible"]
            done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            name = "reach %d, site type %d, %s bend term" % (case, site_type, bend)
            table = reference.xs_table(points)
            # A reach whose levels never fall carries no flow, and a site with a value that is
            # not a finite number is never written: both are refused.
            refusal = None
            dry = reference.sections_without_depth(points, Q, n, m, step, eq, bend)
            if not any(row[9] > 0 for row in table):
                refusal = "Are the cross-sections listed from upstream to downstream?"
            elif dry:
                refusal = "Cross-section %d: every modelled depth is 0" % dry[0]
            else:
                site, table = reference.run(points, Q, n, site_type, m, b, step, eq, bend)
                if not all(math.isfinite(v) for row in site for v in row):
                    refusal = "values that are not finite numbers"
            if refusal:
                if done.returncode == 1 and refusal in done.stderr:
                    passed += 1
                else:
                    print("FAIL %s: exit %d, expected a refusal: %s" % (name, done.returncode, done.stderr.strip()))
                    failed += 1
                continue
            if done.returncode != 0:
                print("FAIL %s: exit %d: %s" % (name, done.returncode, done.stderr.strip()))
                failed += 1
                continue
            problem = first_difference(read_rows(out), site)
            problem = problem or first_difference(read_rows(table_out), table)
            if problem:
                print("FAIL %s: %s" % (name, problem))
                failed += 1
            else:
                passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
