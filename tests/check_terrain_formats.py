"""The terrain formats are listed once, in src/core/io/terrain_formats.cpp: no other source
file names a terrain extension in a string ("laz", ".asc", "*.LAS"), except where the same
extension is one of Quendal's other formats (below, with the reason), and the README's list
of what a folder of tiles is read for names exactly the table's extensions.

usage: check_terrain_formats.py SOURCE_DIR
"""

import os
import re
import sys

SOURCE = os.path.abspath(sys.argv[1])
TABLE = "src/core/io/terrain_formats.cpp"

# Extensions that name another format of Quendal's where these files use them.
OTHER_FORMATS = {
    "src/core/io/point_files.cpp": ({"txt", "xyz", "csv"}, "the site's formats"),
    "src/cli/run_command.cpp": ({"xyz", "csv"}, "the site's formats (--format)"),
    "src/gui/app/quendal_frame.cpp": ({"txt", "xyz", "csv", "tif"},
                                      "the site's and the cross-sections' saves, the DEM's save"),
    "src/gui/app/dem_commands.cpp": ({"tif", "xyz"}, "the DEM's and the merged points' saves"),
    "src/gui/app/frame_commands.cpp": ({"txt", "xyz", "csv"}, "the site's and the cross-sections' saves"),
    "src/gui/dialogs/results_dlg.cpp": ({"csv"}, "the hydraulic report"),
    "src/core/dem/dem_raster.cpp": ({"tif"}, "the DEM made in memory"),
}


def table_extensions():
    text = open(os.path.join(SOURCE, TABLE), encoding="utf-8").read()
    rows = re.findall(r'\{"[^"]+", \{([^}]*)\}, terrain_reader::', text)
    assert rows, f"no format rows found in {TABLE}"
    return [e for row in rows for e in re.findall(r'"([^"]+)"', row)]


def string_literals(line):
    """The strings of a line of C++, comments and characters left out; a string indexed as
    letters ("xyz"[k], the axes) is not a name."""
    found = []
    for m in re.finditer(r'("(?:[^"\\\n]|\\.)*")(\s*\[)?|//.*$|\'(?:[^\'\\\n]|\\.)*\'', line):
        if m.group(1) and not m.group(2):
            found.append(m.group(1)[1:-1])
    return found


def named_extensions(literal, extensions):
    named = set()
    if literal in extensions:
        named.add(literal)
    for ext in extensions:
        if re.search(r"(?<![\w.])\*?\." + re.escape(ext) + r"(?!\w)", literal, re.I):
            named.add(ext)
    return named


def source_files():
    for folder, _, names in os.walk(os.path.join(SOURCE, "src")):
        for name in sorted(names):
            if name.endswith((".cpp", ".h")):
                yield os.path.relpath(os.path.join(folder, name), SOURCE)


def main():
    extensions = table_extensions()
    failures = []
    for path in source_files():
        if path.startswith("src/core/io/terrain_formats."):
            continue
        allowed = OTHER_FORMATS.get(path, (set(), ""))[0]
        with open(os.path.join(SOURCE, path), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                for literal in string_literals(line):
                    stray = named_extensions(literal, extensions) - allowed
                    if stray:
                        failures.append(f"{path}:{number}: {', '.join(sorted(stray))} outside {TABLE}: {line.strip()}")

    readme = open(os.path.join(SOURCE, "README.md"), encoding="utf-8").read()
    listed = re.search(r"a folder \(its (.*?) files, by name\)", readme, re.S)
    if not listed:
        failures.append("README.md: the list of a folder's terrain files is not found")
    else:
        named = re.findall(r"`\.(\w+)`", listed.group(1))
        if sorted(named) != sorted(extensions) or len(set(named)) != len(named):
            failures.append(f"README.md names {named} for a folder of tiles; the table has {extensions}")

    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"terrain extensions {', '.join(extensions)}: only in {TABLE}; README.md lists them all")
    return 1 if failures else 0


sys.exit(main())
