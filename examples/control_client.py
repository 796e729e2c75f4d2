#!/usr/bin/env python3
"""A handler's loop on the station's control port: start, end, sort each panel by its bin.
Usage: control_client.py [HOST:PORT] [CYCLES] [TOKEN]    (default 127.0.0.1:7070, 3 cycles)"""
import json, socket, sys

addr = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1:7070"
host, port = addr.rsplit(":", 1)
conn = socket.create_connection((host, int(port)), timeout=30)
lines = conn.makefile("r", encoding="utf-8")

def ask(request, **fields):
    conn.sendall((json.dumps(dict(request=request, **fields)) + "\n").encode())
    while True:  # events (when subscribed) come between answers
        answer = json.loads(lines.readline())
        if "event" not in answer:
            if not answer["ok"]:
                sys.exit(f"{request}: {answer['error']}: {answer['message']}")
            return answer

ask("hello", token=sys.argv[3] if len(sys.argv) > 3 else "")
for cycle in range(int(sys.argv[2]) if len(sys.argv) > 2 else 3):
    ask("start")  # the handler has just loaded a fresh set of panels
    end = ask("end", timeoutMs=10000)
    for p in end["positions"]:
        print(f"cycle {cycle} R{p['row']}C{p['col']} {p['verdict']:4} -> bin {p['bin']}  {p.get('reason', '')}")
