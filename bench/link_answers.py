#!/usr/bin/env python3
"""How long a peer of the command link waits for its answers during a 2D
analysis.

Writes a stack of 16-bit TIFF images over the Fe, Co, Ni and Cu K edges into
a scratch folder (TMPDIR chooses where; 8 MiB an image of 2048 x 2048),
starts the program (offscreen, with a settings file that opens the command
server on a free loopback port and no other link, and a start-up batch that
sets the scan up), loads the stack through the link as a controller does,
then sends the scan (analyzer_exec_2da) from that controller while a second
peer sends a line the link answers at once ("IsBusy 1") every 50 ms. Prints
how long the controller waited for its own "IsBusy 1", the scan's time, and
the probes' waits: the longest, the 99th percentile and how many waited
more than 200 ms. Loopback only; the program is ended at the end.

    link_answers.py PROGRAM elements   # one-pixel blocks, the element
                                       # analysis of Fe,Co,Ni,Cu (30 maps)
    link_answers.py PROGRAM lcf        # one-pixel blocks, LCF checked and
                                       # no reference chosen

LINK_ANSWERS_IMAGES=n (default 100) and LINK_ANSWERS_SIDE=n (default 2048)
choose the stack; LINK_ANSWERS_REPEAT=n scans n times in the one program;
LINK_ANSWERS_KEEP=1 keeps the scratch folder (the program's output is in
program.log there).
The probe is a pattern load of a folder that holds no image: it waits behind
the scan in the interpreter and loads nothing once the scan has ended. The
link takes at most 1000 commands waiting, so the probes stop after 998 (some
50 s into a scan; the line says how far they went): a longer scan is
measured over its first 50 s (LINK_ANSWERS_IMAGES=50 halves its time).
"""

import array
import math
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

HOST = "127.0.0.1"
PROBE_MS = 50


def free_port():
    with socket.socket() as s:
        s.bind((HOST, 0))
        return s.getsockname()[1]


def write_tiff(path, side, rows):
    """An uncompressed single-strip 16-bit grey TIFF; rows: one bytes object
    per row, little-endian."""
    data = b"".join(rows)
    entries = [
        (256, 4, 1, side), (257, 4, 1, side), (258, 3, 1, 16), (259, 3, 1, 1),
        (262, 3, 1, 1), (273, 4, 1, 0), (277, 3, 1, 1), (278, 4, 1, side),
        (279, 4, 1, len(data)), (284, 3, 1, 1),
    ]
    ifd_size = 2 + 12 * len(entries) + 4
    data_at = 8 + ifd_size
    out = bytearray(b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", len(entries)))
    for tag, kind, count, value in entries:
        if tag == 273:
            value = data_at
        if kind == 3:
            out += struct.pack("<HHIHH", tag, kind, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, count, value)
    out += struct.pack("<I", 0)
    with open(path, "wb") as f:
        f.write(out)
        f.write(data)


def write_stack(folder, images, side):
    """Image k at 6950 + 22 k eV: every column a mixture of the four edges,
    every row adds r % 7."""


    edges = (7112.0, 7709.0, 8333.0, 8979.0)
    names = []
    for k in range(images):
        e = 6950 + 22 * k
        steps = [1 / (1 + math.exp(min(700.0, -(e - e0) / 2.5))) for e0 in edges]
        base = array.array("H")
        for x in range(side):
            w = [(x * (i + 1)) % 97 / 97.0 for i in range(4)]
            mu = 0.3 + sum(wi * 0.4 * s for wi, s in zip(w, steps))
            base.append(int(round(30000 * math.exp(-mu))))
        rows = []
        for r in range(7):
            row = array.array("H", (v + r for v in base))
            if sys.byteorder != "little":
                row.byteswap()
            rows.append(row.tobytes())
        name = os.path.join(folder, f"edge_{e:04d}_0000.tif")
        write_tiff(name, side, [rows[r % 7] for r in range(side)])
        names.append(name)
    return names


class Peer:
    """A connection whose lines are read in a thread of their own, each with
    the time it arrived."""

    def __init__(self, port):
        self.port = port
        self.sock = socket.create_connection((HOST, port), timeout=10)
        self.sock.settimeout(None)
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        buf = b""
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            now = time.monotonic()
            buf += chunk
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                with self.cond:
                    self.lines.append((now, line.decode("latin-1")))
                    self.cond.notify_all()

    def send(self, text):
        self.sock.sendall(text.encode() + b"\n")
        return time.monotonic()

    def wait_line(self, predicate, after, limit):
        """The first line from index `after` on that satisfies predicate:
        (index, time, text), or None after limit seconds."""
        end = time.monotonic() + limit
        with self.cond:
            while True:
                for i in range(after, len(self.lines)):
                    if predicate(self.lines[i][1]):
                        return i, self.lines[i][0], self.lines[i][1]
                left = end - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)


# The link drops a command while 1000 of its commands wait for their ends
# (the scan's among them): the probes stop short of that, or their answers
# could no longer be told apart.
MAX_PROBES = 998


def prober(port, empty, stop, sent):
    peer = Peer(port)
    line = f'load_I1_files_of_pattern ADD "{empty}/" none.tif'
    next_at = time.monotonic()
    while not stop.is_set() and len(sent) < MAX_PROBES:
        sent.append(peer.send(line))
        next_at += PROBE_MS / 1000.0
        time.sleep(max(0.0, next_at - time.monotonic()))
    return peer


def start_program(program, work, setup):
    """Starts program in work (offscreen, its output into work/program.log)
    with a settings file that opens the command server on a free loopback
    port and no other link, and a start-up batch of the lines of setup;
    returns the process and a controller connected to it (None when the
    program does not listen within 2 minutes)."""
    port = free_port()
    cfg = os.path.join(work, "config.cfg")
    with open(cfg, "w") as f:
        f.write(f"USE_SERVER 1\nTcpServer_IP {HOST}\nTcpServer_PORT {port}\nUSE_TCP 0\nUSE_STARS 0\n")
    bat = os.path.join(work, "setup.bat")
    with open(bat, "w") as f:
        f.write("\n".join(setup) + "\n:end\n")
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    with open(os.path.join(work, "program.log"), "w") as log:
        proc = subprocess.Popen([program, "-e", "-c", cfg, "-b", bat, "-x"], cwd=work, env=env,
                                stdout=log, stderr=log)
    end = time.monotonic() + 120
    controller = None
    while controller is None and time.monotonic() < end and proc.poll() is None:
        try:
            controller = Peer(port)
        except OSError:
            time.sleep(0.2)
    return proc, controller


# The stack's energies from the file names, no I0, one-pixel blocks.
SETUP = ["eng_by_name_i1", "set_i1_energy_pattern \\d\\d\\d\\d_\\d\\d\\d\\d", "eng_by_name_factor_i1 1",
         "Use_I0 0", "set_analyze_w 0", "set_analyze_h 0", "analyzer_select_main_mode_2da"]

SCENARIOS = {
    "elements": ["set_view_w 0", "set_view_h 0", "analyzer_sub_mode 0 0 0 1 0 0",
                 "analyzer_target_elements Fe,Co,Ni,Cu"],
    "lcf": ["set_view_w 0", "set_view_h 0", "analyzer_sub_mode 0 0 1 0 0 0"],
}


def main():
    program, scenario = os.path.abspath(sys.argv[1]), sys.argv[2]
    images = int(os.environ.get("LINK_ANSWERS_IMAGES", "100"))
    side = int(os.environ.get("LINK_ANSWERS_SIDE", "2048"))
    repeat = int(os.environ.get("LINK_ANSWERS_REPEAT", "1"))
    work = tempfile.mkdtemp(prefix="link_answers_")
    stack = os.path.join(work, "stack")
    empty = os.path.join(work, "empty")
    os.makedirs(stack)
    os.makedirs(empty)
    proc = None
    try:
        t = time.monotonic()
        write_stack(stack, images, side)
        print(f"stack: {images} images of {side} x {side} written in {time.monotonic() - t:.0f} s")
        proc, controller = start_program(program, work, SETUP + SCENARIOS[scenario])
        if controller is None:
            print("the program does not listen")
            return 1
        t = time.monotonic()
        controller.send(f'load_I1_files_of_pattern NEW "{stack}/" *.tif')
        if not controller.wait_line(lambda s: s.startswith("IsBusy 0"), 0, 600):
            print("the stack did not load")
            return 1
        print(f"loaded in {time.monotonic() - t:.1f} s")
        time.sleep(2)
        for run in range(repeat):
            stop = threading.Event()
            sent = []
            holder = {}
            thread = threading.Thread(target=lambda: holder.update(peer=prober(controller.port, empty, stop, sent)))
            thread.start()
            time.sleep(1)
            after = len(controller.lines)
            asked = controller.send("analyzer_exec_2da rec")
            busy = controller.wait_line(lambda s: s.startswith("IsBusy 1"), after, 600)
            done = controller.wait_line(lambda s: s.startswith("IsBusy 0"), after, 3600)
            time.sleep(0.5)
            stop.set()
            thread.join()
            probe = holder["peer"]
            time.sleep(1)
            with probe.cond:
                answers = [t for t, s in probe.lines if s.startswith("IsBusy 1")]
            timed = [(a - s, s - asked) for s, a in zip(sent, answers)]
            waits = sorted(w for w, _ in timed)
            unanswered = len(sent) - len(answers)
            p99 = waits[min(len(waits) - 1, int(0.99 * len(waits)))] if waits else 0
            worst = max(timed) if timed else (0, 0)
            covered = (sent[-1] - asked) if sent else 0
            print(f"{scenario} run {run + 1}: controller's IsBusy 1 after {(busy[1] - asked) * 1000:.0f} ms; "
                  f"scan {(done[1] - asked):.1f} s; probes {len(sent)} (the last sent {covered:+.1f} s from "
                  f"the scan's line), longest wait {worst[0] * 1000:.0f} ms (sent {worst[1]:+.1f} s), "
                  f"p99 {p99 * 1000:.0f} ms, over 200 ms {sum(w > 0.2 for w in waits)}, unanswered {unanswered}")
            # The probes' loads of nothing run after the scan: the next scan
            # would wait behind them.
            probe.wait_line(lambda s: False, 0, 0)
            end = time.monotonic() + 600
            while time.monotonic() < end:
                with probe.cond:
                    ended = sum(s.startswith("IsBusy 0") for _, s in probe.lines)
                if ended >= len(answers):
                    break
                time.sleep(0.2)
            probe.sock.close()
    finally:
        if proc is not None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(20)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        log = os.path.join(work, "program.log")
        if os.path.exists(log):
            print(f"the program's output: {os.path.getsize(log)} bytes")
        if os.environ.get("LINK_ANSWERS_KEEP"):
            print(f"kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
