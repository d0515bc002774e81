"""Every command that README.md and examples/README.md show in a `sh` block, run as written.

Each command must have an entry below saying how it runs here (where, with which environment
added, what it must print or leave behind); a command the READMEs show without an entry
fails, so a new README command cannot go untested. The environment only adds what the
scripts document for checks: QUENDAL_CLOSE_WHEN_SHOWN (the started window closes itself once
shown), QUENDAL_DOCS_DIR (pictures go to a temporary folder, not docs/) and
QUENDAL_BENCH_POINTS (a small terrain for the benchmarks).

usage: check_readme.py SOURCE_DIR WORK_DIR [NAME ...]   (NAME: only the entries so named)
"""

import glob
import os
import re
import shutil
import subprocess
import sys

SOURCE, WORK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
ONLY = set(sys.argv[3:])


def readme_commands(path):
    """The commands of a README's sh blocks (continuation lines joined, comments dropped),
    then those its text shows inline: `bash ...`, `cmake ...`, a program with options."""
    text = open(path, encoding="utf-8").read()
    commands = []
    for block in re.findall(r"```sh\n(.*?)```", text, re.S):
        for command in block.replace("\\\n", " ").splitlines():
            command = re.sub(r"\s+#.*$", "", command).strip()
            if command:
                commands.append(" ".join(command.split()))
    prose = re.sub(r"```.*?```", "", text, flags=re.S)
    for span in re.findall(r"`([^`\n]+)`", prose):
        if re.match(r"(bash |cmake |apt |gdalinfo |build/quendal\S* \S|quendal-batch \w+ --)", span):
            if span not in commands:
                commands.append(span)
    return commands


def no_display():
    return {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


def installed_quendal_runs():
    run = subprocess.run(["/usr/bin/quendal-batch", "info", "--dmt",
                          "/usr/share/quendal/examples/valley_dmt.xyz"], capture_output=True, text=True)
    assert run.returncode == 0 and "100000" in run.stdout, run.stdout + run.stderr
    subprocess.run(["dpkg", "-r", "quendal"], capture_output=True, check=True)  # leave the machine as it was


def exists(*paths):
    def check():
        for p in paths:
            assert os.path.getsize(p) > 0, f"{p} is missing or empty"
    return check


PICTURES = os.path.join(WORK, "pictures")
PREFIX = os.path.join(WORK, "prefix")
EXAMPLES_WORK = os.path.join(WORK, "walkthrough")

# command as the README writes it -> how it runs: name, folder, environment, what the output
# must hold, a check afterwards, or why it is not run here.
ENTRIES = {
    "bash scripts/start.sh": dict(
        name="start", no_display=True, env=dict(QUENDAL_CLOSE_WHEN_SHOWN="1", QUENDAL_ECHO_LOG="1"),
        prints=["DMT has been imported", "XS points has been imported", "the main window is shown"]),
    "bash scripts/test.sh": dict(skip="it is the command that runs this check"),
    "bash scripts/screenshot.sh": dict(
        name="screenshot", env=dict(QUENDAL_DOCS_DIR=PICTURES),
        after=exists(f"{PICTURES}/main-window.png", f"{PICTURES}/show-dmt.png",
                     f"{PICTURES}/xs-profile.png")),
    "bash scripts/dem_picture.sh": dict(
        name="dem_picture", env=dict(QUENDAL_DOCS_DIR=PICTURES), after=exists(f"{PICTURES}/dem-hillshade.png")),
    # The figures the README quotes, as the script prints them.
    "bash scripts/dem_figures.sh": dict(
        name="dem_figures", prints=[
            "channel, cells of 0.5 m: cross-sections 2-8 carry 0.99 to 1.01 Q", "fill lines 1.00 to 1.01 Q (",
            "channel, cells of 1 m: cross-sections 2-8 carry 1.02 to 1.03 Q", "fill lines 0.99 to 1.00 Q (",
            "channel, cells of 2 m: cross-sections 2-8 carry 0.97 to 1.00 Q", "fill lines 0.98 to 1.02 Q (",
            "0 of 160 warned; dry cut 106 m3 of a channel holding 9566 m3",
            "0 of 160 warned; dry cut 102 m3 of a channel holding 9743 m3",
            "0 of 160 warned; dry cut 92 m3 of a channel holding 9652 m3",
            "sections, cells of 0.5 m: cross-sections 2-8 carry 1.02 to 1.03 Q", "fill lines 1.00 to 1.06 Q",
            "27 of 160 warned; dry cut 156 m3",
            "sections, cells of 1 m: cross-sections 2-8 carry 1.01 to 1.02 Q", "fill lines 0.99 to 1.05 Q",
            "10 of 160 warned; dry cut 140 m3 of a channel holding 9677 m3",
            "sections, cells of 2 m: cross-sections 2-8 carry 0.97 to 0.99 Q", "fill lines 0.94 to 1.02 Q",
            "4 of 160 warned; dry cut 170 m3"]),
    "bash scripts/bench.sh": dict(
        name="bench", env=dict(QUENDAL_BENCH_POINTS="200000", BENCHMARK_MIN_TIME="0.01"),
        prints=["times faster", "Peak memory of a session"]),
    "bash scripts/build.sh && (cd build && cpack -G DEB)": dict(
        name="package", after=lambda: exists(glob.glob(f"{SOURCE}/build/quendal_*_amd64.deb")[0])()),
    "apt install ./build/quendal_*.deb": dict(
        name="package", root=True, after=installed_quendal_runs),
    "cmake --install build --prefix DIR": dict(
        name="install", replace=("DIR", PREFIX),
        after=exists(f"{PREFIX}/bin/quendal", f"{PREFIX}/bin/quendal-batch",
                     f"{PREFIX}/share/quendal/examples/valley_dmt.las",
                     f"{PREFIX}/share/quendal/examples/valley_xs.gpkg")),
    "gdalinfo FILE.tif": dict(skip="a pattern; the walk-through runs it on its DEM"),
    "build/quendal [FILE] [--dmt FILE] [--xs FILE] [--q Q] [--n N]": dict(
        skip="a synopsis; tests/gui/check_start.py starts the program in each form"),
    "quendal-batch info --dmt terrain_5M.xyz": dict(skip="bash scripts/bench.sh runs it"),
    "bash scripts/bench_big.sh": dict(
        name="bench_big", env=dict(QUENDAL_BIG_POINTS="300000"), prints=["times the", "point matrix"]),
    # The walk-through, from a folder holding the build and the examples, in its order.
    "mkdir -p out": dict(name="walkthrough", cwd=EXAMPLES_WORK),
    "build/quendal-batch run --xs examples/valley_xs.txt --q 40 --n 0.035 --out out/site.xyz --format xyz "
    "--table-out out/table.txt": dict(
        name="walkthrough", cwd=EXAMPLES_WORK, prints=["The site was build"],
        after=lambda: check_lines(f"{EXAMPLES_WORK}/out/site.xyz", 3549)),
    "awk '{print $1, $2}' examples/valley_xs.txt > out/clicks.txt": dict(name="walkthrough", cwd=EXAMPLES_WORK),
    "build/quendal-batch elevations --dmt examples/valley_dmt.xyz --points out/clicks.txt --radius 2 "
    "--out out/xs.txt": dict(name="walkthrough", cwd=EXAMPLES_WORK,
                             after=lambda: check_lines(f"{EXAMPLES_WORK}/out/xs.txt", 18)),
    "build/quendal-batch compare --section examples/measured_xs.txt": dict(
        name="walkthrough", cwd=EXAMPLES_WORK, prints=["Error = 0.546117"]),
    "build/quendal-batch compare --section examples/measured_xs.txt --fit": dict(
        name="walkthrough", cwd=EXAMPLES_WORK,
        prints=["Parameters = 1.296355,-0.081520,0.110970,1.380777", "Error = 0.007495"]),
    "build/quendal-batch compare --survey --water-level 244.14 --section examples/surveyed_xs.txt --fit": dict(
        name="walkthrough", cwd=EXAMPLES_WORK,
        prints=["Parameters = 0.841447,-0.081520,0.110970,2.016372", "Error = 0.004628"]),
    "build/quendal-batch run --xs examples/valley_xs.txt --q 40 --n 0.035 --params "
    "0.841447,-0.081520,0.110970,2.016372 --out out/site-fitted.xyz --format xyz": dict(
        name="walkthrough", cwd=EXAMPLES_WORK, after=exists(f"{EXAMPLES_WORK}/out/site-fitted.xyz")),
    "build/quendal-batch dem --dmt examples/valley_dmt.las --xs examples/valley_xs.txt --q 40 --n 0.035 "
    "--cell 1 --crs 32633 --out out/valley_dem.tif --points-out out/merged.xyz": dict(
        name="walkthrough", cwd=EXAMPLES_WORK, prints=["LAS: 100000 of 100000 points, of classes 2, 9"],
        after=exists(f"{EXAMPLES_WORK}/out/merged.xyz")),
    "gdalinfo out/valley_dem.tif": dict(
        name="walkthrough", cwd=EXAMPLES_WORK, prints=["Size is 500, 200", "Float32", "UTM zone 33N"]),
    "build/quendal-batch run --xs examples/valley_xs.txt --q 40 --n 0.035 --out out/site.txt --report "
    "out/report.csv": dict(
        name="walkthrough", cwd=EXAMPLES_WORK, prints=["Hydraulic report written to out/report.csv"],
        after=lambda: check_lines(f"{EXAMPLES_WORK}/out/report.csv", 1 + 9 + 8 * 20)),
    "build/quendal-batch run --xs examples/valley_xs.gpkg --order-field chainage --q 40 --n 0.035 --out "
    "out/site-gis.xyz --format xyz": dict(
        name="walkthrough", cwd=EXAMPLES_WORK,
        prints=['Cross-sections in the order of the field "chainage"', "Cross-sections 2, 5, 7 reversed"]),
    "cmp out/site.xyz out/site-gis.xyz": dict(name="walkthrough", cwd=EXAMPLES_WORK),
    "build/quendal-batch dem --dmt examples/valley_dmt.las --xs examples/valley_xs.gpkg --order-field chainage "
    "--q 40 --n 0.035 --cell 1 --out out/valley_dem_gis.tif --gpkg out/valley_results.gpkg": dict(
        name="walkthrough", cwd=EXAMPLES_WORK,
        prints=["DEM: coordinate system from the cross-sections' file", "Results written to out/valley_results.gpkg"]),
    "ogrinfo -so out/valley_results.gpkg": dict(
        name="walkthrough", cwd=EXAMPLES_WORK,
        prints=["cross_sections (3D Line String)", "channel (Polygon)", "bed_points (3D Point)",
                "thalweg (3D Line String)"]),
    "mkdir -p out/tiles": dict(name="walkthrough", cwd=EXAMPLES_WORK),
    "awk '$1 < 512250' examples/valley_dmt.xyz > out/tiles/west.xyz": dict(name="walkthrough", cwd=EXAMPLES_WORK),
    "awk '$1 >= 512250' examples/valley_dmt.xyz > out/tiles/east.xyz": dict(name="walkthrough", cwd=EXAMPLES_WORK),
    "build/quendal-batch info --dmt out/tiles --xs examples/valley_xs.txt --corridor 20": dict(
        name="walkthrough", cwd=EXAMPLES_WORK,
        prints=["2 terrain files; corridor of 20 m: kept 26,666 of 100,000 points read", "26666 points"]),
    "build/quendal-batch dem --dmt out/tiles --xs examples/valley_xs.txt --corridor 20 --q 40 --n 0.035 --cell 1 "
    "--out out/valley_dem_corridor.tif": dict(
        name="walkthrough", cwd=EXAMPLES_WORK, prints=["DEM: 446 x 125 cells of 1 m", "DEM written to"]),
    "bash scripts/bench_laz.sh": dict(
        name="bench_laz", env=dict(QUENDAL_LAZ_ROUNDS="20", QUENDAL_LAZ_TURNS="1", QUENDAL_TILE_POINTS="20000"),
        prints=["simple.laz: ours", "1_4_w_evlr.laz: ours", "the same points as laz-perf's",
                "times the kept points' matrix", "private memory at its peak", "the same cells either way",
                "2 cores: straight into the cells"]),
    "bash scripts/qgis_picture.sh": dict(
        name="qgis_picture", env=dict(QUENDAL_DOCS_DIR=PICTURES), after=exists(f"{PICTURES}/qgis-results.png"))
    if os.access("/usr/bin/qgis_process.bin", os.X_OK) else dict(skip="QGIS is not installed"),
    "bash scripts/gis_picture.sh": dict(
        name="gis_picture", env=dict(QUENDAL_DOCS_DIR=PICTURES), after=exists(f"{PICTURES}/gis-results.png")),
}


def check_lines(path, count):
    with open(path) as f:
        lines = sum(1 for _ in f)
    assert lines == count, f"{path} has {lines} lines, the README says {count}"


def run(command, entry):
    cwd = entry.get("cwd", SOURCE)
    env = dict(no_display() if entry.get("no_display") else os.environ, **entry.get("env", {}))
    if "replace" in entry:
        command = command.replace(*entry["replace"])
    done = subprocess.run(["bash", "-c", command], cwd=cwd, env=env, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, timeout=1200)
    output = done.stdout + done.stderr
    if done.returncode != 0:
        return f"exit status {done.returncode}:\n{output[-3000:]}"
    for text in entry.get("prints", []):
        if text not in output:
            return f"the output lacks {text!r}:\n{output[-3000:]}"
    try:
        entry.get("after", lambda: None)()
    except AssertionError as e:
        return str(e)
    return None


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(EXAMPLES_WORK)
    for name in ("build", "examples"):
        os.symlink(os.path.join(SOURCE, name), os.path.join(EXAMPLES_WORK, name))
    commands = readme_commands(f"{SOURCE}/README.md") + readme_commands(f"{SOURCE}/examples/README.md")
    failed = passed = 0
    for command in commands:
        entry = ENTRIES.get(command)
        if entry is None:
            print(f"FAIL: the README shows a command this check does not know how to run: {command}")
            failed += 1
            continue
        if "skip" in entry or (ONLY and entry["name"] not in ONLY):
            print(f"not run here: {command} ({entry.get('skip', 'not asked for')})")
            continue
        if entry.get("root") and os.geteuid() != 0:
            print(f"not run here: {command} (needs root)")
            continue
        why = run(command, entry)
        print(("ok" if why is None else "FAIL") + f": {command}" + ("" if why is None else f"\n  {why}"))
        failed += why is not None
        passed += why is None
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


sys.exit(main())
