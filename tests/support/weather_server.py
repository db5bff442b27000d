#!/usr/bin/env python3
"""A weather service on loopback for the station's tests.

Serves what a routes file says, read again on every request so that a test can change the
answers while the station runs. The file is JSON: {"/path": [answer, ...]}; each request to a
path takes the next answer, and the last one stays. An answer is an object with:
  status (default 200), headers ({name: value}), body (text), repeat (the body this many times,
  for oversized answers), delay (seconds before the answer: a server that hangs), drip (seconds
  between bytes of the body), nolength (no Content-Length: the body ends with the connection).
Every request is appended to the log file as one JSON line: method, path, query, headers.
Prints "PORT <n>" once it listens on 127.0.0.1 (over TLS when --cert and --key are given).
"""
import argparse
import json
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--routes", required=True)
parser.add_argument("--log", required=True)
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--lifetime", type=float, default=120, help="ends by itself after this")
args = parser.parse_args()

lock = threading.Lock()
served = {}


def answer_for(path):
    with open(args.routes, encoding="utf-8") as f:
        routes = json.load(f)
    answers = routes.get(path)
    if not answers:
        return {"status": 404, "body": '{"error":true,"reason":"no such path"}'}
    with lock:
        n = served.get(path, 0)
        served[path] = n + 1
    return answers[min(n, len(answers) - 1)]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        with lock, open(args.log, "a", encoding="utf-8") as log:
            log.write(json.dumps({"method": "GET", "path": url.path, "query": url.query,
                                  "headers": dict(self.headers.items())}) + "\n")
        a = answer_for(url.path)
        if a.get("delay"):
            time.sleep(a["delay"])
        body = (a.get("body", "") * int(a.get("repeat", 1))).encode("utf-8")
        try:
            self.send_response(a.get("status", 200))
            headers = {"Content-Type": "application/json"}
            headers.update(a.get("headers", {}))
            for name, value in headers.items():
                self.send_header(name, value)
            if a.get("nolength"):
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if a.get("drip"):
                for i in range(len(body)):
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
                    time.sleep(a["drip"])
            else:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if args.cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Timer(args.lifetime, server.shutdown).start()
print("PORT", server.server_address[1], flush=True)
server.serve_forever()
