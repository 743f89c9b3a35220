#!/usr/bin/env python3
"""A loopback HTTPS server for the transport tests.

  loopback_server.py start STATE_DIR   make certificates, serve in the background, return once serving
  loopback_server.py stop STATE_DIR    stop the server started there

STATE_DIR receives ca.pem (both certificates, for QUIB_CA_BUNDLE), port (a
certificate for 127.0.0.1), wrongport (a certificate for another host) and
requests.log: one JSON line per request with its path and headers.

Paths begin with a token of the test's choosing, then a route:
  /T/ok/N        N bytes of "x", with Content-Length
  /T/chunked/N   N bytes of "x", chunked, no Content-Length
  /T/status/C    status C, empty body
  /T/cookie      a Set-Cookie and a small body
  /T/redirect    302 to /T/ok/5
  /T/stall       headers and a few bytes, then silence
  /T/file/NAME   the file NAME of the folder given by --files, 404 when missing
and, with --files, /download/NAME as the archive's file service answers it,
and every path whose start routes.json in that folder names, with the file
it names there (the query left out).
"""
import http.server
import json
import os
import signal
import ssl
import subprocess
import sys
import threading
import time

IDLE_LIMIT = 600  # seconds; a server nobody stops goes by itself


def make_certificate(folder, name, san):
    key, cert = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "1", "-subj", "/CN=" + san.split(":", 1)[1], "-addext", "subjectAltName=" + san],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_path = None
    files = None
    lock = threading.Lock()
    last_request = [time.time()]

    def log_message(self, *args):
        pass

    def record(self):
        Handler.last_request[0] = time.time()
        line = json.dumps({"path": self.path, "port": self.server.server_address[1],
                           "headers": [[k, v] for k, v in self.headers.items()]})
        with Handler.lock, open(Handler.log_path, "a") as log:
            log.write(line + "\n")

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def routed(self, path):
        try:
            routes = json.load(open(os.path.join(Handler.files, "routes.json")))
        except (OSError, ValueError, TypeError):
            return None
        for start, name in routes.items():
            if path.startswith(start):
                return os.path.join(Handler.files, os.path.basename(name))
        return None

    def do_GET(self):
        self.record()
        routed = self.routed(self.path.split("?", 1)[0]) if Handler.files else None
        if routed:
            try:
                with open(routed, "rb") as f:
                    return self.reply(200, f.read())
            except OSError:
                return self.reply(404)
        parts = self.path.split("?", 1)[0].split("/")
        route, rest = (parts[2] if len(parts) > 2 else ""), parts[3:]
        if len(parts) == 3 and parts[1] == "download":
            route, rest = "file", [parts[2]]
        if route == "ok":
            self.reply(200, b"x" * int(rest[0]))
        elif route == "chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            body = b"x" * int(rest[0])
            self.wfile.write(b"%x\r\n%s\r\n0\r\n\r\n" % (len(body), body))
        elif route == "status":
            self.reply(int(rest[0]))
        elif route == "cookie":
            self.reply(200, b"cookie", [("Set-Cookie", "session=loopback; Path=/")])
        elif route == "redirect":
            self.reply(302, b"", [("Location", "/" + parts[1] + "/ok/5")])
        elif route == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            time.sleep(8)
        elif route == "file" and Handler.files and rest and "/" not in rest[0] and rest[0] not in ("", ".", ".."):
            try:
                with open(os.path.join(Handler.files, rest[0]), "rb") as f:
                    self.reply(200, f.read())
            except OSError:
                self.reply(404)
        else:
            self.reply(404)


def serve(cert, key):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    # The handshake happens in the request's thread, so a stuck client holds up no other.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def start(state, files):
    os.makedirs(state, exist_ok=True)
    stop(state)  # a server left by an interrupted run
    for name in ("port", "wrongport", "pid"):
        if os.path.exists(os.path.join(state, name)):
            os.remove(os.path.join(state, name))
    good = make_certificate(state, "loopback", "IP:127.0.0.1")
    wrong = make_certificate(state, "wrong", "DNS:wrong.example")
    with open(os.path.join(state, "ca.pem"), "w") as bundle:
        for cert, _ in (good, wrong):
            bundle.write(open(cert).read())
    Handler.log_path = os.path.join(state, "requests.log")
    Handler.files = files
    open(Handler.log_path, "w").close()
    if os.fork() > 0:
        # The parent returns once the child serves.
        for _ in range(200):
            if os.path.exists(os.path.join(state, "pid")):
                return 0
            time.sleep(0.05)
        return 1
    os.setsid()
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    ports = {"port": serve(*good), "wrongport": serve(*wrong)}
    for name, port in ports.items():
        with open(os.path.join(state, name + ".tmp"), "w") as f:
            f.write(str(port))
        os.rename(os.path.join(state, name + ".tmp"), os.path.join(state, name))
    with open(os.path.join(state, "pid.tmp"), "w") as f:
        f.write(str(os.getpid()))
    os.rename(os.path.join(state, "pid.tmp"), os.path.join(state, "pid"))
    while time.time() - Handler.last_request[0] < IDLE_LIMIT:
        time.sleep(1)
    os._exit(0)


def stop(state):
    try:
        pid = int(open(os.path.join(state, "pid")).read())
    except (OSError, ValueError):
        return 0
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    os.remove(os.path.join(state, "pid"))
    return 0


if __name__ == "__main__":
    args = sys.argv[1:]
    files = None
    if "--files" in args:
        at = args.index("--files")
        files = args[at + 1]
        del args[at:at + 2]
    if len(args) != 2 or args[0] not in ("start", "stop"):
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(start(args[1], files) if args[0] == "start" else stop(args[1]))
