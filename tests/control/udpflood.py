#!/usr/bin/env python3
"""Floods the central control's UDP port from many source ports, then asks
one question that must be answered.

Usage: udpflood.py <controller port> <allowed address> <stranger address>

Prints "ready". Then reads one command a line on standard input:
  flood <sockets> <frames>
      opens that many UDP sockets (a fifth on the stranger address, the rest
      on the allowed one) and sends the frames round-robin from them as fast
      as the system takes them: on the allowed address whole frames that are
      answered (status 0/11, 0/14), whole frames that are not (2/8 without
      the acknowledgement) and broken ones (wrong checksum, cut short, a wrong
      length field, garbage, 1100 bytes); on the stranger address whole
      frames. One allowed socket in five is closed right after its frames,
      so what the controller sends it comes back as "port unreachable".
      Answers "flooded <answerable frames sent> <seconds>".
  ask <group> <command> <payload hex>
      sends one whole frame from a new socket on the allowed address and
      waits up to 60 s for its answer: "answer <hex>" or "no-answer".
  report
      "report replies=R notices=N bad=B stranger=S over=O noticeports=P foreign=F seconds=T
       [bad-one=... foreign-one=...]"
      Of the datagrams from the controller's port: R replies and N ready
      notices reached the open allowed sockets, B were no whole frame, S
      reached a stranger socket; O sockets got more replies than they sent
      answerable frames, P sockets got notices. F datagrams came from
      another sender (another program's, to a port that was its own before
      the flood took it). T seconds since the flood began. The first bad and
      foreign datagrams are named: the socket's port, the sender, the bytes.
  quit
"""
import resource
import select
import socket
import sys
import threading
import time


def frame(group, command, payload=b""):
    length = len(payload) + 8
    head = bytes([0x14, group, command, length & 0xFF, length >> 8]) + payload
    return head + bytes([sum(head) & 0xFF, 0x0D, 0x0A])


def whole(data):
    if len(data) < 8 or data[0] != 0x14:
        return False
    length = data[3] | (data[4] << 8)
    return length == len(data) and data[-2:] == b"\r\n" and sum(data[:-3]) & 0xFF == data[-3]


STATUS = frame(0, 11)
FOURTEEN = frame(0, 14)
NOT_ACKNOWLEDGED = frame(2, 8, b"\x00\x00")
WRONG_SUM = bytearray(FOURTEEN)
WRONG_SUM[-3] ^= 0x5A
WRONG_LENGTH = bytearray(STATUS)
WRONG_LENGTH[3] = 0x30
ALLOWED_KINDS = [
    (STATUS, True), (FOURTEEN, True), (NOT_ACKNOWLEDGED, False), (bytes(WRONG_SUM), False),
    (STATUS[:6], False), (bytes(WRONG_LENGTH), False), (b"\x00garbage\r\n", False),
    (FOURTEEN + bytes(1100), False),
]


class Flood:
    def __init__(self, port, allowed, stranger):
        self.target = ("127.0.0.1", port)
        self.allowed = allowed
        self.stranger = stranger
        self.lock = threading.Lock()
        self.sockets = {}          # fd -> (socket, kind, index)
        self.answerable = {}       # index -> answerable frames sent
        self.replies = {}          # index -> replies received
        self.notices = {}          # index -> notices received
        self.ports = {}            # index -> local port
        self.bad = []              # (local port, sender, bytes) of datagrams that were no whole frame
        self.foreign = []          # (local port, sender, bytes) of datagrams from another sender
        self.stranger_got = 0
        self.started = None
        self.running = True
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        while self.running:
            with self.lock:
                fds = list(self.sockets)
            if not fds:
                time.sleep(0.01)
                continue
            poller = select.poll()
            for fd in fds:
                poller.register(fd, select.POLLIN)
            for fd, _ in poller.poll(50):
                with self.lock:
                    entry = self.sockets.get(fd)
                if not entry:
                    continue
                sock, kind, index = entry
                while True:
                    try:
                        data, sender = sock.recvfrom(4096, socket.MSG_DONTWAIT)
                    except (BlockingIOError, InterruptedError):
                        break
                    except OSError:
                        break
                    with self.lock:
                        if sender[1] != self.target[1]:
                            # Not the controller's: another program's datagram
                            # to a port that was its own before the flood took it.
                            self.foreign.append((self.ports.get(index), sender, data))
                        elif kind == "stranger":
                            self.stranger_got += 1
                        elif not whole(data):
                            self.bad.append((self.ports.get(index), sender, data))
                        elif data[1] == 2 and data[2] == 8:
                            self.notices[index] = self.notices.get(index, 0) + 1
                        else:
                            self.replies[index] = self.replies.get(index, 0) + 1

    def flood(self, count, frames):
        opened = []
        for index in range(count):
            stranger = index % 5 == 4
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sock.bind((self.stranger if stranger else self.allowed, 0))
            sock.setblocking(False)
            opened.append((sock, "stranger" if stranger else "allowed", index))
        with self.lock:
            for sock, kind, index in opened:
                self.sockets[sock.fileno()] = (sock, kind, index)
                self.ports[index] = sock.getsockname()[1]
        self.started = time.monotonic()
        sent = 0
        answerable = 0
        per_socket = max(1, frames // count)
        for round_ in range(per_socket):
            for sock, kind, index in opened:
                if kind == "stranger":
                    data, answers = FOURTEEN, False
                else:
                    data, answers = ALLOWED_KINDS[(index + round_) % len(ALLOWED_KINDS)]
                while True:
                    try:
                        sock.sendto(data, self.target)
                        break
                    except BlockingIOError:
                        select.select([], [sock], [], 1)
                    except ConnectionRefusedError:
                        continue
                sent += 1
                if answers:
                    answerable += 1
                    self.answerable[index] = self.answerable.get(index, 0) + 1
        # Every fifth allowed socket goes away: what is sent to it comes back refused.
        with self.lock:
            for sock, kind, index in opened:
                if kind == "allowed" and index % 5 == 0:
                    del self.sockets[sock.fileno()]
                    sock.close()
        return answerable, time.monotonic() - self.started

    def ask(self, group, command, payload):
        # Not on a port a flood socket had: what the controller still sends
        # to that one would be taken for the answer.
        with self.lock:
            flooded = set(self.ports.values())
        refused = []
        while True:
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sock.bind((self.allowed, 0))
            if sock.getsockname()[1] not in flooded:
                break
            refused.append(sock)
        for other in refused:
            other.close()
        sock.settimeout(1)
        sock.sendto(frame(group, command, payload), self.target)
        deadline = time.monotonic() + 60
        try:
            while time.monotonic() < deadline:
                try:
                    data = sock.recv(4096)
                except socket.timeout:
                    continue
                if whole(data) and not (data[1] == 2 and data[2] == 8):
                    return data
            return None
        finally:
            sock.close()

    def report(self):
        with self.lock:
            over = sum(1 for index, got in self.replies.items() if got > self.answerable.get(index, 0))
            named = "".join(" %s-one=port:%s,from:%s:%d,bytes:%s" % (what, port, sender[0], sender[1], data[:64].hex())
                            for what, kept in (("bad", self.bad), ("foreign", self.foreign))
                            for port, sender, data in kept[:5])
            return ("report replies=%d notices=%d bad=%d stranger=%d over=%d noticeports=%d foreign=%d seconds=%.3f%s" %
                    (sum(self.replies.values()), sum(self.notices.values()), len(self.bad), self.stranger_got, over,
                     len(self.notices), len(self.foreign), time.monotonic() - (self.started or time.monotonic()),
                     named))


def main():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    flood = Flood(int(sys.argv[1]), sys.argv[2], sys.argv[3])
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "quit":
            break
        if words[0] == "flood":
            answerable, seconds = flood.flood(int(words[1]), int(words[2]))
            print("flooded %d %.3f" % (answerable, seconds), flush=True)
        elif words[0] == "ask":
            payload = bytes.fromhex(words[3]) if len(words) > 3 else b""
            answer = flood.ask(int(words[1]), int(words[2]), payload)
            print("answer %s" % answer.hex() if answer else "no-answer", flush=True)
        elif words[0] == "report":
            print(flood.report(), flush=True)
    flood.running = False


if __name__ == "__main__":
    main()
