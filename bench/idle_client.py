#!/usr/bin/python3
"""Clients for bench/idle_connections.sh.

  idle_client.py hold HOST PORT N
      Opens N TCP connections that never send a byte and keeps N open: a connection the server
      closes is opened again at once. Prints "ready <n>" when N are open (or after 30 s with as
      many as could be opened), then a line per second with the number open and reopened so far.
      Runs until killed.

  idle_client.py probe HOST PORT TLS COUNT
      Makes COUNT ordinary requests (GET /data?id=cpu, one connection each, TLS when TLS is 1),
      one after the other, and prints the median and the worst time to the full response, and
      how many failed (no complete response within 30 s).
"""
import resource
import selectors
import socket
import ssl
import statistics
import sys
import time


def open_idle(host, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setblocking(False)
    try:
        s.connect((host, port))
    except BlockingIOError:
        pass
    except OSError:
        s.close()
        return None
    return s


def hold(host, port, n):
    sel = selectors.DefaultSelector()
    open_count = 0
    reopened = 0
    started = time.monotonic()
    announced = False
    last_report = started
    while True:
        while open_count < n:
            s = open_idle(host, port)
            if s is None:
                break
            sel.register(s, selectors.EVENT_READ)
            open_count += 1
            if announced:
                reopened += 1
        now = time.monotonic()
        if not announced and (open_count >= n or now - started > 30):
            print("ready %d" % open_count, flush=True)
            announced = True
        if announced and now - last_report >= 1:
            print("open %d reopened %d" % (open_count, reopened), flush=True)
            last_report = now
        for key, _ in sel.select(timeout=0.2):
            s = key.fileobj
            try:
                data = s.recv(4096)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                data = b""
            if not data:  # closed (or refused) by the server: open another one
                sel.unregister(s)
                s.close()
                open_count -= 1


def request(host, port, tls, context):
    request_bytes = b"GET /data?id=cpu HTTP/1.1\r\nHost: bench\r\n\r\n"
    t0 = time.monotonic()
    try:
        with socket.create_connection((host, port), timeout=30) as raw:
            s = context.wrap_socket(raw, server_hostname="localhost") if tls else raw
            s.sendall(request_bytes)
            reply = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                reply += chunk
    except OSError:
        return None
    if not reply.startswith(b"HTTP/1.1 200"):
        return None
    return time.monotonic() - t0


def probe(host, port, tls, count):
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    times = []
    failed = 0
    for _ in range(count):
        t = request(host, port, tls, context)
        if t is None:
            failed += 1
        else:
            times.append(t * 1000)
    if times:
        print("median %.2f ms, worst %.1f ms, failed %d of %d" % (statistics.median(times), max(times), failed, count))
    else:
        print("all %d requests failed" % count)


if __name__ == "__main__":
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    if sys.argv[1] == "hold":
        hold(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif sys.argv[1] == "probe":
        probe(sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1", int(sys.argv[5]))
    else:
        sys.exit(__doc__)
