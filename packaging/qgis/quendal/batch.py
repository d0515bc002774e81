"""Finding and running quendal-batch: its arguments as a list (no shell), its step lines on
stderr as the progress bar, its log as the feedback, its one-line error as the exception."""

import os
import queue
import re
import shlex
import shutil
import subprocess
import threading

from qgis.core import QgsProcessingException, QgsSettings

SETTING = "Quendal/batch_command"  # a path to quendal-batch, or the folder holding it

# The steps `dem` reports on stderr as it finishes each ("cells 1.2 s"), and how far along
# the whole job is once each is done (the terrain's loading and the cells take the longest).
DEM_STEPS = {"load": 0.35, "search": 0.45, "cells": 0.7, "gaps": 0.8, "bed": 0.9, "GeoTIFF": 1.0}
STEP_LINE = re.compile(r"^(\w+) [0-9.]+ s$")


def batch_command():
    """The configured quendal-batch (setting, then QUENDAL_BATCH), else the one on PATH."""
    for configured in (QgsSettings().value(SETTING, "") or "", os.environ.get("QUENDAL_BATCH", "")):
        configured = str(configured)
        if not configured:
            continue
        if os.path.isdir(configured):
            configured = os.path.join(configured, "quendal-batch")
        if os.path.isfile(configured) and os.access(configured, os.X_OK):
            return configured
        raise QgsProcessingException(f"quendal-batch is not at {configured} (the setting {SETTING} "
                                     "or QUENDAL_BATCH names it): correct or clear it.")
    found = shutil.which("quendal-batch")
    if found is None:
        raise QgsProcessingException("quendal-batch was not found on PATH: install Quendal's .deb, or set "
                                     f"{SETTING} to where quendal-batch is.")
    return found


def _pump(stream, name, lines):
    for line in stream:
        lines.put((name, line.rstrip("\r\n")))
    lines.put((name, None))


def run(arguments, feedback, steps=None):
    """Runs quendal-batch with these arguments; returns its stdout's lines. Raises
    QgsProcessingException with its message when it fails or when the user cancels."""
    command = [batch_command()] + [str(a) for a in arguments]
    feedback.pushCommandInfo(" ".join(shlex.quote(c) for c in command))
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, encoding="utf-8", errors="replace")
    lines = queue.Queue()
    pumps = [threading.Thread(target=_pump, args=(stream, name, lines), daemon=True)
             for stream, name in ((process.stdout, "out"), (process.stderr, "err"))]
    for pump in pumps:
        pump.start()
    out, messages, open_streams = [], [], 2
    while open_streams:
        try:
            name, line = lines.get(timeout=0.1)
        except queue.Empty:
            if feedback.isCanceled() and process.poll() is None:
                process.kill()
            continue
        if line is None:
            open_streams -= 1
        elif name == "out":
            out.append(line)
            feedback.pushInfo(line)
        elif steps is not None and STEP_LINE.match(line) and line.split()[0] in steps:
            feedback.setProgress(100 * steps[line.split()[0]])
            feedback.pushDebugInfo(line)
        elif line.startswith("Warning:"):
            feedback.pushWarning(line)
        elif line.strip():
            messages.append(line)
    status = process.wait()
    for pump in pumps:
        pump.join()
    process.stdout.close()
    process.stderr.close()
    if feedback.isCanceled():
        raise QgsProcessingException("Cancelled: quendal-batch was stopped.")
    if status != 0:
        # its refusal is its last line on stderr; anything before it is log
        for line in messages[:-1]:
            feedback.pushInfo(line)
        raise QgsProcessingException(messages[-1] if messages else f"quendal-batch ended with status {status}.")
    for line in messages:
        feedback.pushInfo(line)
    return out
