"""A terrain rewritten in place while quendal-batch reads it: every try is refused, or
describes one whole file (the one before or the one after), never a mixture of both.

usage: check_rewrite_race.py QUENDAL_BATCH WORK_DIR [TRIES]
"""
import os
import random
import subprocess
import sys
import threading
import time

batch, work = sys.argv[1], sys.argv[2]
tries = int(sys.argv[3]) if len(sys.argv) > 3 else 100
os.makedirs(work, exist_ok=True)
path = os.path.join(work, "terrain.xyz")


def terrain(x0):
    # The same size in bytes whatever x0 (four digits), other coordinates.
    return "".join("%d %d 1%02d.5\n" % (x0 + i % 1000, i // 1000, i % 100) for i in range(300000)).encode()


before, after = terrain(1000), terrain(5000)
assert len(before) == len(after)


def describe(content):
    with open(path, "wb") as f:
        f.write(content)
    done = subprocess.run([batch, "info", "--dmt", path], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout


whole = {describe(before), describe(after)}
passed = failed = 0
outcomes = {}
rng = random.Random(20270103)
for k in range(tries):
    with open(path, "wb") as f:
        f.write(before)
    delay = rng.uniform(0, 0.05)

    def rewrite():
        time.sleep(delay)
        with open(path, "r+b") as f:  # in place: the same file, its bytes replaced
            f.write(after)

    writer = threading.Thread(target=rewrite)
    writer.start()
    done = subprocess.run([batch, "info", "--dmt", path], capture_output=True, text=True)
    writer.join()
    outcomes[done.returncode] = outcomes.get(done.returncode, 0) + 1
    if (done.returncode == 1 and ("while it was read" in done.stderr or "shorter" in done.stderr)) or \
            (done.returncode == 0 and done.stdout in whole):
        passed += 1
    else:
        failed += 1
        print("FAIL try %d: exit %d, %r %r" % (k, done.returncode, done.stdout[:200], done.stderr[:200]))
print("outcomes by exit status: %r" % outcomes)
print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
