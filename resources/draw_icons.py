#!/usr/bin/env python3
"""Draws every picture of the client's resource collection with ImageMagick.

The pictures are our own artwork: simple shapes and text, drawn here so that anyone can change
and redraw them. Run it from anywhere; it rewrites resources/icons/*.png and resources/icons.qrc.

    python3 resources/draw_icons.py
"""
import hashlib
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "icons")
FONT = "DejaVu-Sans-Bold"

# Every ISO 3166-1 alpha-2 code, plus the codes the service uses beside them ("UK" for the
# United Kingdom, "QZ" for its default location, "EU" and "XK").
COUNTRY_CODES = """
AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS
BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM DO DZ EC EE
EG EH ER ES ET FI FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM
HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC
LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA
NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW
SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO
TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS YE YT ZA ZM ZW
UK QZ EU XK
""".split()

PALETTE = ["#c8102e", "#ffffff", "#003da5", "#009a44", "#ffcd00", "#000000", "#ff6a13",
           "#6cace4", "#7a1f3d", "#00843d"]


def magick(*args):
    subprocess.run(["convert", *args], check=True)


def out(name):
    return os.path.join(OUT, name)


def flag(code):
    """A flag-like picture: three stripes in colours picked from the code, the code on top."""
    digest = hashlib.sha256(code.encode()).digest()
    colours = []
    for b in digest:
        c = PALETTE[b % len(PALETTE)]
        if c not in colours:
            colours.append(c)
        if len(colours) == 3:
            break
    w, h = 48, 32
    draw = []
    if digest[5] % 2:
        for i, c in enumerate(colours):
            draw += ["-fill", c, "-draw", f"rectangle {i * 16},0 {i * 16 + 15},{h - 1}"]
    else:
        for i, c in enumerate(colours):
            y0 = i * h // 3
            y1 = (i + 1) * h // 3 - 1
            draw += ["-fill", c, "-draw", f"rectangle 0,{y0} {w - 1},{y1}"]
    if digest[6] % 3 == 0:
        draw += ["-fill", colours[(digest[7] % 2) + 1], "-draw", "circle 24,16 24,22"]
    magick("-size", f"{w}x{h}", "xc:white", *draw,
           "-font", FONT, "-pointsize", "13", "-gravity", "center",
           "-stroke", "#000000", "-strokewidth", "3", "-annotate", "+0+0", code,
           "-stroke", "none", "-fill", "#ffffff", "-annotate", "+0+0", code,
           "-fill", "none", "-stroke", "#555555", "-strokewidth", "1",
           "-draw", f"rectangle 0,0 {w - 1},{h - 1}", out(f"{code}.png"))


def shield(name, size, fill, mark):
    """The product's mark: a shield with a check, a dot or a slash inside."""
    s = size / 64.0
    pts = [(32, 4), (56, 12), (54, 36), (32, 60), (10, 36), (8, 12)]
    poly = " ".join(f"{x * s:.1f},{y * s:.1f}" for x, y in pts)
    args = ["-size", f"{size}x{size}", "xc:none", "-fill", fill, "-stroke", "#ffffff",
            "-strokewidth", f"{max(1.0, 2 * s):.1f}", "-draw", f"polygon {poly}",
            "-stroke", "#ffffff", "-strokewidth", f"{5 * s:.1f}", "-fill", "none"]
    if mark == "check":
        args += ["-draw", f"polyline {20 * s:.1f},{32 * s:.1f} {29 * s:.1f},{41 * s:.1f} "
                          f"{44 * s:.1f},{23 * s:.1f}"]
    elif mark == "slash":
        args += ["-draw", f"line {22 * s:.1f},{22 * s:.1f} {42 * s:.1f},{42 * s:.1f}",
                 "-draw", f"line {42 * s:.1f},{22 * s:.1f} {22 * s:.1f},{42 * s:.1f}"]
    else:
        args += ["-fill", "#ffffff", "-stroke", "none",
                 "-draw", f"circle {32 * s:.1f},{30 * s:.1f} {32 * s:.1f},{38 * s:.1f}"]
    magick(*args, out(name))


def badge(name, size, fill, text):
    """A round status badge with a symbol drawn as text."""
    r = size / 2 - 2
    magick("-size", f"{size}x{size}", "xc:none", "-fill", fill,
           "-draw", f"circle {size / 2},{size / 2} {size / 2},{size / 2 - r}",
           "-font", FONT, "-pointsize", str(int(size * 0.6)), "-fill", "#ffffff",
           "-gravity", "center", "-annotate", "+0+0", text, out(name))


def phone(name, w, h):
    magick("-size", f"{w}x{h}", "xc:none", "-fill", "#2d3e50", "-stroke", "none",
           "-draw", f"roundrectangle 1,1 {w - 2},{h - 2} {w // 6},{w // 6}",
           "-fill", "#8fd3fe", "-draw", f"rectangle {w // 8},{h // 8} {w - 1 - w // 8},{h * 3 // 4}",
           "-fill", "#ffffff", "-draw",
           f"circle {w // 2},{h * 7 // 8} {w // 2},{h * 7 // 8 - max(2, w // 10)}", out(name))


def computer(name, w, h):
    magick("-size", f"{w}x{h}", "xc:none", "-fill", "#2d3e50",
           "-draw", f"rectangle 2,0 {w - 3},{h * 3 // 4}",
           "-fill", "#8fd3fe", "-draw", f"rectangle 5,3 {w - 6},{h * 3 // 4 - 3}",
           "-fill", "#2d3e50",
           "-draw", f"rectangle {w // 2 - 3},{h * 3 // 4} {w // 2 + 2},{h - 4}",
           "-draw", f"rectangle {w // 4},{h - 4} {w * 3 // 4},{h - 1}", out(name))


def main():
    if not shutil.which("convert"):
        sys.exit("ImageMagick's convert is needed (apt-get install imagemagick)")
    os.makedirs(OUT, exist_ok=True)
    for f in os.listdir(OUT):
        if f.endswith(".png"):
            os.remove(os.path.join(OUT, f))

    shield("tray-icon.png", 64, "#5b6670", "dot")
    shield("connected.png", 87, "#1aa260", "check")
    shield("disconnected.png", 87, "#9aa3ab", "slash")
    shield("logo.png", 128, "#0070d2", "check")
    shield("tavrin-vpn.png", 256, "#0070d2", "check")
    magick("-size", "16x16", "xc:none", "-fill", "#27c93f", "-draw", "circle 8,8 8,3",
           out("green-dot.png"))
    badge("message-ok.png", 75, "#1aa260", "\u2713")
    badge("message-info.png", 75, "#0070d2", "i")
    badge("message-error.png", 75, "#de3c5f", "!")
    magick("-size", "81x81", "xc:none", "-fill", "#0070d2",
           "-draw", "circle 40,40 40,2", "-fill", "#ffffff", "-stroke", "none",
           "-draw", "polygon 40,14 62,40 49,40 49,66 31,66 31,40 18,40", out("upgrade.png"))
    magick("-size", "81x81", "xc:none", "-fill", "#f5b301",
           "-draw", "circle 40,40 40,2", "-fill", "#ffffff",
           "-draw", "polygon 18,52 22,26 32,38 40,20 48,38 58,26 62,52",
           "-font", FONT, "-pointsize", "13", "-fill", "#7a4d00", "-gravity", "south",
           "-annotate", "+0+10", "VIP", out("vip_logo.png"))
    magick("-size", "30x30", "xc:none", "-stroke", "#65696c", "-strokewidth", "3",
           "-draw", "line 6,6 24,24", "-draw", "line 24,6 6,24", out("close.png"))
    phone("phone.png", 56, 95)
    phone("phone2.png", 25, 48)
    computer("pc.png", 40, 30)
    for code in COUNTRY_CODES:
        flag(code)

    names = sorted(f for f in os.listdir(OUT) if f.endswith(".png"))
    with open(os.path.join(HERE, "icons.qrc"), "w", encoding="utf-8") as qrc:
        qrc.write("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/icons\">\n")
        for n in names:
            qrc.write(f"    <file alias=\"{n}\">icons/{n}</file>\n")
        qrc.write("  </qresource>\n</RCC>\n")
    print(f"{len(names)} pictures in {OUT}")


if __name__ == "__main__":
    main()
