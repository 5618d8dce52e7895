#!/usr/bin/env python3
"""A loopback HTTPS server for the updater's fixtures (test only).

update_server.py ROOT CERT KEY PORT_FILE
Serves the files below ROOT on 127.0.0.1 at a free port, which it writes to PORT_FILE.
In JSON files the text @BASE@ becomes this server's address. A path that
begins with /cut/ serves the file below ROOT with its full length announced and then closes
the connection half way, as a broken download would. Stops by itself after 10 minutes.
"""
import http.server
import os
import ssl
import sys
import threading

root, cert, key, port_file = sys.argv[1:5]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        cut = self.path.startswith("/cut/")
        rel = self.path[len("/cut"):] if cut else self.path
        path = os.path.realpath(os.path.join(root, rel.lstrip("/")))
        if not path.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            body = f.read()
        if path.endswith(".json"):
            base = "https://127.0.0.1:%d" % self.server.server_address[1]
            body = body.replace(b"@BASE@", base.encode())
        self.send_response(200)
        self.send_header("Content-Type", "application/json" if path.endswith(".json") else "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if cut:
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
            return
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
threading.Timer(600, server.shutdown).start()
server.serve_forever()
