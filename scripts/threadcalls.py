"""What every thread of a running program calls on the system over a while.

strace follows each thread (a file a thread, named by the thread's id), and
the calls are counted by name: how often each thread woke and on what, to see
what still runs while nothing moves.
"""

import os
import subprocess
import time


def trace_threads(folder, pid, seconds=10, label="paused"):
    """Every thread's system calls over seconds into folder/<label>.<thread
    id>, and a count of each thread's calls by name, printed (no folder:
    nothing)."""
    if not folder:
        return
    os.makedirs(folder, exist_ok=True)
    names = {}
    argv = ["strace", "-q", "-tt", "-o", os.path.join(os.path.abspath(folder), label), "-ff"]
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                names[tid] = f.read().strip()
        except OSError:
            continue
        argv += ["-p", tid]
    tracer = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    tracer.terminate()
    tracer.wait()
    print("  system calls of the %s program's threads over %d s (%s/%s.<thread id>):" % (label, seconds, folder, label))
    rows = []
    for tid, name in names.items():
        path = os.path.join(folder, "%s.%s" % (label, tid))
        if not os.path.exists(path):
            continue
        calls = {}
        with open(path, errors="replace") as f:
            for line in f:
                parts = line.split(" ", 1)
                if len(parts) < 2 or "(" not in parts[1] or parts[1].startswith(("---", "+++", "<...")):
                    continue
                call = parts[1].split("(", 1)[0]
                calls[call] = calls.get(call, 0) + 1
        total = sum(calls.values())
        if total:
            rows.append((total, name, tid, calls))
    for total, name, tid, calls in sorted(rows, reverse=True)[:12]:
        top = ", ".join("%s %d" % (c, n) for c, n in sorted(calls.items(), key=lambda x: -x[1])[:5])
        print("            %-20s %-7s %6.1f calls a second: %s" % (name, tid, total / seconds, top))
