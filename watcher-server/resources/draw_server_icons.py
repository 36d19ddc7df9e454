#!/usr/bin/env python3
"""Draws the watcher server's pictures as SVG files.

usage: draw_server_icons.py OUT_DIR
       draw_server_icons.py --top QRC_FILE

The renderer files the pictures under ":/images/images/"; --top rewrites its
collection so that the program finds them under ":/images/".

A file is named after the image the program loads, with ".svg" in place of
".png"; the build renders each one at the size written in its name (WxH before
the suffix; 128 x 128 when the name carries none).
"""
import os
import sys

BLUE = "#4283de"
YELLOW = "#f2c230"
GREY = "#8a8f96"
GREY_LIGHT = "#c4c9cf"
INK = "#2b3038"
PAPER = "#ffffff"


def svg(body, w=48, h=48):
    return ('<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="%d" height="%d" '
            'viewBox="0 0 %d %d">\n%s\n</svg>\n' % (w, h, w, h, body))


def bulb(glass):
    """A light bulb: lit (yellow) while the server runs."""
    return ('<path d="M24 4 a13 13 0 0 0 -8 23 v6 h16 v-6 a13 13 0 0 0 -8 -23 z" fill="%s" '
            'stroke="%s" stroke-width="2.5" stroke-linejoin="round"/>'
            '<path d="M18 37 h12 M19 42 h10" fill="none" stroke="%s" stroke-width="3" stroke-linecap="round"/>'
            % (glass, INK, INK))


def magnifier(glass):
    """A magnifying glass over a bus line: yellow while the scan runs."""
    return ('<circle cx="20" cy="20" r="12" fill="%s" stroke="%s" stroke-width="3.5"/>'
            '<path d="M29 29 l12 12" fill="none" stroke="%s" stroke-width="6" stroke-linecap="round"/>'
            '<path d="M12 20 h4 l2 -5 l4 10 l2 -5 h4" fill="none" stroke="%s" stroke-width="2" '
            'stroke-linejoin="round"/>' % (glass, INK, INK, INK))


def watcher_eye():
    """The program's icon: an eye watching a bus, on the window's blue."""
    return ('<rect x="2" y="2" width="44" height="44" rx="9" fill="%s"/>'
            '<path d="M7 22 q17 -16 34 0 q-17 16 -34 0 z" fill="%s"/>'
            '<circle cx="24" cy="22" r="6" fill="%s"/>'
            '<path d="M9 38 h30" stroke="%s" stroke-width="3" stroke-linecap="round"/>'
            % (BLUE, PAPER, INK, PAPER))


def logo(colour):
    """The maker's mark: the letters QDX in a rounded frame."""
    return ('<rect x="3" y="3" width="120" height="74" rx="12" fill="none" stroke="%s" stroke-width="5"/>'
            '<text x="63" y="55" font-family="sans-serif" font-size="40" font-weight="bold" '
            'text-anchor="middle" fill="%s">QDX</text>' % (colour, colour))


def arrow(points):
    return '<path d="%s" fill="%s"/>' % (points, GREY)


def pictures():
    p = {}
    p["icon_ovs_64x64"] = svg(watcher_eye())
    p["icon_light_48x48"] = svg(bulb(GREY_LIGHT))
    p["icon_light_yellow_48x48"] = svg(bulb(YELLOW))
    p["icon_search_48x48"] = svg(magnifier(PAPER))
    p["icon_search_yellow_48x48"] = svg(magnifier(YELLOW))
    p["logo_qdx"] = svg(logo(PAPER), 126, 80)
    p["logo_qdx_hover"] = svg(logo(YELLOW), 126, 80)
    p["arrow_up_9x9"] = svg(arrow("M24 12 l16 22 h-32 z"))
    p["arrow_down_9x9"] = svg(arrow("M24 36 l16 -22 h-32 z"))
    p["arrow_left_9x9"] = svg(arrow("M12 24 l22 -16 v32 z"))
    p["arrow_right_9x9"] = svg(arrow("M36 24 l-22 -16 v32 z"))
    return p


def move_to_top(qrc):
    with open(qrc) as f:
        text = f.read()
    with open(qrc, "w") as f:
        f.write(text.replace('<qresource prefix="/images">', '<qresource prefix="/">'))
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--top":
        return move_to_top(argv[2])
    if len(argv) != 2:
        sys.stderr.write("usage: draw_server_icons.py OUT_DIR\n")
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name, text in pictures().items():
        with open(os.path.join(argv[1], name + ".svg"), "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
