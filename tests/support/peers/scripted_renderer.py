"""A UPnP media renderer that plays nothing and misbehaves on demand. See ScriptedRenderer.h.

Usage: scripted_renderer.py FOLDER ADDRESS PORT [LOCATION...]
"""

import collections
import http.server
import json
import os
import socket
import sys
import threading
import time
from xml.etree import ElementTree
from xml.sax.saxutils import escape

FOLDER, ADDRESS, PORT, *LOCATIONS = sys.argv[1:]
DURATION = 96
SERVICES = ("AVTransport", "RenderingControl", "ConnectionManager")
ACTIONS = ("SetAVTransportURI", "Play", "Pause", "Stop", "Seek")


def format_time(seconds):
    return f"{int(seconds // 3600)}:{int(seconds // 60 % 60):02}:{seconds % 60:06.3f}"


def parse_time(text):
    hours, minutes, seconds = map(float, text.split(":"))
    return hours * 3600 + minutes * 60 + seconds


def elements(values):
    return "".join(f"<{name}>{escape(str(value))}</{name}>" for name, value in values.items())


def envelope(body):
    return f'<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>{body}</s:Body></s:Envelope>'


def description(path):
    """Every path describes a device of its own, whose name is the path's last element."""
    name = path.rsplit("/", 1)[1]
    services = "".join(
        f"<service><serviceType>urn:schemas-upnp-org:service:{service}:1</serviceType>"
        f"<controlURL>/control</controlURL><SCPDURL>/actions</SCPDURL></service>"
        for service in SERVICES
    )
    facts = {
        "deviceType": "urn:schemas-upnp-org:device:MediaRenderer:1",
        "UDN": f"uuid:{name}",
        "friendlyName": name,
        "modelName": "Scripted",
    }
    return f"<root><device>{elements(facts)}<serviceList>{services}</serviceList></device></root>"


def action_list():
    actions = "".join(f"<action><name>{name}</name></action>" for name in ACTIONS)
    return f"<scpd><actionList>{actions}</actionList></scpd>"


class Player:
    def __init__(self):
        self.uri = ""
        self.deferred = None
        self.volume = "23"
        self.mute = "0"
        self.enter("NO_MEDIA_PRESENT", 0)

    def enter(self, state, position):
        self.state, self.origin, self.since = state, position, time.monotonic()

    def position(self):
        played = time.monotonic() - self.since if self.state == "PLAYING" else 0
        return min(self.origin + played, DURATION)

    def perform(self, action, arguments, quirk):
        if self.position() == DURATION:
            self.enter("STOPPED", 0)
        match action:
            case "SetAVTransportURI" if quirk.get("deferred"):
                self.deferred = arguments["CurrentURI"]
            case "SetAVTransportURI":
                self.uri = arguments["CurrentURI"]
                self.enter("STOPPED" if self.uri else "NO_MEDIA_PRESENT", 0)
            case "Play" if self.deferred is not None:
                self.uri, self.deferred = self.deferred, None
                self.enter("PLAYING", 0)
            case "Play":
                self.enter("PLAYING", self.position())
            case "Pause":
                self.enter("PAUSED_PLAYBACK", self.position())
            case "Stop":
                self.enter("STOPPED", 0)
            case "Seek":
                self.enter(self.state, parse_time(arguments["Target"]))
            case "SetVolume":
                self.volume = arguments["DesiredVolume"]
            case "SetMute":
                self.mute = arguments["DesiredMute"]

    def report(self, action):
        duration = format_time(DURATION if self.uri else 0)
        return {
            "GetTransportInfo": {"CurrentTransportState": self.state},
            "GetPositionInfo": {"RelTime": format_time(self.position()), "TrackDuration": duration, "TrackURI": self.uri},
            "GetVolume": {"CurrentVolume": self.volume},
            "GetMute": {"CurrentMute": self.mute},
            "GetProtocolInfo": {"Sink": "http-get:*:audio/mpeg:*,http-get:*:audio/wav:*"},
        }.get(action, {})


class Script:
    """The quirks that the test has asked for, and the record of what was called."""

    def __init__(self):
        self.source = open(os.path.join(FOLDER, "quirks"), "rb")
        self.calls = open(os.path.join(FOLDER, "calls"), "a", buffering=1)
        self.quirks = collections.defaultdict(collections.deque)

    def take(self, request, arguments):
        self.calls.write(json.dumps({"request": request, **arguments}) + "\n")
        for line in self.source.readlines():
            name, quirk = json.loads(line)
            self.quirks[name].append(quirk)
        # A seek may be singled out by its target, as "Seek 00:00:24.500".
        for name in ([f"{request} {arguments['Target']}"] if "Target" in arguments else []) + [request]:
            if self.quirks[name]:
                return self.quirks[name].popleft()
        return {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True
    lock = threading.Lock()
    player = Player()
    script = Script()

    def do_GET(self):
        quirk = self.begin(self.path, {})
        self.answer(quirk, 200, action_list() if self.path == "/actions" else description(self.path))

    def do_POST(self):
        call = ElementTree.fromstring(self.rfile.read(int(self.headers["Content-Length"])))[0][0]
        service, action = call.tag[1:].split("}")
        arguments = {argument.tag: argument.text or "" for argument in call}
        assert self.headers["SOAPAction"] == f'"{service}#{action}"'

        quirk = self.begin(action, arguments)
        if "fault" in quirk:
            error = elements({"errorCode": quirk["fault"], "errorDescription": "Refused"})
            return self.answer(quirk, 500, envelope(f"<s:Fault><detail><UPnPError>{error}</UPnPError></detail></s:Fault>"))
        with self.lock:
            if not quirk.get("ignore"):
                self.player.perform(action, arguments, quirk)
            values = elements(self.player.report(action) | quirk.get("values", {}))
        self.answer(quirk, 200, envelope(f'<u:{action}Response xmlns:u="{service}">{values}</u:{action}Response>'))

    def begin(self, request, arguments):
        with self.lock:
            quirk = self.script.take(request, arguments)
        time.sleep(quirk.get("delay", 0))
        return quirk

    def answer(self, quirk, status, body):
        body = (quirk.get("body", body) + " " * quirk.get("padding", 0)).encode()
        self.send_response(quirk.get("status", status))
        if "location" in quirk:
            self.send_header("Location", quirk["location"])
        self.send_header("Content-Length", len(body))
        self.end_headers()
        self.wfile.write(body)


def answer_searches(searches):
    while True:
        request, searcher = searches.recvfrom(2048)
        if request.startswith(b"M-SEARCH"):
            for location in LOCATIONS:
                searches.sendto(f"HTTP/1.1 200 OK\r\nLOCATION: {location}\r\n\r\n".encode(), searcher)


def join_search_group():
    searches = socket.socket(type=socket.SOCK_DGRAM)
    searches.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    searches.bind(("", 1900))
    membership = socket.inet_aton("239.255.255.250") + socket.inet_aton("0.0.0.0")
    searches.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, membership)
    threading.Thread(target=answer_searches, args=(searches,), daemon=True).start()


class Server(http.server.ThreadingHTTPServer):
    request_queue_size = 64
    address_family = socket.AF_INET6 if ":" in ADDRESS else socket.AF_INET

    def server_bind(self):
        # The inherited one looks up the host's name, which is slow where there is no name server.
        self.socket.bind(self.server_address)


if LOCATIONS:
    join_search_group()
Server((ADDRESS, int(PORT)), Handler).serve_forever()
