"""A project's settings through the batch command: every setting a project keeps reaches the
commands that take --project, an option typed beside it wins, one not typed never does, and
`project --project P` passes a project through with only what was asked changed.

usage: check_settings.py QUENDAL_BATCH EXAMPLES_DIR WORK_DIR
"""
import os
import shutil
import subprocess
import sys

batch, examples, work = sys.argv[1], sys.argv[2], sys.argv[3]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
passed = failed = 0


def check(ok, what):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAIL " + what)


def quendal(*args):
    return subprocess.run([batch] + [str(a) for a in args], capture_output=True, text=True)


def read(name, mode="r"):
    """A file's content; empty when the command did not write it."""
    try:
        with open(name, mode) as f:
            return f.read()
    except OSError:
        return b"" if "b" in mode else ""


def path(name):
    return os.path.join(work, name)


def key_lines(text):
    """The project's lines other than the cross-section points, by section."""
    lines, section = set(), ""
    for line in text.splitlines():
        if line.startswith("["):
            section = line
        elif section != "[cross_sections]" and not line.startswith("#"):
            lines.add(section + line)
    return lines


terrain = os.path.abspath(os.path.join(examples, "valley_dmt.las"))
sections = os.path.join(examples, "valley_xs.txt")

# Each setting: its option as typed, the line it puts into the project, another value and
# that value's line.
SETTINGS = [
    ("--site-type", "2", "[run]site_type = 2", "1", "[run]site_type = 1"),
    ("--points-in-xs", "30", "[run]points_in_xs = 30", "24", "[run]points_in_xs = 24"),
    ("--points-between-xs", "7", "[run]points_between_xs = 7", "9", "[run]points_between_xs = 9"),
    ("--depth-step", "0.02", "[run]depth_step = 0.02", "0.005", "[run]depth_step = 0.005"),
    ("--params", "1.2,-0.07,0.3,1.6", "[run]params = 1.2,-0.07,0.3,1.6", "1,-0.1,0.1,1.5",
     "[run]params = 1,-0.1,0.1,1.5"),
    ("--formula", "manning", "[run]formula = manning", "root", "[run]formula = root"),
    ("--bend-term", "map", "[run]bend_term = map", "river", "[run]bend_term = river"),
    ("--classes", "2,9,11", "[terrain]las_classes = 2,9,11", "9", "[terrain]las_classes = 9"),
    ("--corridor", "12.5", "[terrain]corridor = 12.5", "30", "[terrain]corridor = 30"),
    ("--crs", "32633", "[terrain]crs = 32633", "5514", "[terrain]crs = 5514"),
    ("--cell", "0.5", "[dem]cell = 0.5", "2", "[dem]cell = 2"),
    ("--align", "edge", "[dem]cells = edge", "centre", "[dem]cells = centre"),
    ("--taper", "7.5", "[dem]taper = 7.5", "0", "[dem]taper = 0"),
    ("--bed-between", "sections", "[dem]bed_between = sections", "channel", "[dem]bed_between = channel"),
]

# A project of every setting, from options; the flag and the comparison's parameters too.
every = path("every.quendal")
typed = [word for option, value, _, _, _ in SETTINGS for word in (option, value)]
done = quendal("project", "--dmt", terrain, "--xs", sections, "--q", 40, "--n", 0.035, *typed, "--keep-flagged",
               "--out", every)
check(done.returncode == 0, "project from every option: exit %d, %r" % (done.returncode, done.stderr))
with open(every, "a") as f:
    f.write("[comparison]\nparams = 1.296355,-0.08152,0.11097,1.380777\n")
with open(every) as f:
    every_text = f.read()
every_lines = key_lines(every_text)
for option, _, line, _, _ in SETTINGS + [("--keep-flagged", "", "[terrain]keep_flagged = yes", "", "")]:
    check(line in every_lines, "%s: the project has no line %r:\n%s" % (option, line, every_text))

# Through `project --project`: nothing typed, nothing changed (the comparison, the flag too).
again = path("again.quendal")
done = quendal("project", "--project", every, "--out", again)
check(done.returncode == 0 and key_lines(read(again)) == every_lines
      and read(again).split("[run]")[0] == every_text.split("[run]")[0],
      "project --project without options changed the project: %r\n%s" % (done.stderr, read(again)))

# Each option typed beside the project changes its own line, and only it.
for option, _, line, other, other_line in SETTINGS:
    out = path("changed.quendal")
    done = quendal("project", "--project", every, option, other, "--out", out)
    lines = key_lines(read(out)) if done.returncode == 0 else set()
    check(done.returncode == 0 and lines == (every_lines - {line}) | {other_line},
          "%s %s beside --project: exit %d, %r; changed %r" % (option, other, done.returncode, done.stderr,
                                                               sorted(lines ^ every_lines)))

out = path("unflagged.quendal")
done = quendal("project", "--project", every, "--keep-flagged=false", "--out", out)
check(done.returncode == 0 and key_lines(read(out)) == every_lines - {"[terrain]keep_flagged = yes"},
      "--keep-flagged=false beside --project: %r" % done.stderr)

# What `dem` takes from a project is what it takes from the same options typed: a corridor
# of 5 m keeps the same points and gives the same cells.
corridor = path("corridor.quendal")
done = quendal("project", "--dmt", terrain, "--xs", sections, "--q", 40, "--n", 0.035, "--corridor", 5, "--cell", 1,
               "--out", corridor)
check(done.returncode == 0, "project with a corridor: %r" % done.stderr)
by_project = quendal("dem", "--project", corridor, "--out", path("by_project.tif"))
by_options = quendal("dem", "--dmt", terrain, "--xs", sections, "--q", 40, "--n", 0.035, "--corridor", 5, "--cell", 1,
                     "--out", path("by_options.tif"))
everything = quendal("dem", "--project", corridor, "--corridor", 0, "--out", path("everything.tif"))
check(by_project.returncode == 0 and by_options.returncode == 0 and everything.returncode == 0,
      "dem with the corridor: %r %r %r" % (by_project.stderr, by_options.stderr, everything.stderr))
kept = [line for line in by_project.stdout.splitlines() if "corridor of 5 m" in line]
check(kept and kept == [line for line in by_options.stdout.splitlines() if "corridor of 5 m" in line],
      "dem --project keeps other points than --corridor 5:\n%s\n%s" % (by_project.stdout, by_options.stdout))
check(read(path("by_project.tif"), "rb") == read(path("by_options.tif"), "rb"),
      "dem --project and dem --corridor 5 wrote different DEMs")
check(read(path("everything.tif"), "rb") != read(path("by_project.tif"), "rb")
      and "corridor of" not in everything.stdout, "--corridor 0 beside the project did not win")

# The bed between sections: a new project's follows the channel; one saved before the choice
# existed (no bed_between line) makes the sections' DEM it made then, unless told otherwise.
check("[dem]bed_between = channel" in key_lines(read(corridor)), "a new project's bed is not the channel's:\n" +
      read(corridor))
before = path("before.quendal")
with open(before, "w") as f:
    f.write("".join(line for line in read(corridor).splitlines(True) if not line.startswith("bed_between")))
FOLLOWS = "DEM: the bed between cross-sections follows the channel"
old = quendal("dem", "--project", before, "--out", path("before.tif"))
fill = quendal("dem", "--project", corridor, "--bed-between", "sections", "--out", path("fill.tif"))
told = quendal("dem", "--project", before, "--bed-between", "channel", "--out", path("told.tif"))
check(old.returncode == 0 and FOLLOWS not in old.stdout and read(path("before.tif"), "rb") == read(path("fill.tif"), "rb"),
      "an old project's DEM is not the sections' fill: %r %r\n%s" % (old.stderr, fill.stderr, old.stdout))
check(FOLLOWS in by_project.stdout and told.returncode == 0 and FOLLOWS in told.stdout
      and read(path("told.tif"), "rb") == read(path("by_project.tif"), "rb"),
      "the channel, of a new project or typed beside an old one: %r\n%s" % (told.stderr, told.stdout))

# A project of two tiles: dem reads both of them, as the window does.
rows = [line for line in open(os.path.join(examples, "valley_dmt.xyz")) if line.strip()]
west, east = path("west.xyz"), path("east.xyz")
middle = sorted(float(r.split()[0]) for r in rows)[len(rows) // 2]
with open(west, "w") as w, open(east, "w") as e:
    for r in rows:
        (w if float(r.split()[0]) < middle else e).write(r)
tiles = path("tiles.quendal")
with open(tiles, "w") as f:
    f.write(read(corridor).replace("file = " + terrain, "file = %s\nfile = %s" % (west, east), 1))
by_tiles = quendal("dem", "--project", tiles, "--corridor", 0, "--out", path("tiles.tif"))
whole = quendal("dem", "--dmt", west, east, "--xs", sections, "--q", 40, "--n", 0.035, "--cell", 1,
                "--out", path("whole.tif"))
check(by_tiles.returncode == 0 and whole.returncode == 0 and
      read(path("tiles.tif"), "rb") == read(path("whole.tif"), "rb"),
      "dem --project of two tiles is not the DEM of both: %r %r" % (by_tiles.stderr, whole.stderr))
passed_tiles = path("tiles_again.quendal")
done = quendal("project", "--project", tiles, "--out", passed_tiles)
check(done.returncode == 0 and "file = west.xyz\nfile = east.xyz\n" in read(passed_tiles),
      "project --project dropped a tile:\n%s" % (read(passed_tiles) if done.returncode == 0 else done.stderr))

# A project that cannot be read is a refusal naming it, in one line, by every command.
for command in ("run", "dem", "project"):
    done = quendal(command, "--project", path("missing.quendal"), "--out", path("never.out"))
    check(done.returncode == 1 and done.stderr.count("\n") == 1 and "missing.quendal" in done.stderr,
          "%s --project of a missing file: exit %d, %r" % (command, done.returncode, done.stderr))

print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
