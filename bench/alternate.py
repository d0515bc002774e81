#!/usr/bin/python3
"""Times whole commands as a user starts them, in turns: every round runs each command
once, in the same order, so that a machine busy for a while slows all of them alike, not
the one whose block of runs it fell on. Prints each command's median wall time, its range
and its peak memory (the largest resident set), and writes them as JSON.

    alternate.py ROUNDS OUT.json NAME COMMAND [NAME COMMAND ...]

COMMAND is one string, split on spaces; its output goes nowhere. A command that fails
stops the script.
"""
import json
import os
import statistics
import subprocess
import sys
import time


def run_once(command):
    start = time.perf_counter()
    child = subprocess.Popen(command.split(" "), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit("failed (exit %d): %s" % (child.returncode, command))
    return seconds, usage.ru_maxrss * 1024


def main():
    rounds, out, pairs = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    commands = list(zip(pairs[0::2], pairs[1::2]))
    times = {name: [] for name, _ in commands}
    peaks = {name: 0 for name, _ in commands}
    for name, command in commands:  # one run each to warm the file cache
        run_once(command)
    for _ in range(rounds):
        for name, command in commands:
            seconds, peak = run_once(command)
            times[name].append(seconds)
            peaks[name] = max(peaks[name], peak)
    results = {}
    for name, _ in commands:
        t = times[name]
        results[name] = {"median": statistics.median(t), "min": min(t), "max": max(t), "peak_bytes": peaks[name]}
        print("  %-58s %9.0f ms  (%.0f to %.0f)  peak %5.0f MB"
              % (name, results[name]["median"] * 1e3, min(t) * 1e3, max(t) * 1e3, peaks[name] / 1e6))
    with open(out, "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
