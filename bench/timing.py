"""The one measure of a run that every bench script takes: imported by their measurements, which
run from the project's root, as `from bench.timing import timed`."""

import os
import subprocess
import sys
import tempfile
import time


def timed(command):
    """Runs command with its output thrown away; its wall time in seconds, its peak resident set
    in MiB and its processor time (user and system) in seconds. A run that fails stops the bench
    with the command and what it wrote on standard error."""
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        # Without close_fds the child is started by posix_spawn, so that its peak is its own and
        # not the forked interpreter's.
        child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=err, close_fds=False)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        if status != 0:
            err.seek(0)
            sys.exit("%s failed: %s" % (" ".join(command), err.read().decode(errors="replace")))
    return wall, usage.ru_maxrss / 1024.0, usage.ru_utime + usage.ru_stime
