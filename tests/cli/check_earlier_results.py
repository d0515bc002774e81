"""Results made before the river's bend term are made again bit for bit: `--bend-term map`,
and a project saved before the term existed, give the example's sites as they were.

usage: check_earlier_results.py QUENDAL_BATCH EXAMPLES_DIR WORK_DIR
"""
import hashlib
import os
import subprocess
import sys

batch, examples, work = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(work, exist_ok=True)
sections = os.path.join(examples, "valley_xs.txt")
# The sites `run --xs valley_xs.txt --q 40 --n 0.035 --format xyz` wrote for site types 1 to 3.
EARLIER = {
    "1": "d1fdef5a29ef067067cc578f69399db56839570ddfe70cec289bee57647b45d0",
    "2": "a15b195f3422b5d430187159658e408a050dbc233f3b193d985193ba2cd184c4",
    "3": "6c99aa932ab2098a73ae455cbfe654f7f3a981f6489b019d4280c6fe2761f908",
}
passed = failed = 0


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def check(ok, what):
    global passed, failed
    passed, failed = passed + ok, failed + (not ok)
    if not ok:
        print("FAIL " + what)


with open(sections) as f:
    points = f.read()
for site_type, earlier in EARLIER.items():
    out = os.path.join(work, "map%s.xyz" % site_type)
    done = subprocess.run([batch, "run", "--xs", sections, "--q", "40", "--n", "0.035", "--site-type", site_type,
                           "--bend-term", "map", "--format", "xyz", "--out", out], capture_output=True, text=True)
    check(done.returncode == 0 and digest(out) == earlier, "site type %s with the map's term: %r" % (site_type, done.stderr))
    project = os.path.join(work, "before%s.quendal" % site_type)
    with open(project, "w") as f:
        f.write("# Quendal project\nversion = 1\n[cross_sections]\n%s[run]\nq = 40\nn = 0.035\nsite_type = %s\n"
                % (points, site_type))
    out = os.path.join(work, "before%s.xyz" % site_type)
    done = subprocess.run([batch, "run", "--project", project, "--format", "xyz", "--out", out],
                          capture_output=True, text=True)
    check(done.returncode == 0 and digest(out) == earlier,
          "site type %s from a project saved before the river's term: %r" % (site_type, done.stderr))
    river = os.path.join(work, "river%s.xyz" % site_type)
    done = subprocess.run([batch, "run", "--xs", sections, "--q", "40", "--n", "0.035", "--site-type", site_type,
                           "--format", "xyz", "--out", river], capture_output=True, text=True)
    check(done.returncode == 0 and digest(river) != earlier, "site type %s: the default term is the river's" % site_type)

print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
