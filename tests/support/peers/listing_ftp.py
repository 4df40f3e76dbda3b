"""An FTP server whose every folder lists the names 1.mkv, 2.mkv and on: as many as asked for at once, or without end,
one a second. Any user and password log in.

    listing_ftp.py PORT COUNT    COUNT 0 trickles without end
"""

import socket
import sys
import threading
import time


def serve(control, count):
    replies = control.makefile("rb")
    say = lambda line: control.sendall(line.encode() + b"\r\n")
    say("220 ready")
    passive = None
    for raw in replies:
        verb, _, _ = raw.decode().strip().partition(" ")
        verb = verb.upper()
        if verb == "USER":
            say("331 password")
        elif verb == "PASS":
            say("230 in")
        elif verb == "FEAT":
            say("211-Features:\r\n MLST type*;size*;modify*;\r\n UTF8\r\n211 End")
        elif verb in ("EPSV", "PASV"):
            passive = socket.create_server(("127.0.0.1", 0))
            port = passive.getsockname()[1]
            if verb == "EPSV":
                say("229 Entering Extended Passive Mode (|||%d|)" % port)
            else:
                say("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port >> 8, port & 255))
        elif verb in ("MLSD", "LIST"):
            data, _ = passive.accept()
            say("150 listing")
            line = lambda number: b"type=file;size=1;modify=20240101000000; %d.mkv\r\n" % number
            try:
                if count:
                    data.sendall(b"".join(line(number) for number in range(1, count + 1)))
                else:
                    for number in range(1, 1 << 62):
                        data.sendall(line(number))
                        time.sleep(1)
            except OSError:
                return
            data.close()
            say("226 done")
        elif verb == "QUIT":
            say("221 bye")
            return
        else:
            say("200 ok")


def main():
    port, count = int(sys.argv[1]), int(sys.argv[2])
    listener = socket.create_server(("127.0.0.1", port))
    while True:
        control, _ = listener.accept()
        threading.Thread(target=serve, args=(control, count), daemon=True).start()


main()
