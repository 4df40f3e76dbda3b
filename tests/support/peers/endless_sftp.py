"""An SFTP server on standard input and output whose every folder goes on without end: each request for more names
is answered with more. sshd runs it as the SFTP subsystem."""

import struct
import sys

INIT, VERSION, OPENDIR, READDIR, CLOSE = 1, 2, 11, 12, 4
STATUS, HANDLE, NAME = 101, 102, 104
OK, FAILURE = 0, 4
NAMES_PER_REPLY = 1000

read = sys.stdin.buffer.read
write = sys.stdout.buffer.write


def text(data):
    return struct.pack(">I", len(data)) + data


def send(kind, body):
    write(struct.pack(">IB", len(body) + 1, kind) + body)
    sys.stdout.buffer.flush()


def main():
    listed = 0
    while True:
        header = read(5)
        if len(header) < 5:
            return
        length, kind = struct.unpack(">IB", header)
        body = read(length - 1)
        if kind == INIT:
            send(VERSION, struct.pack(">I", 3))
            continue
        request = body[:4]
        if kind == OPENDIR:
            send(HANDLE, request + text(b"folder"))
        elif kind == READDIR:
            names = b""
            for _ in range(NAMES_PER_REPLY):
                listed += 1
                name = b"%d.mkv" % listed
                names += text(name) + text(name) + struct.pack(">I", 0)
            send(NAME, request + struct.pack(">I", NAMES_PER_REPLY) + names)
        else:
            send(STATUS, request + struct.pack(">I", OK if kind == CLOSE else FAILURE) + text(b"") + text(b""))


main()
