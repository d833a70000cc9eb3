# The honest side of bench/slowclients/slowclients, run in a process of its own so that the attack loop
# cannot slow it: a probe every half second from an address not in the attack, and a kept-alive client
# that asks every 2 s and counts each time its connection was ended. `a` is slowclients' parsed options.
import socket, threading, time


def get_head(path, close=False):
    return ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: slow\r\n%s\r\n" % (
        path, "Connection: close\r\n" if close else "")).encode()


def status_of(answer):
    return int(answer[9:12]) if answer.startswith(b"HTTP/1.1 ") and answer[9:12].isdigit() else None


def one_probe(a, port, started, out):
    begin, status = time.monotonic(), None
    try:
        with socket.socket() as s:
            s.settimeout(10)
            s.bind((a.probe_from, 0))
            s.connect(("127.0.0.1", port))
            if a.probe_form:
                body = b"selectedFiles=x"
                s.sendall(b"POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                          b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body))
                time.sleep(0.3)
                s.sendall(body)
            else:
                time.sleep(a.probe_delay / 1000)
                s.sendall(get_head(a.path, close=True))
            answer = b""
            while b"\r\n" not in answer:
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
            status = status_of(answer)
    except OSError:
        pass
    out.put(("probe", begin - started, time.monotonic() - begin, status))


def read_answer(s):
    """Reads one whole answer with a Content-Length from a kept connection; returns its status or None."""
    answer = b""
    while b"\r\n\r\n" not in answer:
        chunk = s.recv(65536)
        if not chunk:
            return None
        answer += chunk
    head, _, body = answer.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(body) < length:
        chunk = s.recv(65536)
        if not chunk:
            return None
        body += chunk
    return status_of(head)


def honest(a, port, started, stop, out):
    s = None
    while not stop.is_set():
        begin, status = time.monotonic(), None
        try:
            if s is None:
                s = socket.socket()
                s.settimeout(10)
                s.bind((a.honest_from, 0))
                s.connect(("127.0.0.1", port))
            s.sendall(get_head(a.path))
            status = read_answer(s)
        except OSError:
            pass
        if status is None and s is not None:
            s.close()
            s = None
        out.put(("honest", begin - started, time.monotonic() - begin, status))
        stop.wait(2)
    if s is not None:
        s.close()


def honest_side(a, port, started, stop, out):
    """Runs the probe and the kept client until stop is set; results go to out as (kind, at, took, status)."""
    keeper = threading.Thread(target=honest, args=(a, port, started, stop, out))
    keeper.start()
    probes = []
    while not stop.wait(0.5):
        probes = [t for t in probes if t.is_alive()]
        if len(probes) < 40:  # each gives up after 10 s: never more than about 20 at once
            t = threading.Thread(target=one_probe, args=(a, port, started, out))
            t.start()
            probes.append(t)
    for t in probes + [keeper]:
        t.join(15)
