#!/usr/bin/env python3
"""Builds of the program, scan against scan, round by round.

Each case starts every program given (offscreen, with a settings file that
opens the command server on a free loopback port and no other link, and a
start-up batch that sets the case's scan up), loads the same stack into
each through the link as a controller does, runs one untimed scan in each,
then alternates: in every round each program scans once
(analyzer_exec_2da), the order turned by one program a round, so that a
drift of the machine's load falls on all alike. A scan is timed from the
controller's line to its "IsBusy 0". Only one program works at a time; the
others wait idle with their stacks and maps.

Prints every round's times, then per case the medians, and for every
program after the first, per round, its sign against the first: "slower" or
"faster" by more than LEVEL percent (default 2), else "level"; with each
round the load average of the last minute before it.

    scan_alternate.py FIRST SECOND [THIRD ...] [-- CASE ...]

The cases (all by default), one-pixel steps over the whole image:
    edge-lcf-9   edge position and an LCF with two references, bins of
                 9 x 9 pixels (read from the images' rows)
    edge-lcf-17  the same with bins of 17 x 17 (read through the tables)
    elements     the element analysis of Fe,Co,Ni,Cu (30 maps), one-pixel
                 bins
    lcf          LCF checked and no reference chosen, one-pixel bins

SCAN_ALT_ROUNDS=n (default 8) rounds a case; SCAN_ALT_LEVEL=p the percent
within which a round is level. SCAN_ALT_DATA=folder keeps the stack (and the
references) there and uses it again in the next run; by default a scratch
folder in TMPDIR, removed at the end. LINK_ANSWERS_IMAGES and
LINK_ANSWERS_SIDE choose the stack, as for link_answers.py (100 images of
2048 x 2048, 8 MiB each). Loopback only; the programs are ended at the end
of each case. Linux (reads /proc/loadavg).
"""

import math
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from link_answers import SCENARIOS, SETUP, start_program, write_stack  # noqa: E402

EDGES = (7112.0, 7709.0, 8333.0, 8979.0)


def edge_lcf(half, data):
    return [f"set_view_w {half}", f"set_view_h {half}", "analyzer_sub_mode 0 1 1 0 0 0",
            "analyzer_dEdge_select_mode_midp", "analyzer_dEdge_mid_point_ratio 0.5",
            f'analyzer_set_LCF_std 0 1 0 "{data}/refA.dat" VIC',
            f'analyzer_set_LCF_std 1 1 0 "{data}/refB.dat" VIC',
            "analyzer_set_MLCF 0", "analyzer_set_LCF_as_old 0", "analyzer_set_LCF_range 6950 9150"]


CASES = {
    "edge-lcf-9": lambda data: edge_lcf(4, data),
    "edge-lcf-17": lambda data: edge_lcf(8, data),
    "elements": lambda data: SCENARIOS["elements"],
    "lcf": lambda data: SCENARIOS["lcf"],
}


def write_reference(path, weights):
    """mu of a pixel whose column mixes the stack's four edges by weights."""
    with open(path, "w") as f:
        f.write("# reference for scan_alternate.py\n# energy(eV) mu\n")
        for i in range(1200):
            e = 6900 + 2 * i
            steps = [1 / (1 + math.exp(min(700.0, -(e - e0) / 2.5))) for e0 in EDGES]
            mu = 0.3 + sum(w * 0.4 * s for w, s in zip(weights, steps))
            f.write(f"{e:.1f} {mu:.6f}\n")


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


class Program:
    """One program with the case's set-up, its stack loaded by a controller."""

    def __init__(self, path, work, setup, stack):
        os.makedirs(work, exist_ok=True)
        self.proc, self.peer = start_program(path, work, setup)
        if self.peer is None:
            raise RuntimeError(f"{path} does not listen")
        if self.command(f'load_I1_files_of_pattern NEW "{stack}/" *.tif', 600) is None:
            raise RuntimeError(f"{path}: the stack did not load")

    def command(self, line, limit):
        """Seconds from the line to its "IsBusy 0"; None after limit."""
        after = len(self.peer.lines)
        asked = self.peer.send(line)
        done = self.peer.wait_line(lambda s: s.startswith("IsBusy 0"), after, limit)
        return None if done is None else done[1] - asked

    def end(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def run_case(name, programs, data, stack, rounds, level):
    setup = SETUP + CASES[name](data)
    n = len(programs)
    running = []
    times = [[] for _ in programs]
    signs = [[] for _ in programs]
    try:
        for k, path in enumerate(programs):
            running.append(Program(path, os.path.join(data, f"work-{name}-{k}"), setup, stack))
        for p in running:
            if p.command("analyzer_exec_2da warm", 3600) is None:
                raise RuntimeError("the untimed scan did not end")
        for r in range(rounds):
            time.sleep(1)
            load = load_average()
            got = [0.0] * n
            for k in [(r + i) % n for i in range(n)]:
                t = running[k].command(f"analyzer_exec_2da r{r}", 3600)
                if t is None:
                    raise RuntimeError(f"round {r + 1}: the scan of program {k + 1} did not end")
                got[k] = t
                times[k].append(t)
            line = [f"{name} round {r + 1}: load {load:.1f}; 1: {got[0]:.2f} s"]
            for k in range(1, n):
                change = (got[k] - got[0]) / got[0] * 100
                sign = "level" if abs(change) <= level else ("slower" if change > 0 else "faster")
                signs[k].append(sign)
                line.append(f"{k + 1}: {got[k]:.2f} s ({change:+.1f} %, {sign})")
            print(", ".join(line), flush=True)
    finally:
        for p in running:
            p.end()
    m0 = statistics.median(times[0])
    print(f"{name}: {rounds} rounds, median of 1 {m0:.2f} s", flush=True)
    for k in range(1, n):
        mk = statistics.median(times[k])
        print(f"{name}: median of {k + 1} {mk:.2f} s ({(mk - m0) / m0 * 100:+.1f} %); against 1 slower in "
              f"{signs[k].count('slower')}, level in {signs[k].count('level')}, faster in "
              f"{signs[k].count('faster')} rounds", flush=True)


def main():
    args = sys.argv[1:]
    cut = args.index("--") if "--" in args else len(args)
    programs = [os.path.abspath(a) for a in args[:cut]]
    cases = args[cut + 1:] or list(CASES)
    if len(programs) < 2:
        print(__doc__)
        return 2
    for c in cases:
        if c not in CASES:
            print(f"no case {c}; the cases: {', '.join(CASES)}")
            return 2
    # The programs' debug lines stay out of what is timed.
    os.environ.setdefault("QT_LOGGING_RULES", "lumetra.*.debug=false")
    rounds = int(os.environ.get("SCAN_ALT_ROUNDS", "8"))
    level = float(os.environ.get("SCAN_ALT_LEVEL", "2"))
    images = int(os.environ.get("LINK_ANSWERS_IMAGES", "100"))
    side = int(os.environ.get("LINK_ANSWERS_SIDE", "2048"))
    kept = os.environ.get("SCAN_ALT_DATA")
    data = os.path.abspath(kept) if kept else tempfile.mkdtemp(prefix="scan_alternate_")
    stack = os.path.join(data, f"stack-{images}-{side}")
    try:
        if not os.path.isdir(stack):
            os.makedirs(stack + ".part", exist_ok=True)
            t = time.monotonic()
            write_stack(stack + ".part", images, side)
            os.rename(stack + ".part", stack)
            print(f"stack: {images} images of {side} x {side} written in {time.monotonic() - t:.0f} s")
        write_reference(os.path.join(data, "refA.dat"), (1.0, 0.5, 0.0, 0.0))
        write_reference(os.path.join(data, "refB.dat"), (0.0, 0.0, 0.5, 1.0))
        for k, p in enumerate(programs):
            print(f"{k + 1}: {p}", flush=True)
        for c in cases:
            run_case(c, programs, data, stack, rounds, level)
    finally:
        if not kept:
            shutil.rmtree(data, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
