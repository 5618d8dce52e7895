#!/usr/bin/env python3
"""Checks the test-only host from outside, as a browser would meet it: the token and origin
rules, page files with the injected page interface, commands through the real command table,
core events on the event stream, and a clean stop on SIGTERM. Usage: devhost_test.py GAS_DEVHOST"""
import http.client
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else f": {detail}"))
    if not ok:
        failures.append(name)


def request(port, method, path, body=None, headers=None, host=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    h = {"Host": host or f"127.0.0.1:{port}"}
    h.update(headers or {})
    data = None
    if body is not None:
        data = json.dumps(body).encode()
        h["Content-Type"] = "application/json"
    c.request(method, path, body=data, headers=h)
    r = c.getresponse()
    out = (r.status, dict(r.getheaders()), r.read())
    c.close()
    return out


def main():
    exe = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        pages = os.path.join(tmp, "pages")
        os.makedirs(os.path.join(pages, "assets"))
        with open(os.path.join(pages, "index.html"), "w") as f:
            f.write("<!doctype html><html><head><title>t</title></head><body></body></html>")
        with open(os.path.join(pages, "assets", "a b.js"), "w") as f:
            f.write("export {};")
        card = os.path.join(tmp, "card")
        os.makedirs(card)
        with open(os.path.join(card, "log.csv"), "w") as f:
            f.write("a;b;c\n1;2;3\n")
        data = os.path.join(tmp, "data")
        p = subprocess.Popen([exe, "--data", data, "--pages", pages], stdout=subprocess.PIPE, text=True)
        try:
            line = p.stdout.readline().strip()
            m = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})", line)
            check("first line is the address with port and token", m is not None, line)
            if not m:
                return
            port, token = int(m.group(1)), m.group(2)

            status, _, _ = request(port, "GET", "/")
            check("no token: refused", status == 403, status)
            status, _, _ = request(port, "GET", "/?token=" + "0" * 32)
            check("wrong token: refused", status == 403, status)
            status, headers, body = request(port, "GET", "/?token=" + token)
            cookie = headers.get("Set-Cookie", "").split(";")[0]
            check("token: the page, with the interface script first",
                  status == 200 and b'<head><script src="/__devhost/shell.js"></script><title>' in body, body[:120])
            check("the page carries the content policy",
                  "script-src 'self'" in headers.get("Content-Security-Policy", ""), headers)
            check("the cookie is HttpOnly and SameSite=Strict",
                  "HttpOnly" in headers.get("Set-Cookie", "") and "SameSite=Strict" in headers.get("Set-Cookie", ""), headers)
            auth = {"Cookie": cookie}
            status, _, _ = request(port, "GET", "/", headers=auth, host=f"evil.example:{port}")
            check("another host name: refused", status == 421, status)
            status, _, _ = request(port, "POST", "/__invoke", {"cmd": "objects_list"},
                                   headers={**auth, "Origin": "http://evil.example"})
            check("another origin: refused", status == 403, status)
            status, headers, _ = request(port, "GET", "/assets/a%20b.js", headers=auth)
            check("page files by decoded path, scripts as text/javascript",
                  status == 200 and headers.get("Content-Type") == "text/javascript", (status, headers))
            for bad in ["/../data", "/assets/../../pages/index.html", "/%2e%2e/pages/index.html", "/nothing.js"]:
                status, _, _ = request(port, "GET", bad, headers=auth)
                check(f"{bad}: not served", status == 404, status)
            status, _, shim = request(port, "GET", "/__devhost/shell.js", headers=auth)
            check("the interface script is served", status == 200 and b"__gasShell" in shim, status)

            def invoke(cmd, args=None, headers=auth):
                status, _, body = request(port, "POST", "/__invoke", {"cmd": cmd, "args": args or {}}, headers=headers)
                return status, json.loads(body) if status == 200 else body

            status, answer = invoke("objects_list", headers={"X-Gas-Token": token})
            check("a command through the header token", answer == {"ok": []}, answer)
            status, answer = invoke("nope")
            check("an unknown command fails with the core's text", answer == {"err": "Command nope not found"}, answer)
            _, site = invoke("object_create", {"name": "ГРС-1"})
            oid = site["ok"]["id"]
            _, survey = invoke("survey_create", {"objectId": oid, "date": "2024-03-07", "title": ""})
            sid = survey["ok"]["id"]

            events = []
            ready = threading.Event()

            def listen():
                c = http.client.HTTPConnection("127.0.0.1", port, timeout=20)
                c.request("GET", "/__events", headers={"Host": f"127.0.0.1:{port}", **auth})
                r = c.getresponse()
                ready.set()
                try:
                    while True:
                        line = r.fp.readline()
                        if not line:
                            break
                        if line.startswith(b"data: "):
                            events.append(json.loads(line[6:]))
                except Exception:
                    pass

            t = threading.Thread(target=listen, daemon=True)
            t.start()
            ready.wait(5)
            time.sleep(0.2)
            _, result = invoke("survey_import", {"request": {"object_id": oid, "survey_id": sid, "folders": [card],
                                                              "files": [], "profile_id": None}})
            check("an import answers its report", "ok" in result and result["ok"]["report"]["unknown"], result)
            deadline = time.time() + 5
            while time.time() < deadline and not any(e["payload"].get("current") == "" for e in events):
                time.sleep(0.05)
            check("import progress arrives on the event stream",
                  [e["event"] for e in events][:1] == ["import:progress"] and events[-1]["payload"] == {"done": 1, "total": 1, "current": ""},
                  events)

            request(port, "POST", "/__shell/queue", ["/x", True], headers=auth)
            _, _, a = request(port, "POST", "/__shell/dialog", {"op": "open", "options": {"title": "T"}}, headers=auth)
            _, _, b = request(port, "POST", "/__shell/dialog", {"op": "ask", "options": {"message": "?"}}, headers=auth)
            _, _, c = request(port, "POST", "/__shell/dialog", {"op": "ask", "options": {}}, headers=auth)
            check("dialogs answered from the queue in order, then none",
                  [json.loads(a), json.loads(b), json.loads(c)] == [{"answer": "/x"}, {"answer": True}, {}], (a, b, c))
            _, _, log = request(port, "GET", "/__shell/log", headers=auth)
            check("dialog requests are logged", len(json.loads(log)) == 3, log)
            status, headers, _ = request(port, "GET", "/__pmt/overview/0/0/0", headers=auth)
            check("a tile at the development address, as the scheme answers it",
                  status == 200 and headers.get("Access-Control-Allow-Origin") == "*", (status, headers))
            status, _, _ = request(port, "GET", "/__pmt/elsewhere/0/0/0", headers=auth)
            check("a development tile address of another shape: 404", status == 404, status)

            start = time.time()
            p.send_signal(signal.SIGTERM)
            code = p.wait(timeout=10)
            check("SIGTERM stops it with code 0, the event stream open", code == 0 and time.time() - start < 5,
                  (code, time.time() - start))
        finally:
            if p.poll() is None:
                p.kill()
        half = subprocess.run([exe, "--data", data, "--map-server", "https://127.0.0.1:1"], capture_output=True, text=True)
        check("a map server without its authority certificate is refused", half.returncode == 2, half.stderr)
    print(f"devhost: {'all passed' if not failures else ', '.join(failures)}")
    sys.exit(1 if failures else 0)


main()
