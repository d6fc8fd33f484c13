#!/usr/bin/env python3
"""A central-control system on the test's side of a UDP link.

Usage: udppeer.py <bind address> <controller port>

Binds a UDP socket to the bind address (any free port) and prints "ready
<address> <port>". Each line on standard input is a command:
  send <hex>   sends the bytes as one datagram to 127.0.0.1:<controller port>
  frame <g> <c> <hex payload>
               builds a whole frame (length, checksum, CR LF) and sends it
  quit         ends the peer
Every datagram received is printed as "reply <hex>", with "bad" instead of
"reply" when its length field, checksum or CR LF do not hold.
"""
import select
import socket
import sys


def frame(group, command, payload):
    length = len(payload) + 8
    head = bytes([0x14, group, command, length & 0xFF, length >> 8]) + payload
    return head + bytes([sum(head) & 0xFF, 0x0D, 0x0A])


def whole(data):
    if len(data) < 8 or data[0] != 0x14:
        return False
    length = data[3] | (data[4] << 8)
    if length != len(data):
        return False
    return data[-2:] == b"\r\n" and sum(data[:-3]) & 0xFF == data[-3]


def main():
    bind_address, port = sys.argv[1], int(sys.argv[2])
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((bind_address, 0))
    print("ready %s %d" % sock.getsockname(), flush=True)
    target = ("127.0.0.1", port)
    stdin = sys.stdin.buffer
    while True:
        readable, _, _ = select.select([sock, stdin], [], [])
        if sock in readable:
            data, _ = sock.recvfrom(4096)
            print("%s %s" % ("reply" if whole(data) else "bad", data.hex()), flush=True)
        if stdin in readable:
            line = stdin.readline()
            if not line:
                return
            words = line.decode().split()
            if not words:
                continue
            if words[0] == "quit":
                return
            if words[0] == "send":
                sock.sendto(bytes.fromhex(words[1] if len(words) > 1 else ""), target)
            elif words[0] == "frame":
                payload = bytes.fromhex(words[3]) if len(words) > 3 else b""
                sock.sendto(frame(int(words[1]), int(words[2]), payload), target)
            print("sent", flush=True)


if __name__ == "__main__":
    main()
