"""An AirPlay video receiver that really fetches and plays what it is sent, with an mpv of its own that shows no
picture and makes no sound. See AirPlayReceiver.h.

Usage: airplay_receiver.py FOLDER ADDRESS PORT REFUSAL [LENGTH]

REFUSAL is 0, or the status with which every /play is refused (401 for a password, 403 or 470 for pairing).
LENGTH says which length it reports: "player" (the default) what its mpv reports, which for a live stream is what it
has read of it; "none" none at all, at the start, as a receiver does that takes every presentation for a live stream;
"reader" what FFmpeg's reader alone knows, which is none for an HLS playlist that had no end marker when it was opened.
Every request is recorded in FOLDER/requests, one JSON object a line.
"""

import http.server
import json
import os
import socket
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request

FOLDER, ADDRESS, PORT, REFUSAL = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
LENGTH = sys.argv[5] if len(sys.argv) > 5 else "player"
SOCKET = os.path.join(FOLDER, "mpv.socket")


class Player:
    """The mpv child, driven through its JSON socket."""

    def __init__(self):
        self.child = subprocess.Popen(
            ["mpv", "--idle=yes", "--no-config", "--no-terminal", "--vid=no", "--vo=null", "--ao=null",
             "--keep-open=yes", "--pause", "--user-agent=TestReceiver/1.0", f"--input-ipc-server={SOCKET}"])
        deadline = time.monotonic() + 30
        while True:
            try:
                self.connection = socket.socket(socket.AF_UNIX)
                self.connection.connect(SOCKET)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.02)
        self.reader = self.connection.makefile("r")
        self.lock = threading.Lock()
        self.counter = 0

    def command(self, *arguments):
        """The command's data, or None when mpv reports an error."""
        with self.lock:
            self.counter += 1
            self.connection.sendall(json.dumps({"command": list(arguments), "request_id": self.counter}).encode()
                                    + b"\n")
            while True:
                answer = json.loads(self.reader.readline())
                if answer.get("request_id") == self.counter:
                    return answer.get("data") if answer.get("error") == "success" else None

    def get(self, name):
        return self.command("get_property", name)


open(os.path.join(FOLDER, "requests"), "a").close()
player = Player()
record_lock = threading.Lock()
# The presentation was opened as a live stream.
live = False


def opens_live(url):
    """Whether FFmpeg's reader takes the HLS presentation at the URL for a live stream now."""
    try:
        text = urllib.request.urlopen(url, timeout=10).read().decode()
        if "#EXT-X-STREAM-INF" in text:
            variant = next(line for line in text.splitlines() if line and not line.startswith("#"))
            text = urllib.request.urlopen(urllib.parse.urljoin(url, variant), timeout=10).read().decode()
    except (OSError, StopIteration, UnicodeDecodeError):
        return False
    return text.startswith("#EXTM3U") and "#EXT-X-ENDLIST" not in text


def record(entry):
    with record_lock, open(os.path.join(FOLDER, "requests"), "a") as log:
        log.write(json.dumps(entry) + "\n")


def plist_value(value):
    if isinstance(value, bool):
        return "<true/>" if value else "<false/>"
    if isinstance(value, (int, float)):
        return f"<real>{float(value)}</real>"
    if isinstance(value, list):
        return "<array>" + "".join(plist_value(item) for item in value) + "</array>"
    return "<dict>" + "".join(f"<key>{key}</key>{plist_value(item)}" for key, item in value.items()) + "</dict>"


def playback_info():
    position = player.get("time-pos")
    duration = player.get("duration")
    if position is None or duration is None:
        return {"readyToPlay": False}
    ahead = player.get("demuxer-cache-duration") or 0
    if LENGTH == "none":
        return {"duration": 0, "position": 0, "rate": 0, "readyToPlay": True}
    if live:
        return {"duration": 0, "position": position, "rate": 0 if player.get("pause") else 1, "readyToPlay": True}
    return {
        "duration": duration,
        "loadedTimeRanges": [{"start": position, "duration": ahead}],
        "playbackBufferEmpty": ahead == 0,
        "playbackLikelyToKeepUp": True,
        "position": position,
        "rate": 0 if player.get("pause") else 1,
        "readyToPlay": True,
        "seekableTimeRanges": [{"start": 0, "duration": duration}] if player.get("seekable") else [],
    }


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *arguments):
        pass

    def answer(self, status, body=b"", content_type="text/plain", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def handle_request(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode() if length else ""
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        record({"method": self.command, "path": url.path, "query": query, "body": body,
                "session": self.headers.get("X-Apple-Session-ID"), "peer": list(self.client_address)})
        route = (self.command, url.path)
        if route == ("POST", "/play"):
            if REFUSAL == 401:
                return self.answer(401, headers=[("WWW-Authenticate", 'Digest realm="AirPlay", nonce="1"')])
            if REFUSAL:
                return self.answer(REFUSAL)
            fields = dict(line.split(": ", 1) for line in body.splitlines() if ": " in line)
            start = float(fields.get("Start-Position", "0")) * 100
            global live
            live = LENGTH == "reader" and opens_live(fields["Content-Location"])
            player.command("loadfile", fields["Content-Location"], "replace", f"start={start:.4f}%")
            player.command("set_property", "pause", False)
            return self.answer(200)
        if route == ("POST", "/rate"):
            player.command("set_property", "pause", float(query.get("value", "1")) == 0)
            return self.answer(200)
        if route == ("POST", "/scrub"):
            # FFmpeg's reader cannot seek in what it takes for a live stream, whatever is cached.
            if player.get("seekable"):
                player.command("seek", float(query["position"]), "absolute+exact")
            return self.answer(200)
        if route == ("GET", "/playback-info"):
            body = ('<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">' + plist_value(playback_info())
                    + "</plist>").encode()
            return self.answer(200, body, "text/x-apple-plist+xml")
        if route == ("POST", "/stop"):
            player.command("stop")
            return self.answer(200)
        if route == ("POST", "/test/stop-playback"):
            # As when someone stops playback at the receiver itself.
            player.command("stop")
            return self.answer(200)
        return self.answer(404)

    do_GET = do_POST = handle_request


server = http.server.ThreadingHTTPServer((ADDRESS, PORT), Handler)
server.daemon_threads = True
server.serve_forever()
