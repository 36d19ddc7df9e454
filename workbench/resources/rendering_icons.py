"""The mnemonic rendering icons: one picture per device, quantity or sign that
a mnemonic can stand for, shown beside its value. draw_icons.py writes them
into their own folder, which the program reaches as ":/images/rendering/".

Each key is the icon's name with "_" between its words; the file is
"icon_" + name + "_48x48.svg". Project files refer to an icon by that path, so
a name, once shipped, stays.
"""
import math

from draw_icons import (AMBER, AMBER_DARK, BLUE, BLUE_LIGHT, GREEN, GREY, GREY_LIGHT, INK, PAPER, RED,
                        gear, stroke)


def _blade(angle, cy=18):
    return ('<path d="M24 %d c4 -6 4 -13 0 -16 c-4 3 -4 10 0 16 z" fill="%s" stroke="%s" stroke-width="1.5" '
            'transform="rotate(%d 24 %d)"/>' % (cy, PAPER, INK, angle, cy))


def _gauge(needle_angle, colour):
    a = math.radians(needle_angle)
    x, y = 24 + 14 * math.cos(a), 28 - 14 * math.sin(a)
    return ('<path d="M6 32 a18 18 0 0 1 36 0" %s/>'
            '<path d="M24 28 L%.1f %.1f" %s/><circle cx="24" cy="28" r="3.5" fill="%s"/>'
            % (stroke(colour, 4.5), x, y, stroke(INK, 3), INK))


def _thermometer(level_colour):
    return ('<rect x="19" y="4" width="10" height="30" rx="5" fill="%s" stroke="%s" stroke-width="2.5"/>'
            '<circle cx="24" cy="37" r="8" fill="%s" stroke="%s" stroke-width="2.5"/>'
            '<rect x="22" y="14" width="4" height="22" fill="%s"/>'
            % (PAPER, INK, level_colour, INK, level_colour))


def _shield(colour, inner):
    return ('<path d="M24 3 l17 6 v12 c0 12 -8 20 -17 24 c-9 -4 -17 -12 -17 -24 v-12 z" fill="%s" stroke="%s" '
            'stroke-width="2"/>%s' % (colour, INK, inner))


def _drop(colour, cx=24, top=5, size=1.0):
    return ('<path d="M%s %s c%s %s %s %s %s %s a%s %s 0 0 1 -%s 0 c0 -%s %s -%s %s -%s z" fill="%s"/>'
            % (cx, top, 0, 0, 12 * size, 14 * size, 12 * size, 23 * size, 12 * size, 12 * size, 24 * size,
               9 * size, 12 * size, 9 * size, 12 * size, 23 * size, colour))


def rendering_pictures():
    p = {}
    p["3_phase"] = ''.join('<path d="M4 %d c5 -8 10 -8 15 0 s10 8 15 0 s10 -8 10 -4" %s/>' % (y, stroke(c, 3.5))
                           for y, c in ((14, RED), (26, INK), (38, BLUE)))
    p["24v_supply"] = ('<rect x="5" y="8" width="38" height="32" rx="4" fill="%s"/>'
                       '<path d="M12 20 h8 M16 16 v8 M28 20 h8" %s/>'
                       '<path d="M12 32 h24" %s/>' % (GREY, stroke(PAPER, 3.5), stroke(AMBER, 3.5)))
    p["alarm_bell"] = ('<path d="M10 34 c4 -4 3 -12 4 -18 a10 10 0 0 1 20 0 c1 6 0 14 4 18 z" fill="%s" stroke="%s" '
                       'stroke-width="2.5" stroke-linejoin="round"/><circle cx="24" cy="39" r="4" fill="%s"/>'
                       % (AMBER, AMBER_DARK, INK))
    p["battery"] = ('<rect x="4" y="14" width="36" height="20" rx="3" %s/><rect x="40" y="20" width="4" height="8" '
                    'fill="%s"/><rect x="8" y="18" width="20" height="12" fill="%s"/>'
                    % (stroke(INK, 3), INK, GREEN))
    p["clock"] = ('<circle cx="24" cy="24" r="19" fill="%s" stroke="%s" stroke-width="3"/>'
                  '<path d="M24 12 v12 l8 6" %s/>' % (PAPER, INK, stroke(BLUE, 3.5)))
    p["conveyor"] = ('<rect x="4" y="26" width="40" height="12" rx="6" %s/>'
                     '<circle cx="11" cy="32" r="3" fill="%s"/><circle cx="24" cy="32" r="3" fill="%s"/>'
                     '<circle cx="37" cy="32" r="3" fill="%s"/><rect x="14" y="12" width="14" height="12" fill="%s"/>'
                     % (stroke(INK, 3), GREY, GREY, GREY, AMBER))
    p["door"] = ('<rect x="10" y="4" width="28" height="40" fill="%s" stroke="%s" stroke-width="2.5"/>'
                 '<circle cx="32" cy="25" r="2.5" fill="%s"/>' % (AMBER, AMBER_DARK, INK))
    p["fan"] = (''.join(_blade(a, 24) for a in (0, 120, 240))
                + '<circle cx="24" cy="24" r="4" fill="%s"/>' % INK)
    p["flame"] = ('<path d="M24 4 c4 10 14 14 14 26 a14 14 0 0 1 -28 0 c0 -8 6 -10 6 -18 c4 4 5 8 5 10 '
                  'c3 -6 3 -12 3 -18 z" fill="%s"/><path d="M24 26 c3 4 6 6 6 10 a6 6 0 0 1 -12 0 c0 -4 4 -6 6 -10 z" '
                  'fill="%s"/>' % (RED, AMBER))
    p["gauge"] = _gauge(60, BLUE)
    p["gear"] = gear(24, 24, 14, GREY)
    p["humidity"] = (_drop(BLUE_LIGHT, 18, 8, 0.9)
                     + '<path d="M31 42 l12 -16" %s/><circle cx="32" cy="28" r="2.8" %s/><circle cx="42" cy="40" '
                       'r="2.8" %s/>' % (stroke(INK, 3), stroke(INK, 2), stroke(INK, 2)))
    p["light_bulb"] = ('<path d="M24 4 a13 13 0 0 0 -8 23 v6 h16 v-6 a13 13 0 0 0 -8 -23 z" fill="%s" '
                       'stroke="%s" stroke-width="2.5"/><path d="M18 38 h12 M20 43 h8" %s/>'
                       % (AMBER, AMBER_DARK, stroke(GREY, 3.5)))
    p["lightning"] = '<path d="M28 3 l-16 24 h11 l-5 18 l18 -26 h-12 z" fill="%s" stroke="%s" stroke-width="1.5" ' \
                     'stroke-linejoin="round"/>' % (AMBER, AMBER_DARK)
    p["lock"] = ('<path d="M15 22 v-6 a9 9 0 0 1 18 0 v6" %s/><rect x="10" y="22" width="28" height="22" rx="3" '
                 'fill="%s"/><circle cx="24" cy="32" r="3" fill="%s"/>' % (stroke(GREY, 4), AMBER, INK))
    p["motor"] = ('<rect x="6" y="12" width="28" height="24" rx="4" fill="%s"/><path d="M34 24 h10" %s/>'
                  '<path d="M10 18 v12 M16 18 v12 M22 18 v12 M28 18 v12" %s/><rect x="8" y="36" width="24" '
                  'height="6" fill="%s"/>' % (BLUE, stroke(INK, 4), stroke(BLUE_LIGHT, 2), GREY))
    p["pressure"] = _gauge(20, RED) + '<path d="M12 40 h24" %s/>' % stroke(GREY, 3)
    p["pump"] = ('<circle cx="20" cy="26" r="13" fill="%s"/><path d="M20 13 h24 v8 h-14" fill="%s"/>'
                 '<path d="M14 26 a6 6 0 1 0 12 0" %s/><rect x="6" y="40" width="28" height="4" fill="%s"/>'
                 % (BLUE, BLUE, stroke(PAPER, 3), GREY))
    p["robot"] = ('<rect x="10" y="12" width="28" height="22" rx="4" fill="%s"/>'
                  '<circle cx="18" cy="22" r="3.5" fill="%s"/><circle cx="30" cy="22" r="3.5" fill="%s"/>'
                  '<path d="M18 29 h12" %s/><path d="M24 12 v-6" %s/><circle cx="24" cy="5" r="2.5" fill="%s"/>'
                  '<rect x="14" y="36" width="20" height="8" rx="2" fill="%s"/>'
                  % (GREY, PAPER, PAPER, stroke(PAPER, 2.5), stroke(INK, 2.5), RED, GREY_LIGHT))
    p["solar_panel"] = ('<path d="M6 10 h36 l-4 24 h-36 z" fill="%s" stroke="%s" stroke-width="2"/>'
                        '<path d="M5 22 h36 M18 10 l-4 24 M30 10 l-4 24" %s/><path d="M20 34 v8 h8" %s/>'
                        % (BLUE, INK, stroke(BLUE_LIGHT, 1.5), stroke(GREY, 3)))
    p["speed"] = _gauge(150, GREEN) + '<path d="M30 40 h12 M34 44 h8" %s/>' % stroke(GREY, 2.5)
    p["switch"] = ('<circle cx="10" cy="30" r="4" fill="%s"/><circle cx="38" cy="30" r="4" fill="%s"/>'
                   '<path d="M12 28 l22 -14" %s/>' % (INK, INK, stroke(INK, 3.5)))
    p["tank"] = ('<path d="M8 10 v28 a16 6 0 0 0 32 0 v-28" fill="%s" stroke="%s" stroke-width="2.5"/>'
                 '<ellipse cx="24" cy="10" rx="16" ry="6" fill="%s" stroke="%s" stroke-width="2.5"/>'
                 '<path d="M8 26 a16 6 0 0 0 32 0 v12 a16 6 0 0 1 -32 0 z" fill="%s"/>'
                 % (PAPER, INK, GREY_LIGHT, INK, BLUE_LIGHT))
    p["temperature"] = _thermometer(RED)
    p["valve"] = ('<path d="M4 18 l20 10 l-20 10 z M44 18 l-20 10 l20 10 z" fill="%s" stroke="%s" '
                  'stroke-width="2" stroke-linejoin="round"/><path d="M24 28 v-18 M16 10 h16" %s/>'
                  % (BLUE, INK, stroke(INK, 3.5)))
    p["warning_shield"] = _shield(AMBER, '<path d="M24 13 v14" %s/><circle cx="24" cy="34" r="2.6" fill="%s"/>'
                                  % (stroke(INK, 4.5), INK))
    p["water_drop"] = _drop(BLUE)
    p["wind_turbine"] = ('<path d="M24 18 l-3 26 h6 z" fill="%s"/>' % GREY
                         + ''.join(_blade(a) for a in (0, 120, 240))
                         + '<circle cx="24" cy="18" r="3" fill="%s"/>' % INK)
    return p
