"""The main window's own pictures: the page bar, the items box, the status
bar levels, the bus arbiter states and the program's large icon. Drawn with
the palette and helpers of draw_icons.py, which imports this file."""
from draw_icons import (AMBER, BLUE, BLUE_LIGHT, GREEN, GREY, GREY_LIGHT, INK, PAPER, RED, arbiter, circle_sign,
                        gear, glossy, page, plus, stroke)


def network(colour):
    """Three stations hanging from one bus line."""
    return ('<path d="M4 14 h40" %s/>' % stroke(colour, 4) +
            ''.join('<path d="M%d 14 v10" %s/><rect x="%d" y="24" width="12" height="12" rx="2" fill="%s"/>'
                    % (x, stroke(colour, 3), x - 6, colour) for x in (10, 24, 38)))


def segment():
    return '<path d="M4 24 h40" %s/><path d="M8 16 v16 M40 16 v16" %s/>' % (stroke(BLUE, 5), stroke(INK, 3))


def station():
    return ('<rect x="8" y="8" width="32" height="24" rx="3" fill="%s"/>'
            '<rect x="12" y="12" width="24" height="16" fill="%s"/>'
            '<path d="M24 32 v8 M14 42 h20" %s/>' % (BLUE, BLUE_LIGHT, stroke(INK, 3)))


def table(colour):
    rows = ''.join('<path d="M10 %d h28" %s/>' % (y, stroke(PAPER, 2.5)) for y in (18, 26, 34))
    return '<rect x="6" y="6" width="36" height="36" rx="3" fill="%s"/>%s' % (colour, rows)


def arrow_out(colour):
    return '<path d="M30 16 l10 8 l-10 8 z" fill="%s"/><path d="M28 24 h-8" %s/>' % (colour, stroke(colour, 4))


def arrow_in(colour):
    """An arrow coming in from the left, the mirror of arrow_out's place."""
    return '<path d="M4 24 h4" %s/><path d="M8 16 l10 8 l-10 8 z" fill="%s"/>' % (stroke(colour, 4), colour)


def envelope(colour, x=5):
    return ('<rect x="%d" y="12" width="30" height="24" rx="2" fill="%s"/>'
            '<path d="M%d 12 l15 13 l15 -13" %s/>' % (x, colour, x, stroke(PAPER, 2.5)))


def flag(colour):
    """A pennant on its pole."""
    return ('<path d="M12 6 v38" %s/><path d="M14 8 h26 l-7 8 l7 8 h-26 z" fill="%s" stroke="%s" '
            'stroke-width="2" stroke-linejoin="round"/>' % (stroke(INK, 3.5), colour, colour))


def warning_sign(colour):
    return ('<path d="M24 5 l20 36 h-40 z" fill="%s" stroke="%s" stroke-width="2" stroke-linejoin="round"/>'
            '<path d="M24 17 v12" %s/><circle cx="24" cy="35" r="2.5" fill="%s"/>'
            % (colour, INK, stroke(INK, 4), INK))


def tree_sign(inner):
    """A sign on a square, as tree views draw their branch boxes."""
    return '<rect x="8" y="8" width="32" height="32" rx="4" fill="%s"/>%s' % (BLUE, inner)


def window_pictures():
    p = {}
    p["icon_network_240x240"] = network(PAPER)
    p["icon_network_48x48"] = network(BLUE)
    p["icon_chart_2_104x104"] = ''.join('<rect x="%d" y="%d" width="8" height="%d" fill="%s"/>'
                                        % (x, 44 - h, h, PAPER) for x, h in ((6, 14), (18, 30), (30, 22)))
    p["icon_gear2_96x96"] = gear(24, 24, 18, PAPER, 10)
    p["icon_ferroscope_128x128"] = ('<rect x="2" y="2" width="44" height="44" rx="9" fill="%s"/>'
                                    '<path d="M6 30 h7 v-14 h8 v18 h8 v-18 h8 v12 h5" %s/>'
                                    % (BLUE, stroke(PAPER, 3.5)))
    p["icon_tb_arbiter_red_96x96"] = arbiter(RED)
    p["icon_tb_arbiter_orange_96x96"] = arbiter(AMBER)
    p["icon_tb_arbiter_green_96x96"] = arbiter(GREEN)
    p["icon_on_200x200"] = glossy(GREEN)
    p["icon_arbiter_yellow_reflection_48x48"] = glossy(AMBER, r=21) + arbiter(PAPER)
    p["icon_arbiter_green_reflection_48x48"] = glossy(GREEN, r=21) + arbiter(PAPER)
    p["icon_true_flag_green_reflect_48x48"] = glossy(GREEN)
    p["icon_segment_48x48"] = segment()
    p["icon_station_48x48"] = station()
    p["icon_arbiter_48x48"] = arbiter(BLUE)
    p["icon_scan_table_48x48"] = table(BLUE)
    p["icon_instruction_48x48"] = '<rect x="6" y="16" width="36" height="16" rx="4" fill="%s"/>' % GREY + (
        '<path d="M12 24 h24" %s/>' % stroke(PAPER, 3))
    p["icon_variable_out_48x48"] = '<circle cx="16" cy="24" r="10" fill="%s"/>' % GREEN + arrow_out(GREEN)
    p["icon_aperiodic_list_48x48"] = table(AMBER)
    p["icon_variable_ref_48x48"] = '<circle cx="16" cy="24" r="9" %s/>' % stroke(AMBER, 4) + arrow_out(AMBER)
    p["icon_expand_48x48"] = tree_sign('<path d="M24 16 v16 M16 24 h16" %s/>' % stroke(PAPER, 4.5))
    p["icon_collapse_48x48"] = tree_sign('<path d="M16 24 h16" %s/>' % stroke(PAPER, 4.5))
    p["icon_remove_48x48"] = circle_sign(RED, '<path d="M14 24 h20" %s/>' % stroke(PAPER, 5))
    p["icon_message_out_48x48"] = envelope(BLUE) + arrow_out(BLUE)
    p["icon_variable_in_48x48"] = '<circle cx="32" cy="24" r="10" fill="%s"/>' % GREEN + arrow_in(GREEN)
    p["icon_message_in_48x48"] = envelope(BLUE, 13) + arrow_in(BLUE)
    # Bus arbiter states of the design tree, and its true and false flags.
    p["icon_arbiter_red_48x48"] = arbiter(RED)
    p["icon_arbiter_yellow_48x48"] = arbiter(AMBER)
    p["icon_arbiter_green_48x48"] = arbiter(GREEN)
    p["icon_true_flag_green_48x48"] = flag(GREEN)
    p["icon_false_flag_red_48x48"] = flag(RED)
    # No device bound yet: an empty board outline waiting for one.
    p["icon_none_96x96"] = ('<rect x="6" y="10" width="36" height="28" rx="4" %s stroke-dasharray="5 4"/>'
                            % stroke(GREY, 3) + plus(24, 24, 6, GREY_LIGHT))
    p["icon_data_rendering_48x48"] = page() + ('<path d="M14 32 l6 -8 l6 4 l6 -10" %s/>' % stroke(BLUE, 3))
    p["icon_mnemo_48x48"] = circle_sign(BLUE_LIGHT, '<path d="M14 32 v-16 l10 10 l10 -10 v16" %s/>'
                                        % stroke(INK, 3.5))
    p["icon_info_blue_tr_48x48"] = circle_sign(BLUE, '<circle cx="24" cy="14" r="3" fill="%s"/>'
                                                     '<path d="M24 22 v14" %s/>' % (PAPER, stroke(PAPER, 5)))
    p["icon_warning_yellow_tr_48x48"] = warning_sign(AMBER)
    p["icon_error_red_tr_48x48"] = circle_sign(RED, '<path d="M16 16 l16 16 M32 16 l-16 16" %s/>'
                                                    % stroke(PAPER, 5))
    return p
