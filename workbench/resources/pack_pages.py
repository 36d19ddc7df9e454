#!/usr/bin/env python3
"""Gathers the style sheet, the local web pages and their libraries into a
resource collection.

usage: pack_pages.py SOURCE_DIR NODE_MODULES OUT_DIR

The libraries come from the npm packages pinned in web/package.json, installed
by scripts/setup.sh; nothing of theirs is kept in the repository. The credits
page lists them with the licence text each package ships.
"""
import html
import json
import os
import sys

# Files taken from each package, under the names the pages load them by.
LIBRARIES = [
    ("jquery", "https://jquery.com", [("dist/jquery.min.js", "jquery.min.js")]),
    ("d3", "https://d3js.org", [("dist/d3.min.js", "d3.min.js")]),
    ("c3", "https://c3js.org", [("c3.min.js", "c3.min.js"), ("c3.min.css", "c3.min.css")]),
    ("echarts", "https://echarts.apache.org", [("dist/echarts.min.js", "echarts.min.js")]),
    ("bootstrap", "https://getbootstrap.com/docs/3.4/", [("dist/css/bootstrap.min.css", "bootstrap.min.css")]),
]
LICENCE_FILES = ("LICENSE", "LICENSE.txt", "LICENSE.md")
PAGES = ["mnemograph.html", "mnemograph.js", "macrocycle.html", "depthAnalysisMode1.html", "depthAnalysisMode2.html",
         "depthAnalysisMode3.html", "depthAnalysisMode4.html"]

# Components that come with the system rather than from npm: named with their
# licence, whose text the system keeps with the packages.
SYSTEM_COMPONENTS = [
    ("Qt", "5.15", "LGPL-3.0", "https://www.qt.io"),
    ("QtWebKit", "5.212", "LGPL-2.1", "https://github.com/qtwebkit/qtwebkit"),
]


def fail(message):
    sys.stderr.write("pack_pages: %s\n" % message)
    sys.exit(1)


def package(modules, name):
    folder = os.path.join(modules, name)
    try:
        with open(os.path.join(folder, "package.json"), encoding="utf-8") as f:
            meta = json.load(f)
    except OSError:
        fail("%s is not installed in %s; run scripts/setup.sh" % (name, modules))
    for candidate in LICENCE_FILES:
        path = os.path.join(folder, candidate)
        if os.path.isfile(path):
            with open(path, encoding="utf-8") as f:
                return meta, f.read()
    fail("%s ships no licence file" % name)


def section(anchor, name, version, licence, site, text):
    body = '<pre class="licence">%s</pre>' % html.escape(text) if text else ""
    return ('<div class="component" id="%s" data-name="%s" data-version="%s" data-licence="%s">\n'
            '<h4>%s %s</h4>\n<p>Licence: %s &middot; <a href="%s">%s</a></p>\n%s\n</div>'
            % (anchor, html.escape(name), html.escape(version), html.escape(licence), html.escape(name),
               html.escape(version), html.escape(licence), site, site, body))


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    source, modules, out = (os.path.abspath(a) for a in argv[1:])
    os.makedirs(os.path.join(out, "html"), exist_ok=True)
    files = [("css/style.qss", os.path.join(source, "css", "style.qss"))]
    sections = []
    for name, site, wanted in LIBRARIES:
        meta, licence = package(modules, name)
        sections.append(section(name, name, meta["version"], meta.get("license", ""), site, licence))
        for inside, alias in wanted:
            path = os.path.join(modules, name, inside)
            if not os.path.isfile(path):
                fail("%s lacks %s" % (name, inside))
            files.append(("html/lib/" + alias, path))
    for name, version, licence, site in SYSTEM_COMPONENTS:
        sections.append(section(name.lower(), name, version, licence, site, ""))
    with open(os.path.join(source, "html", "credits.html.in"), encoding="utf-8") as f:
        credits = f.read().replace("@COMPONENTS@", "\n".join(sections))
    credits_path = os.path.join(out, "html", "credits.html")
    write_if_changed(credits_path, credits)
    files.append(("html/credits.html", credits_path))
    for page in PAGES:
        files.append(("html/" + page, os.path.join(source, "html", page)))
    qrc = ['<!DOCTYPE RCC><RCC version="1.0">', "<qresource>"]
    qrc += ['  <file alias="%s">%s</file>' % (alias, html.escape(path)) for alias, path in files]
    qrc += ["</qresource>", "</RCC>", ""]
    write_if_changed(os.path.join(out, "ferroscope_pages.qrc"), "\n".join(qrc))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
