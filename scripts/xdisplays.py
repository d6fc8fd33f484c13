"""X servers of the test runs' own, each on a display number that no other X
server of the machine holds.

An X server asked to pick its number itself (-displayfd) takes the lowest one
it can listen on, and keeps no lock file. A server in another network
namespace does not see this namespace's abstract sockets, so it takes the
same number and puts its socket file in /tmp/.X11-unix in place of the first
server's: a client that connects through the file (as every program in a
network namespace of its own does) then reaches the other server, and none
once that one ends. So the number is chosen here, at random from a wide
range, where no lock file, no socket file and no abstract socket names it,
and the server is started on it. A server given its number keeps a lock
file, and one that finds the number locked meanwhile ends before it listens;
then the next number is tried.

Only the Python standard library is used.
"""

import os
import random
import socket
import subprocess
import time

# Above the numbers that servers picking their own crowd into, and below
# 65535 - 6000 (a display's TCP port, even where TCP is off).
FIRST = 100
LAST = 30000
SOCKETS = "/tmp/.X11-unix"


def _abstract_numbers():
    """Display numbers whose abstract socket this network namespace holds."""
    prefix = "@" + SOCKETS + "/X"
    numbers = set()
    try:
        with open("/proc/net/unix") as table:
            next(table, None)
            for line in table:
                fields = line.split()
                if len(fields) >= 8 and fields[7].startswith(prefix):
                    numbers.add(fields[7][len(prefix):])
    except OSError:
        pass
    return numbers


def unused_number(rng=random.SystemRandom()):
    """A display number no X server of this machine holds, as far as this
    process can see: no lock file, no socket file, no abstract socket."""
    abstract = _abstract_numbers()
    for _ in range(1000):
        number = rng.randrange(FIRST, LAST)
        if str(number) in abstract:
            continue
        if os.path.lexists("/tmp/.X%d-lock" % number) or os.path.lexists("%s/X%d" % (SOCKETS, number)):
            continue
        return number
    raise RuntimeError("no free X display number between %d and %d" % (FIRST, LAST))


def serves(number, pid):
    """Whether the server process pid holds display number: its lock file
    names the process and its socket file takes connections."""
    try:
        with open("/tmp/.X%d-lock" % number) as lock:
            if int(lock.read().strip() or "0") != pid:
                return False
    except (OSError, ValueError):
        return False
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    client.settimeout(10)
    try:
        client.connect("%s/X%d" % (SOCKETS, number))
        return True
    except OSError:
        return False
    finally:
        client.close()


def start(program, arguments, timeout=60, attempts=20, **popen):
    """Starts program (Xvfb, Xephyr) with arguments on a display of its own
    and waits until it takes connections there: (process, ":N"). Keyword
    arguments go to subprocess.Popen. Raises RuntimeError when it does not
    start."""
    os.makedirs(SOCKETS, mode=0o1777, exist_ok=True)
    why = "no attempt"
    for _ in range(attempts):
        number = unused_number()
        process = subprocess.Popen([program, ":%d" % number] + list(arguments), **popen)
        deadline = time.monotonic() + timeout
        while True:
            if process.poll() is not None:
                # Another server took the number meanwhile: the next one.
                why = "%s ended with %s on :%d" % (program, process.returncode, number)
                break
            if serves(number, process.pid):
                return process, ":%d" % number
            if time.monotonic() > deadline:
                process.kill()
                process.wait()
                raise RuntimeError("%s took no connections on :%d within %d s" % (program, number, timeout))
            time.sleep(0.02)
    raise RuntimeError("%s did not start: %s" % (program, why))
