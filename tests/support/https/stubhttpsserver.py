#!/usr/bin/env python3
"""A scriptable HTTPS server for tests, on loopback only.

Answers come from a JSON script file that the test replaces atomically; every
request is appended to a log file (one JSON object a line) before it is
answered, so a test that has its answer also finds the request in the log.

Script: {"version": n, "routes": [{"method": "GET", "path": "/x", "answers": [answer, ...]}],
         "dropConnections": n, "singleUseConnections": false}
With singleUseConnections every answer closes its connection, unscripted ones
too, and a held connection ends with a line that is no status line once the script's version changes.
The first n connections accepted under a version are closed before the TLS
handshake and logged as {"dropped": true}: a lost answer that no HTTP stack
sends again by itself (Qt sends a request again when a connection it had
set up closes before the answer).
A route matches the request target exactly, or its path without the query.
A route may also name what the request must hold: "query" {name: value} the
parameters of its query, "body" {name: value} members at the top of its JSON
body. Such a route matches the path without the query when all of them hold;
an exact target comes first, then routes with conditions in script order,
then those without.
The n-th request of a route gets its n-th answer, the last one repeats; the
counts start again whenever the script's version changes. Unscripted
requests get 404.

Answer members (all optional):
  status, reason        status line (200, "OK")
  headers               [[name, value], ...] in order; "Date" replaces the default
  bodyBase64 | bodyFile | generatedBytes
                        the body: given bytes, a file's bytes, or n bytes made on
                        the fly where byte i is i % 251
  declaredLength        -2: the body's length (default), -1: no Content-Length,
                        the connection closes after the body; n: this value
  extraBase64           bytes sent after the body
  delayMs               wait before the status line
  chunkBytes, pauseMs   send the body in chunks with a pause after each
  ending                "answer" (default; a "Connection: close" header closes
                        the connection after the body); "close": close before the status
                        line (Qt's HTTP stack may send the request again then);
                        "hang": send nothing, hold the connection;
                        "stall": send everything, then hold the connection
"""

import argparse
import base64
import http.server
import json
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse

PATTERN_PERIOD = 251
PATTERN = bytes(i % PATTERN_PERIOD for i in range(PATTERN_PERIOD * 261))  # 65511 bytes


class Script:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.version = None
        self.routes = []
        self.counts = {}
        self.dropped = 0

    def document_on_disk(self):
        try:
            with open(self.path, "rb") as handle:
                return json.load(handle)
        except (OSError, ValueError):
            return {}

    def document(self):
        try:
            with open(self.path, "rb") as handle:
                document = json.load(handle)
        except (OSError, ValueError):
            document = {"version": None, "routes": []}
        if document.get("version") != self.version:
            self.version = document.get("version")
            self.counts = {}
            self.dropped = 0
        return document

    def take_connection_drop(self):
        with self.lock:
            document = self.document()
            if self.dropped < int(document.get("dropConnections", 0)):
                self.dropped += 1
                return True
            return False

    def answer_for(self, method, target, body):
        with self.lock:
            document = self.document()
            routes = document.get("routes", [])
            path = target.split("?", 1)[0]
            chosen = None
            passes = (lambda route: route.get("path") == target and not conditional(route),
                      lambda route: route.get("path") == path and conditional(route)
                      and conditions_hold(route, target, body),
                      lambda route: route.get("path") == path and not conditional(route))
            for matches in passes:
                chosen = next((index for index, route in enumerate(routes)
                               if route.get("method") == method and matches(route)), None)
                if chosen is not None:
                    break
            if chosen is None:
                answer = {"status": 404, "reason": "Not Found"}
            else:
                answers = routes[chosen].get("answers") or [{}]
                count = self.counts.get(chosen, 0)
                self.counts[chosen] = count + 1
                answer = answers[min(count, len(answers) - 1)]
            if document.get("singleUseConnections"):
                answer = dict(answer)
                answer["headers"] = list(answer.get("headers", [])) + [["Connection", "close"]]
            return answer


def conditional(route):
    return bool(route.get("query")) or bool(route.get("body"))


def conditions_hold(route, target, body):
    query = urllib.parse.parse_qs(target.split("?", 1)[1] if "?" in target else "", keep_blank_values=True)
    for name, value in (route.get("query") or {}).items():
        if value not in query.get(name, []):
            return False
    wanted = route.get("body") or {}
    if not wanted:
        return True
    try:
        document = json.loads(body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return False
    return isinstance(document, dict) and all(name in document and document[name] == value
                                              for name, value in wanted.items())


class RequestLog:
    def __init__(self, path):
        self.lock = threading.Lock()
        self.handle = open(path, "a", encoding="utf-8")

    def append(self, method, target, headers, body, dropped=False):
        line = json.dumps({"method": method, "target": target, "headers": headers,
                           "bodyBase64": base64.b64encode(body).decode("ascii"), "dropped": dropped})
        with self.lock:
            self.handle.write(line + "\n")
            self.handle.flush()


def body_pieces(answer):
    """The body as a sequence of byte strings, never all of a large one at once."""
    if "bodyFile" in answer:
        with open(answer["bodyFile"], "rb") as handle:
            while True:
                piece = handle.read(65536)
                if not piece:
                    return
                yield piece
    elif "generatedBytes" in answer:
        left = int(answer["generatedBytes"])
        offset = 0
        while left > 0:
            start = offset % PATTERN_PERIOD
            piece = PATTERN[start:start + min(left, len(PATTERN) - start)]
            yield piece
            left -= len(piece)
            offset += len(piece)
    else:
        body = base64.b64decode(answer.get("bodyBase64", ""))
        if body:
            yield body


def body_length(answer):
    if "bodyFile" in answer:
        return os.path.getsize(answer["bodyFile"])
    if "generatedBytes" in answer:
        return int(answer["generatedBytes"])
    return len(base64.b64decode(answer.get("bodyBase64", "")))


def rechunk(pieces, size):
    pending = b""
    for piece in pieces:
        pending += piece
        while len(pending) >= size:
            yield pending[:size]
            pending = pending[size:]
    if pending:
        yield pending


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (OSError, ssl.SSLError):
            self.close_connection = True

    def do_any(self):
        length = int(self.headers.get("Content-Length", "0") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        self.server.log.append(self.command, self.path, [[k, v] for k, v in self.headers.items()], body)
        answer = self.server.script.answer_for(self.command, self.path, body)
        if answer.get("delayMs"):
            time.sleep(answer["delayMs"] / 1000.0)
        ending = answer.get("ending", "answer")
        if ending == "close":
            self.close_connection = True
            return
        if ending == "hang":
            self.hold()
            return
        self.send_answer(answer)
        if ending == "stall":
            self.hold()

    def hold(self):
        # Until the client closes, or, with single-use connections, until the
        # test replaces the script.
        self.close_connection = True
        document = self.server.script.document_on_disk()
        version = document.get("version")
        release = bool(document.get("singleUseConnections"))
        if release:
            self.connection.settimeout(0.1)
        try:
            while True:
                try:
                    if not self.connection.recv(65536):
                        return
                except socket.timeout:
                    if release and self.server.script.document_on_disk().get("version") != version:
                        # No status line: the answer is lost, and no HTTP stack
                        # sends the request once more into the next case.
                        self.connection.settimeout(None)
                        self.wfile.write(b"DROPPED\r\n\r\n")
                        self.wfile.flush()
                        return
        except (OSError, ssl.SSLError):
            pass

    def send_answer(self, answer):
        status = int(answer.get("status", 200))
        reason = answer.get("reason") or self.responses.get(status, ("Scripted",))[0]
        headers = [(str(k), str(v)) for k, v in answer.get("headers", [])]
        names = {k.lower() for k, _ in headers}
        declared = int(answer.get("declaredLength", -2))
        lines = ["HTTP/1.1 %d %s" % (status, reason)]
        if "date" not in names:
            lines.append("Date: " + self.date_time_string())
        lines += ["%s: %s" % header for header in headers]
        if "content-length" not in names:
            if declared == -2:
                lines.append("Content-Length: %d" % body_length(answer))
            elif declared >= 0:
                lines.append("Content-Length: %d" % declared)
        if declared == -1:
            lines.append("Connection: close")
            self.close_connection = True
        if any(k.lower() == "connection" and v.lower() == "close" for k, v in headers):
            self.close_connection = True
        self.wfile.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
        self.wfile.flush()
        pieces = body_pieces(answer)
        chunk = int(answer.get("chunkBytes", 0))
        pause = int(answer.get("pauseMs", 0)) / 1000.0
        if chunk > 0:
            pieces = rechunk(pieces, chunk)
        for piece in pieces:
            self.wfile.write(piece)
            self.wfile.flush()
            if chunk > 0 and pause > 0:
                time.sleep(pause)
        extra = base64.b64decode(answer.get("extraBase64", ""))
        if extra:
            self.wfile.write(extra)
            self.wfile.flush()

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = do_any


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, context, script, log):
        self.context = context
        self.script = script
        self.log = log
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a client that
        # never completes it holds up nobody else.
        if self.script.take_connection_drop():
            self.log.append("", "", [], b"", dropped=True)
            request.close()
            return
        try:
            request.settimeout(None)
            tls = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            request.close()
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            try:
                tls.close()
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port", type=int, default=0)
    arguments = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(arguments.cert, arguments.key)
    server = Server(("127.0.0.1", arguments.port), context, Script(arguments.script), RequestLog(arguments.log))
    print("LISTENING %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
