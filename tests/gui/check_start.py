"""The real program started as a user starts it: `quendal` with the README's arguments, with a
bare terrain file, with --help and with an option it does not know. Each window is found on
the X display by its process, closed as a window manager closes it (WM_DELETE_WINDOW), and
the program must end with status 0. The log is read from standard output (QUENDAL_ECHO_LOG).

usage: check_start.py QUENDAL EXAMPLES_DIR   (under Xvfb: DISPLAY must be set)
"""

import os
import subprocess
import tempfile
import sys
import threading
import time

from Xlib import X, display, protocol

QUENDAL, EXAMPLES = sys.argv[1], os.path.abspath(sys.argv[2])
DMT = os.path.join(EXAMPLES, "valley_dmt.xyz")
XS = os.path.join(EXAMPLES, "valley_xs.txt")
failures = []  # the cases that failed


def fail(case, why):
    if case not in failures:
        failures.append(case)
    print(f"FAIL {case}: {why}")


def windows_of(d, pid):
    """The viewable top-level windows whose _NET_WM_PID is pid."""
    pid_atom = d.intern_atom("_NET_WM_PID")
    found = []
    for w in d.screen().root.query_tree().children:
        prop = w.get_full_property(pid_atom, X.AnyPropertyType)
        if prop and prop.value[0] == pid and w.get_attributes().map_state == X.IsViewable:
            found.append(w)
    return found


def close_like_a_window_manager(d, window):
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event)
    d.flush()


def run_window_case(case, args, expected_log):
    env = dict(os.environ, QUENDAL_ECHO_LOG="1")
    proc = subprocess.Popen([QUENDAL, *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            env=env, text=True)
    output = []
    reader = threading.Thread(target=lambda: output.extend(proc.stdout), daemon=True)
    reader.start()
    d = display.Display()
    deadline = time.monotonic() + 60
    shown = []
    while time.monotonic() < deadline and proc.poll() is None:
        shown = windows_of(d, proc.pid)
        if shown and any("the main window is shown" in line for line in output):
            break
        time.sleep(0.1)
    if not shown:
        proc.kill()
        reader.join(5)
        fail(case, "no window appeared within 60 s; status %s; output:\n%s" % (proc.poll(), "".join(output)))
        return
    for window in shown:
        close_like_a_window_manager(d, window)
    try:
        status = proc.wait(30)
    except subprocess.TimeoutExpired:
        proc.kill()
        fail(case, "the program did not end within 30 s of its window being closed")
        return
    reader.join(5)
    log = "".join(output)
    if status != 0:
        fail(case, f"exit status {status}; output:\n{log}")
    for text in expected_log:
        if text not in log:
            fail(case, f"the log lacks {text!r}; it was:\n{log}")
    if case not in failures:
        print(f"ok {case}")


run_window_case("the README's arguments",
                ["--dmt", DMT, "--xs", XS, "--q", "40", "--n", "0.035"],
                ["valley_dmt.xyz\nDMT has been imported", "valley_xs.txt\nXS points has been imported"])
run_window_case("a bare terrain file", [DMT], ["valley_dmt.xyz\nDMT has been imported"])
project_dir = tempfile.mkdtemp()
project = os.path.join(project_dir, "reach.quendal")
with open(project, "w") as f:
    f.write("version = 1\n[terrain]\nfile = %s\n[cross_sections]\n%s[run]\nq = 40\nn = 0.035\n"
            % (DMT, open(XS).read()))
run_window_case("a project file", [project], ["reach.quendal\nThe project has been opened", "valley_dmt.xyz\nDMT has been imported"])
run_window_case("an unknown option", ["--bogus", DMT],
                ['the option "--bogus" is unknown and was ignored', "DMT has been imported"])

# --help needs no display at all.
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
helped = subprocess.run([QUENDAL, "--help"], capture_output=True, text=True, env=env, timeout=30)
if helped.returncode != 0 or "Usage: quendal [FILE] [--dmt FILE]" not in helped.stdout:
    fail("--help", f"status {helped.returncode}, output {helped.stdout!r} {helped.stderr!r}")
else:
    print("ok --help")

if failures:
    print("failed: " + ", ".join(failures))
sys.exit(1 if failures else 0)
