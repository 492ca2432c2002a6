#!/usr/bin/env python3
"""Memory of the program under peers of its links that flood or stall them.

Starts the program (offscreen, in a scratch folder, with a settings file that
opens the command server and the Stars client on free loopback ports), plays
one scenario against it from 127.0.0.1 and prints the program's peak and
final resident memory (VmHWM, VmRSS). Every scenario is bounded in count and
time; the program is ended at the end.

    link_load.py PROGRAM partial   # 500 peers each holding 1 MiB of a line
    link_load.py PROGRAM deaf      # 200 peers that never read, 50,000 commands
    link_load.py PROGRAM stars [M] # a Stars server that never reads, M million
                                   # requests (default 1, at most 10)
    link_load.py PROGRAM idle      # nothing: the program's own footprint
"""

import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

HOST = "127.0.0.1"


def free_port():
    with socket.socket() as s:
        s.bind((HOST, 0))
        return s.getsockname()[1]


def memory(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmHWM", "VmRSS"):
                values[key] = int(rest.split()[0]) // 1024
    return values


def connect(port, timeout=5.0):
    """A peer with a small receive buffer, so that what it leaves unread stays
    with the program rather than with the system."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.settimeout(timeout)
    try:
        s.connect((HOST, port))
    except OSError:
        s.close()
        raise
    return s


def wait_listening(port, proc, limit=120.0):
    end = time.time() + limit
    while time.time() < end and proc.poll() is None:
        try:
            connect(port, 1.0).close()
            return True
        except OSError:
            time.sleep(0.2)
    return False


def settle(pid, seconds, still=5):
    """Waits until the resident memory has not changed for `still` seconds
    (at most seconds)."""
    last, same = None, 0
    end = time.time() + seconds
    while time.time() < end and same < still:
        now = memory(pid)["VmRSS"]
        same = same + 1 if now == last else 0
        last = now
        time.sleep(1.0)


def send_all(s, data, limit):
    """Sends data; False when the program closed the connection or time ran out."""
    s.settimeout(limit)
    try:
        s.sendall(data)
        return True
    except OSError:
        return False


def partial(pid, cmd_port, stars_server):
    line = b"load_I1_files new " + b"x" * ((1 << 20) - 1 - 18)
    peers, held = [], 0
    for _ in range(500):
        try:
            s = connect(cmd_port)
        except OSError:
            continue
        peers.append(s)
        held += send_all(s, line, 10.0)
    settle(pid, 20)
    open_peers = 0
    for s in peers:
        s.setblocking(False)
        try:
            open_peers += s.recv(1) != b""
        except BlockingIOError:
            open_peers += 1
        except OSError:
            pass
    print(f"peers 500, lines sent whole {held}, still connected {open_peers}")
    return peers


def deaf(pid, cmd_port, stars_server):
    peers = []
    for _ in range(200):
        try:
            peers.append(connect(cmd_port))
        except OSError:
            pass
    commands = b"load_I1_files NEW\n" * 50000
    ok = send_all(peers[0], commands, 60.0)
    settle(pid, 180)
    print(f"peers {len(peers)} connected at first, commands sent whole: {ok}")
    return peers


def stars(pid, cmd_port, stars_server):
    stars_server.settimeout(60.0)
    conn, _ = stars_server.accept()
    conn.settimeout(10.0)
    conn.sendall(b"0\n")
    key = conn.recv(1024)
    conn.sendall(b"System>lum Ok: welcome\n")
    time.sleep(0.5)
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    millions = min(int(sys.argv[3]) if len(sys.argv) > 3 else 1, 10)
    requests = b"t>lum IsBusy\n" * 10000
    sent = 0
    for _ in range(100 * millions):
        if not send_all(conn, requests, 30.0):
            break
        sent += 10000
    settle(pid, 30)
    print(f"key line {key!r}, requests sent {sent}")
    return [conn]


def idle(pid, cmd_port, stars_server):
    settle(pid, 10)
    return []


def main():
    program, scenario = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="link_load_")
    cmd_port = free_port()
    stars_server = socket.socket()
    stars_server.bind((HOST, 0))
    stars_server.listen(4)
    with open(os.path.join(work, "lum.key"), "w") as f:
        f.write("secret\n")
    cfg = os.path.join(work, "config.cfg")
    with open(cfg, "w") as f:
        f.write(f"USE_SERVER 1\nTcpServer_IP {HOST}\nTcpServer_PORT {cmd_port}\nUSE_TCP 0\n"
                f"USE_STARS 1\nNAME_ON_STARS lum\nKEY_ON_STARS {work}/lum.key\n"
                f"STARS_IP {HOST}\nSTARS_PORT {stars_server.getsockname()[1]}\n")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with open(os.path.join(work, "program.log"), "w") as log:
        proc = subprocess.Popen([program, "-c", cfg], cwd=work, env=env, stdout=log, stderr=log)
    peers = []
    try:
        if not wait_listening(cmd_port, proc):
            print("the program does not listen")
            return 1
        settle(proc.pid, 10)
        before = memory(proc.pid)
        started = time.time()
        peers = globals()[scenario](proc.pid, cmd_port, stars_server)
        after = memory(proc.pid)
        print(f"{scenario}: RSS at start {before['VmRSS']} MB; after {time.time() - started:.0f} s "
              f"peak {after['VmHWM']} MB, now {after['VmRSS']} MB")
    finally:
        for s in peers:
            s.close()
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
