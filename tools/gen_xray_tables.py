#!/usr/bin/python3
"""Writes the embedded X-ray data tables resources/Victoreen1.txt and
resources/xray-KLIII.txt.

Data source: xraylib 4.0.0 (Debian package python3-xraylib; T. Schoonjans et
al., "The xraylib library for X-ray-matter interactions. Recent developments",
Spectrochim. Acta B 66 (2011) 776-784), functions EdgeEnergy and LineEnergy,
energies in keV. Wavelengths are hc / E with hc = 12.398424360387684 keV*A.

Five rows of Victoreen1.txt (H, He, Cu, I, U) are fixed texts that the
program's defaults rely on (the Cu K edge 8.98436029 keV is the default
suggested edge; H and He carry no K edge) and are written verbatim. xraylib carries no Victoreen coefficients, so the C
and D cells of every other row are "=" (empty).

A few edge energies are the program's own values, not xraylib's
(EDGE_VALUES); they replace xraylib's in Victoreen1.txt and the wavelength
beside them follows. The Fe K edge is 7.11326288 keV: the program's suggested
edge energy for Fe with K is defined as "7113.26" eV, which xraylib's value
rounded to 7.112 keV cannot give ("7112"). Every other value stays xraylib's.

Run with the system interpreter that has xraylib:
    /usr/bin/python3 tools/gen_xray_tables.py [output folder, default resources/]
The output is deterministic; the generated files are committed.
"""

import os
import sys

import xraylib

EXPECTED_XRAYLIB = "4.0.0"
HC_KEV_ANGSTROM = 12.398424360387684
LAST_EDGE_Z = 92     # Victoreen1.txt: H (1) to U (92), one line each
FIRST_LINE_Z = 3     # xray-KLIII.txt starts at Li
LAST_LINE_Z = 103    # ... and runs as far as xraylib has edge data

# Rows written verbatim (single blanks here; columns are aligned on output).
FIXED_ROWS = {
    1: "H 1 = = 0.0127 0.00000466" + " =" * 15,
    2: "He 2" + " =" * 19,
    29: "Cu 29 8.98436029 1.38 176 48.3 1.1 11.27128836 15.6 0.779 0.954 "
        "12.99624444 = = 0.935 13.26033925 = = = = =",
    53: "I 53 33.16858534 0.3738 1120 1100 5.188 2.3887 122 27.1 4.856 2.5226 "
        "99.6 16.6 4.558 2.7194 43 5.19 = 12.4 0.761",
    92: "U 92 115.009 0.107803887 = = 21.762 0.569727838 = = 20.946 0.591922907 "
        "= = 17.158 0.722602704 = = = = =",
}

# Edge energies (keV) of Victoreen1.txt that the program states itself,
# keyed by (Z, xraylib shell); see the module text.
EDGE_VALUES = {
    (26, xraylib.K_SHELL): 7.11326288,
}

EDGE_TITLES = ["=", "Z",
               "K", "K-lambda", "K-C", "K-D",
               "LI", "LI-lambda", "LI-C", "LI-D",
               "LII", "LII-lambda", "LII-C", "LII-D",
               "LIII", "LIII-lambda", "LIII-C", "LIII-D",
               "M1", "M1-C", "M1-D"]

LINE_COLUMNS = [("Ka2", "line", "KL2_LINE"), ("Ka1", "line", "KL3_LINE"),
                ("Kb", "line", "KM3_LINE"), ("La2", "line", "L3M4_LINE"),
                ("La1", "line", "L3M5_LINE"), ("Lb1", "line", "L2M4_LINE"),
                ("Lb2", "line", "L3N5_LINE"), ("K", "edge", "K_SHELL"),
                ("LIII", "edge", "L3_SHELL"), ("LII", "edge", "L2_SHELL"),
                ("LI", "edge", "L1_SHELL")]


def kev_or_none(lookup, z, code):
    """Energy in keV from an xraylib lookup, or None when xraylib has none."""
    try:
        e = lookup(z, code)
    except ValueError:
        return None
    return e if e > 0 else None


def edge_kev(z, shell):
    return kev_or_none(xraylib.EdgeEnergy, z, shell)


def line_kev(z, line):
    return kev_or_none(xraylib.LineEnergy, z, line)


def number(value, digits):
    return "=" if value is None else "%.*g" % (digits, value)


def edge_row(z):
    if z in FIXED_ROWS:
        return FIXED_ROWS[z].split()
    cells = [xraylib.AtomicNumberToSymbol(z), str(z)]
    for shell in (xraylib.K_SHELL, xraylib.L1_SHELL,
                  xraylib.L2_SHELL, xraylib.L3_SHELL):
        e = EDGE_VALUES.get((z, shell), edge_kev(z, shell))
        cells += [number(e, 10),
                  number(None if e is None else HC_KEV_ANGSTROM / e, 9),
                  "=", "="]
    cells += [number(edge_kev(z, xraylib.M1_SHELL), 10), "=", "="]
    return cells


def aligned(rows):
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    return ["  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() + "\n"
            for r in rows]


def victoreen_lines():
    rows = [EDGE_TITLES] + [edge_row(z) for z in range(1, LAST_EDGE_Z + 1)]
    for r in rows:
        assert len(r) == 21, r
    # Every generated element line carries at least one edge energy.
    for r in rows[1:]:
        assert int(r[1]) in FIXED_ROWS or any(
            r[i] != "=" for i in (2, 6, 10, 14, 18)), r
    return aligned(rows)


def kliii_lines():
    rows = [["#Elm", "Z"] + [c[0] for c in LINE_COLUMNS]]
    for z in range(FIRST_LINE_Z, LAST_LINE_Z + 1):
        cells = [xraylib.AtomicNumberToSymbol(z), str(z)]
        for _, kind, name in LINE_COLUMNS:
            code = getattr(xraylib, name)
            kev = line_kev(z, code) if kind == "line" else edge_kev(z, code)
            cells.append(number(None if kev is None else kev * 1000.0, 8))
        rows.append(cells)
    head = ["# X-ray emission-line and absorption-edge energies in eV.\n",
            "# Source: xraylib %s (EdgeEnergy, LineEnergy); \"=\" marks a value "
            "xraylib does not give.\n" % xraylib.__version__,
            "# Ka2 = K-L2, Ka1 = K-L3, Kb = K-M3, La2 = L3-M4, La1 = L3-M5, "
            "Lb1 = L2-M4, Lb2 = L3-N5.\n"]
    return head + aligned(rows)


def main():
    if xraylib.__version__ != EXPECTED_XRAYLIB:
        sys.stderr.write("note: xraylib %s, the committed tables came from %s\n"
                         % (xraylib.__version__, EXPECTED_XRAYLIB))
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources")
    with open(os.path.join(out, "Victoreen1.txt"), "w", newline="\n") as f:
        f.writelines(victoreen_lines())
    with open(os.path.join(out, "xray-KLIII.txt"), "w", newline="\n") as f:
        f.writelines(kliii_lines())


if __name__ == "__main__":
    main()
