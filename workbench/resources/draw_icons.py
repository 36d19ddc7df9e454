#!/usr/bin/env python3
"""Draws the workbench's pictures as SVG files.

usage: draw_icons.py OUT_DIR

The pictures of the form and the models go into OUT_DIR itself; the mnemonic
rendering icons of rendering_icons.py go into OUT_DIR/rendering.

Every picture is drawn on a 48 x 48 grid with a few flat shapes in one small
palette, so that the set reads the same at 16, 24 and 32 pixels. A file is
named after the image that the program loads, with ".svg" in place of ".png";
the build renders each one at the size written in its name (WxH before the
suffix; 128 x 128 when the name carries none).
"""
import os
import sys

# Palette: one blue for actions, green for "running / good", red for
# "stopped / error", amber for folders and warnings, yellow for a lit lamp,
# greys for "off".
BLUE = "#2f6db5"
BLUE_LIGHT = "#8fb4e3"
GREEN = "#2e9a48"
RED = "#c8382e"
AMBER = "#e3a21a"
AMBER_DARK = "#b67d0c"
YELLOW = "#ffd43b"
GREY = "#6b7480"
GREY_LIGHT = "#c4c9cf"
PAPER = "#ffffff"
INK = "#2b3038"


def svg(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="48" height="48" '
            'viewBox="0 0 48 48">\n%s\n</svg>\n' % body)


def stroke(colour, width=3.5, fill="none", join="round"):
    return ('fill="%s" stroke="%s" stroke-width="%s" stroke-linecap="round" stroke-linejoin="%s"'
            % (fill, colour, width, join))


# --- building blocks -----------------------------------------------------------

def page(x=9, y=4, w=28, h=38):
    """A sheet of paper with a folded corner."""
    f = 9
    return ('<path d="M%d %d h%d l%d %d v%d h-%d z" fill="%s" stroke="%s" stroke-width="2.5" '
            'stroke-linejoin="round"/>'
            '<path d="M%d %d v%d h%d" fill="none" stroke="%s" stroke-width="2.5" stroke-linejoin="round"/>'
            % (x, y, w - f, f, f, h - f, w, PAPER, INK, x + w - f, y, f, f, INK))


def badge(cx, cy, colour, inner):
    return '<circle cx="%d" cy="%d" r="10" fill="%s"/>%s' % (cx, cy, colour, inner)


def plus(cx, cy, r=5.5, colour=PAPER):
    return '<path d="M%s %s h%s M%s %s v%s" %s/>' % (cx - r, cy, 2 * r, cx, cy - r, 2 * r, stroke(colour, 3.5))


def cross(cx, cy, r=4.5, colour=PAPER):
    return ('<path d="M%s %s l%s %s M%s %s l%s %s" %s/>'
            % (cx - r, cy - r, 2 * r, 2 * r, cx + r, cy - r, -2 * r, 2 * r, stroke(colour, 3.5)))


def folder(colour=AMBER, dark=AMBER_DARK, open_=False):
    back = '<path d="M4 12 h14 l4 4 h20 v24 h-38 z" fill="%s" stroke="%s" stroke-width="2.5" stroke-linejoin="round"/>' % (
        dark, dark)
    if open_:
        front = ('<path d="M4 40 l6 -18 h36 l-6 18 z" fill="%s" stroke="%s" stroke-width="2.5" '
                 'stroke-linejoin="round"/>' % (colour, dark))
    else:
        front = ('<path d="M4 20 h38 v20 h-38 z" fill="%s" stroke="%s" stroke-width="2.5" '
                 'stroke-linejoin="round"/>' % (colour, dark))
    return back + front


def floppy():
    return ('<path d="M6 6 h30 l6 6 v30 h-36 z" fill="%s" stroke="%s" stroke-width="2.5" stroke-linejoin="round"/>'
            '<rect x="13" y="6" width="18" height="12" fill="%s"/>'
            '<rect x="25" y="8" width="4" height="8" fill="%s"/>'
            '<rect x="11" y="26" width="26" height="16" fill="%s"/>' % (BLUE, BLUE, PAPER, BLUE, PAPER))


def circle_sign(colour, inner):
    return '<circle cx="24" cy="24" r="20" fill="%s"/>%s' % (colour, inner)


def glossy(colour, cx=24, cy=24, r=19):
    """A round status light with a highlight, like a lamp seen from the front."""
    return ('<circle cx="%d" cy="%d" r="%d" fill="%s" stroke="%s" stroke-width="2"/>'
            '<ellipse cx="%d" cy="%d" rx="%d" ry="%d" fill="#ffffff" fill-opacity="0.45"/>'
            % (cx, cy, r, colour, INK, cx - 3, cy - r // 2, r * 2 // 3, r // 3))


def arbiter(colour):
    """The bus arbiter: a conductor's baton over a cycle of three stations."""
    return ('<circle cx="24" cy="26" r="14" %s/>'
            '<circle cx="24" cy="12" r="4.5" fill="%s"/>'
            '<circle cx="12" cy="33" r="4.5" fill="%s"/>'
            '<circle cx="36" cy="33" r="4.5" fill="%s"/>'
            '<path d="M24 26 l10 -16" %s/>' % (stroke(colour, 3), colour, colour, colour, stroke(INK, 3.5)))


def triangle(colour, x=14, y=10, h=28):
    return '<path d="M%d %d l%d %d l-%d %d z" fill="%s" stroke="%s" stroke-width="2" stroke-linejoin="round"/>' % (
        x, y, int(h * 0.9), h // 2, int(h * 0.9), h // 2, colour, colour)


def square(colour, x=12, size=24):
    return '<rect x="%d" y="%d" width="%d" height="%d" rx="3" fill="%s"/>' % (x, x, size, size, colour)


def curved_arrow(mirror=False):
    body = ('<path d="M14 20 h16 a10 10 0 0 1 0 20 h-10" %s/>'
            '<path d="M6 20 l10 -9 v18 z" fill="%s"/>' % (stroke(BLUE, 4.5), BLUE))
    if mirror:
        return '<g transform="translate(48 0) scale(-1 1)">%s</g>' % body
    return body


def plug(colour, joined):
    """Two plug halves on a cable: apart when disconnected, pushed together when connected."""
    gap = 0 if joined else 6
    left = ('<path d="M2 24 h8" %s/><rect x="10" y="15" width="%d" height="18" rx="3" fill="%s"/>'
            '<path d="M%d 19 h6 M%d 29 h6" %s/>'
            % (stroke(INK, 4), 10, colour, 20, 20, stroke(colour, 3.5)))
    right = ('<g transform="translate(%d 0)"><rect x="26" y="13" width="12" height="22" rx="3" fill="%s"/>'
             '<path d="M38 24 h8" %s/></g>' % (gap, colour, stroke(INK, 4)))
    if joined:
        return left + right
    spark = '<path d="M23 8 l3 6 l-4 2 l3 6" %s/>' % stroke(RED, 2.5)
    return left + right + spark


def link(colour, broken):
    """Two chain links; broken ones stand apart with a red gap."""
    if broken:
        return ('<rect x="4" y="17" width="18" height="14" rx="7" %s/>'
                '<rect x="26" y="17" width="18" height="14" rx="7" %s/>'
                '<path d="M22 10 l4 -4 M24 42 l4 -4" %s/>' % (stroke(colour, 4), stroke(colour, 4), stroke(RED, 3)))
    return ('<rect x="4" y="17" width="22" height="14" rx="7" %s/>'
            '<rect x="22" y="17" width="22" height="14" rx="7" %s/>' % (stroke(colour, 4), stroke(colour, 4)))


def gear(cx=24, cy=24, r=14, colour=GREY, teeth=8):
    import math
    pts = []
    for i in range(teeth * 2):
        a = math.pi * i / teeth
        rr = r + 4 if i % 2 == 0 else r
        for da in (-0.18, 0.18):
            pts.append("%.2f %.2f" % (cx + rr * math.cos(a + da), cy + rr * math.sin(a + da)))
    return ('<path d="M%s z" fill="%s"/><circle cx="%d" cy="%d" r="%d" fill="%s"/>'
            % (" L".join(pts), colour, cx, cy, r // 2, PAPER))


def question_mark(colour=PAPER):
    return ('<path d="M17 18 a7 7 0 1 1 10 6 c-2 1 -3 2.5 -3 5 v2" %s/>'
            '<circle cx="24" cy="37" r="2.6" fill="%s"/>' % (stroke(colour, 4.5), colour))


# --- the pictures ---------------------------------------------------------------

def pictures():
    p = {}
    p["icon_ferroscope"] = ('<rect x="2" y="2" width="44" height="44" rx="9" fill="%s"/>'
                            '<path d="M6 30 h7 v-14 h8 v18 h8 v-18 h8 v12 h5" %s/>'
                            '<path d="M6 40 h36" %s/>' % (BLUE, stroke(PAPER, 3.5), stroke(BLUE_LIGHT, 2)))
    p["icon_new_project_48x48"] = page() + badge(35, 35, GREEN, plus(35, 35))
    p["icon_open_project_48x48"] = folder(open_=True)
    p["icon_open_48x48"] = folder() + '<path d="M23 36 v-12 M17 29 l6 -6 l6 6" %s/>' % stroke(PAPER, 3.5)
    p["icon_save_48x48"] = floppy()
    p["icon_save_as_48x48"] = floppy() + ('<path d="M24 45 l2 -8 l14 -14 l6 6 l-14 14 z" fill="%s" stroke="%s" '
                                          'stroke-width="2" stroke-linejoin="round"/>' % (AMBER, INK))
    p["icon_close_48x48"] = page() + badge(35, 35, RED, cross(35, 35))
    p["icon_print_48x48"] = ('<rect x="13" y="4" width="22" height="14" fill="%s" stroke="%s" stroke-width="2.5"/>'
                             '<rect x="4" y="16" width="40" height="18" rx="3" fill="%s"/>'
                             '<rect x="13" y="28" width="22" height="16" fill="%s" stroke="%s" stroke-width="2.5"/>'
                             '<path d="M17 35 h14 M17 40 h10" %s/>'
                             % (PAPER, INK, GREY, PAPER, INK, stroke(GREY, 2)))
    p["icon_quit_48x48"] = ('<path d="M15 12 a15 15 0 1 0 18 0" %s/><path d="M24 5 v18" %s/>'
                            % (stroke(RED, 5), stroke(RED, 5)))
    p["icon_undo_48x48"] = curved_arrow()
    p["icon_redo_48x48"] = curved_arrow(mirror=True)
    p["icon_cut_48x48"] = ('<path d="M17 4 l14 28 M31 4 l-14 28" %s/>'
                           '<circle cx="14" cy="37" r="6.5" %s/><circle cx="34" cy="37" r="6.5" %s/>'
                           % (stroke(GREY, 4), stroke(BLUE, 4), stroke(BLUE, 4)))
    p["icon_copy_48x48"] = page(4, 3, 24, 32) + page(18, 13, 24, 32)
    p["icon_paste_48x48"] = ('<rect x="7" y="7" width="30" height="37" rx="3" fill="%s"/>'
                             '<rect x="15" y="3" width="14" height="8" rx="2" fill="%s"/>' % (AMBER, GREY)
                             + page(18, 16, 24, 29))
    p["icon_broom_48x48"] = ('<path d="M38 4 l-14 20" %s/>'
                             '<path d="M20 20 l10 7 l-8 17 l-18 -13 z" fill="%s" stroke="%s" stroke-width="2" '
                             'stroke-linejoin="round"/><path d="M12 36 l6 -7 M17 40 l5 -7" %s/>'
                             % (stroke(AMBER_DARK, 4.5), AMBER, AMBER_DARK, stroke(AMBER_DARK, 2)))
    # Opens a picker beside a field: two chevrons apart, a list unfolding.
    p["icon_toggle_expand_alt_48x48"] = ('<path d="M14 20 l10 -10 l10 10 M14 28 l10 10 l10 -10" %s/>'
                                         % stroke(BLUE, 4.5))
    p["icon_help_48x48"] = circle_sign(BLUE, question_mark())
    p["icon_contact_us_48x48"] = ('<rect x="4" y="10" width="40" height="28" rx="3" fill="%s" stroke="%s" '
                                  'stroke-width="2.5"/><path d="M5 12 l19 15 l19 -15" %s/>'
                                  % (PAPER, BLUE, stroke(BLUE, 3)))
    p["icon_info_48x48"] = circle_sign(BLUE, '<circle cx="24" cy="13" r="3" fill="%s"/><path d="M24 21 v15" %s/>'
                                       % (PAPER, stroke(PAPER, 5)))
    p["icon_wizard_48x48"] = ('<path d="M8 42 l22 -22" %s/>'
                              '<path d="M34 4 l2.5 6 l6 2.5 l-6 2.5 l-2.5 6 l-2.5 -6 l-6 -2.5 l6 -2.5 z" fill="%s"/>'
                              % (stroke(INK, 5), AMBER))
    p["icon_disconnected_96x96"] = plug(GREY, joined=False)
    p["icon_connected_96x96"] = plug(GREEN, joined=True)
    p["icon_hammer_96x96"] = ('<path d="M24 22 l-16 18" %s/>'
                              '<path d="M16 8 l12 -2 l14 14 l-6 6 l-8 -8 l-6 2 z" fill="%s" stroke="%s" '
                              'stroke-width="2" stroke-linejoin="round"/>' % (stroke(AMBER_DARK, 5), GREY, INK))
    p["icon_play_96x96"] = triangle(GREEN)
    p["icon_stop_96x96"] = square(RED)
    p["icon_auto_bind_on_96x96"] = link(GREEN, broken=False)
    p["icon_auto_bind_off_96x96"] = link(GREY, broken=True)
    p["icon_gears_48x48"] = gear(18, 18, 11, GREY) + gear(34, 33, 9, BLUE)
    p["icon_light_48x48"] = ('<path d="M24 4 a13 13 0 0 0 -8 23 v6 h16 v-6 a13 13 0 0 0 -8 -23 z" fill="%s" '
                             'stroke="%s" stroke-width="2.5"/><path d="M18 38 h12 M20 43 h8" %s/>'
                             % (AMBER, AMBER_DARK, stroke(GREY, 3.5)))
    # Connected: the same lamp, lit.
    p["icon_light_yellow_48x48"] = ('<path d="M24 8 a11 11 0 0 0 -7 20 v5 h14 v-5 a11 11 0 0 0 -7 -20 z" fill="%s" '
                                    'stroke="%s" stroke-width="2.5"/><path d="M19 38 h10 M21 43 h6" %s/>'
                                    '<path d="M24 1 v3 M8 10 l3 2 M40 10 l-3 2 M3 22 h4 M41 22 h4" %s/>'
                                    % (YELLOW, AMBER_DARK, stroke(GREY, 3.5), stroke(YELLOW, 3)))
    p["icon_off_200x200"] = glossy(GREY_LIGHT)
    p["icon_undefined_200x200"] = glossy(GREY_LIGHT) + '<path d="M15 24 h18" %s/>' % stroke(GREY, 4.5)
    # A board's link lost while connected.
    p["icon_link_lost_200x200"] = glossy(RED) + cross(24, 24, 7)
    p["icon_tb_arbiter_offline_96x96"] = arbiter(GREY)
    p["icon_false_flag_red_reflect_48x48"] = glossy(RED)
    p["icon_arbiter_red_reflection_48x48"] = glossy(RED, r=21) + arbiter(PAPER)
    p["icon_ba_start_48x48"] = triangle(GREEN)
    p["icon_ba_continue_48x48"] = '<rect x="10" y="10" width="6" height="28" rx="2" fill="%s"/>' % BLUE + triangle(
        GREEN, 20, 10, 28)
    p["icon_ba_toggle_48x48"] = ('<path d="M8 16 h28" %s/><path d="M44 16 l-10 -8 v16 z" fill="%s"/>'
                                 '<path d="M40 32 h-28" %s/><path d="M4 32 l10 -8 v16 z" fill="%s"/>'
                                 % (stroke(BLUE, 4.5), BLUE, stroke(BLUE, 4.5), BLUE))
    p["icon_ba_stop_48x48"] = square(RED)
    p["icon_refresh_96x96"] = ('<path d="M38 18 a15 15 0 0 0 -27 -2" %s/><path d="M42 6 v14 h-14 z" fill="%s"/>'
                               '<path d="M10 30 a15 15 0 0 0 27 2" %s/><path d="M6 42 v-14 h14 z" fill="%s"/>'
                               % (stroke(BLUE, 4.5), BLUE, stroke(BLUE, 4.5), BLUE))
    p["icon_device_info_128x128"] = ('<rect x="8" y="10" width="32" height="24" rx="3" fill="%s"/>'
                                     '<rect x="12" y="14" width="24" height="16" fill="%s"/>'
                                     '<path d="M16 26 l5 -6 l5 4 l6 -8" %s/>'
                                     '<path d="M18 34 v6 M30 34 v6 M12 40 h24" %s/>'
                                     % (GREY, INK, stroke(GREEN, 2.5), stroke(GREY, 3)))
    # Transaction and presence states: a lamp per state, the colours of a
    # traffic light, grey and hollow for "never seen".
    p["icon_id_with_rp_52x52"] = glossy(GREEN)
    p["icon_id_with_rp_warning_52x52"] = glossy(AMBER)
    p["icon_id_without_rp_52x52"] = glossy(RED)
    p["icon_id_red_52x52"] = glossy(RED) + cross(24, 24, 7)
    p["icon_id_absence_52x52"] = '<circle cx="24" cy="24" r="17" %s/>' % stroke(GREY_LIGHT, 4)
    p["icon_search_48x48"] = ('<circle cx="20" cy="20" r="12" %s/><path d="M29 29 l13 13" %s/>'
                              % (stroke(PAPER, 4.5), stroke(PAPER, 6)))
    # The magnifier of a capture under way, on the same blue button.
    p["icon_search_yellow_48x48"] = ('<circle cx="20" cy="20" r="12" %s/><path d="M29 29 l13 13" %s/>'
                                     % (stroke(YELLOW, 4.5), stroke(YELLOW, 6)))
    p["icon_arrow_down_48x48"] = '<path d="M6 14 h36 l-18 22 z" fill="%s"/>' % PAPER
    # Scroll bar and drop-down arrows, and the arrow of the page buttons.
    for name, path in (("uparrow", "M12 32 l12 -16 l12 16 z"), ("downarrow", "M12 16 l12 16 l12 -16 z"),
                       ("leftarrow", "M32 12 l-16 12 l16 12 z"), ("rightarrow", "M16 12 l16 12 l-16 12 z")):
        p[name] = '<path d="%s" fill="%s"/>' % (path, GREY)
    p["tb_downarrow"] = '<path d="M12 18 l12 14 l12 -14 z" fill="%s"/>' % GREY_LIGHT
    p["icon_right_arrow_unselected"] = '<path d="M18 10 l14 14 l-14 14" %s/>' % stroke(GREY_LIGHT, 5)
    p["icon_right_arrow_selected"] = '<path d="M18 10 l14 14 l-14 14" %s/>' % stroke(PAPER, 5)
    # The maker's mark: a "Q" in a rounded box, lit when hovered.
    for name, colour in (("logo_qdx", GREY), ("logo_qdx_hover", BLUE)):
        p[name] = ('<rect x="2" y="8" width="44" height="32" rx="6" fill="%s"/>'
                   '<circle cx="24" cy="24" r="9" %s/><path d="M28 28 l7 7" %s/>'
                   % (colour, stroke(PAPER, 4), stroke(PAPER, 4)))
    # Trace depth buttons: off, under the pointer, on.
    p["icon_unchecked_reflect_48x48"] = glossy(GREY_LIGHT)
    p["icon_false_flag_reflect_48x48"] = glossy(BLUE_LIGHT)
    p["icon_checked_reflect_48x48"] = glossy(GREEN) + ('<path d="M14 25 l7 7 l13 -15" %s/>' % stroke(PAPER, 5))
    info = '<circle cx="24" cy="14" r="3" fill="%s"/><path d="M24 22 v14" %s/>' % (PAPER, stroke(PAPER, 5))
    p["info_48x48"] = circle_sign(GREY, info)
    p["info_hover_48x48"] = circle_sign(BLUE, info)
    return p


def write_set(out, pictures):
    """Writes one set of pictures into a folder, and removes those it no longer has."""
    os.makedirs(out, exist_ok=True)
    names = set()
    for name, body in sorted(pictures.items()):
        path = os.path.join(out, name + ".svg")
        text = svg(body)
        names.add(name + ".svg")
        # Rewrite only on change so that the later build steps stay up to date.
        try:
            with open(path) as f:
                if f.read() == text:
                    continue
        except OSError:
            pass
        with open(path, "w") as f:
            f.write(text)
    # A picture dropped from this script must not linger in the resources.
    for stale in set(os.listdir(out)) - names:
        if stale.endswith(".svg"):
            os.remove(os.path.join(out, stale))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    # Imported here: they draw with this file's palette and helpers. The build
    # runs this script from the source folder, which must stay clean.
    sys.dont_write_bytecode = True
    import rendering_icons
    import window_icons
    top = pictures()
    top.update(window_icons.window_pictures())
    write_set(out, top)
    write_set(os.path.join(out, "rendering"),
              {"icon_%s_48x48" % name: body for name, body in rendering_icons.rendering_pictures().items()})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
