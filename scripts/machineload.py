"""How busy the machine is, for waits that follow it.

A wait written for a quiet machine (a window shown, a dialog opened, a line
logged) takes longer where other work wants the processors too. The load
factor says how many times longer: the processes that want a processor (the
count now, or the last minute's average, whichever is higher) per processor
this process may run on; at least 1, at most MOST. The office server's waits
follow the same figure (officerunner/protocol/officelimits.h).

Only the Python standard library is used.
"""

import os
import time

MOST = 20.0


def processors():
    """The processors this process may run on (taskset and cgroups' cpusets included)."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return max(1, os.cpu_count() or 1)


def factor_of(line, count):
    """The load factor from the kernel's load line (/proc/loadavg) and a processor count."""
    fields = line.split()
    if len(fields) < 4 or count <= 0:
        return 1.0
    try:
        average = float(fields[0])
        # "running/total": the reader itself is one of the running.
        running = float(fields[3].split("/")[0]) - 1
    except ValueError:
        return 1.0
    if average != average or running != running:  # not a number
        return 1.0
    return min(max(max(average, running) / count, 1.0), MOST)


def factor():
    """The machine's load factor now."""
    try:
        with open("/proc/loadavg") as f:
            return factor_of(f.read(), processors())
    except OSError:
        return 1.0


class Budget:
    """Seconds of a quiet machine, spent more slowly while the machine is
    busy: a second of waiting beside a load factor of 3 spends a third of one.
    Never longer than MOST times the seconds in all."""

    def __init__(self, seconds):
        self.seconds = seconds
        self.spent = 0.0
        self.began = self.last = time.monotonic()

    def left(self):
        """Quiet seconds still to wait; 0 or less once the budget is spent."""
        now = time.monotonic()
        self.spent += (now - self.last) / factor()
        self.last = now
        if now - self.began >= self.seconds * MOST:
            return 0.0
        return self.seconds - self.spent

    def waited(self):
        return time.monotonic() - self.began
