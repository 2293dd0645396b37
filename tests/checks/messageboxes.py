#!/usr/bin/env python3
"""Fails on a message box, or a link opened, outside the layers made for them.

Qt's message box opens every link of its labels itself and renders whatever
looks like markup, so a name or a server message that carries a link makes
the box open it. Every box of the system is made in
toolkit/widgets/messageboxes.cpp, which keeps its labels from opening links
and sets the text format; every link goes to the desktop through
toolkit/widgets/externallink.cpp, which checks its scheme.

    python3 messageboxes.py <source root> <folder>...

Scans the C++ sources under each folder with comments, string literals and
#include lines blanked, and reports, as file:line and kind:
  - "QMessageBox object": a box made outside the layer, as a value
    (`QMessageBox box(...)`, `QMessageBox box;`), by `new QMessageBox`, by
    std::make_unique / make_shared, or as a temporary (`QMessageBox(...)`);
  - "QMessageBox subclass": a class derived from it;
  - "QMessageBox alias": another name for the class (`using Box =`,
    `typedef`, `#define`), through which the forms above would go unseen;
  - "QMessageBox::critical" and the other static helpers (warning,
    information, question, about, aboutQt) outside the layer;
  - "setInformativeText" outside the layer: on a box the layer made, it
    gives the box a new label of Qt's own, which renders outside text as
    markup, reads the local files it names and opens its links itself;
  - "setOpenExternalLinks": a call with anything but `false`, anywhere;
  - "QDesktopServices::openUrl" outside the link helper, and "QDesktopServices
    alias", another name for that class there.
Pointers, references, casts and enumeration values (QMessageBox::Yes) are
not reported, nor are aliases of its nested types (QMessageBox::Icon). It
cannot see a link opened through a macro of another file.

Exits 1 if it reports anything, 0 otherwise, and 2 for a misused command
line, a missing folder or no source found.
"""
import bisect
import os
import re
import sys

from argchains import mask
from sourcefiles import CheckError, cpp_sources

BOX_LAYER = ('toolkit/widgets/messageboxes.cpp', 'toolkit/widgets/messageboxes.h')
LINK_HELPER = ('toolkit/widgets/externallink.cpp',)

INCLUDE_LINE = re.compile(r'^[ \t]*#[ \t]*include\b[^\n]*', re.M)
BOX_OBJECT = re.compile(r'\bQMessageBox\s+\w+\s*[({;=]'
                        r'|\bnew\s+QMessageBox\b'
                        r'|\bmake_(?:unique|shared)\s*<\s*QMessageBox\s*>'
                        r'|\bQMessageBox\s*[({]')
BOX_SUBCLASS = re.compile(r'\b(?:class|struct)\s+\w+(?:\s+final)?\s*:[^{;]*?\bQMessageBox\b(?!\s*::)')


def class_alias(name):
    """Another name for the class itself, not for a pointer, reference or nested type of it."""
    whole = rf'(?:::\s*)?{name}\b(?!\s*(?:::|\*|&))'
    return re.compile(rf'\busing\s+\w+\s*=\s*{whole}'
                      rf'|\btypedef\s+{whole}'
                      rf'|^[ \t]*#[ \t]*define[ \t]+\w+(?:\([^)\n]*\))?[ \t]+{whole}', re.M)


BOX_ALIAS = class_alias('QMessageBox')
DESKTOP_ALIAS = class_alias('QDesktopServices')
STATIC_HELPER = re.compile(r'\bQMessageBox\s*::\s*(critical|warning|information|question|about|aboutQt)\b')
# No class of Qt but the box has it, so the name alone says what it is.
LATE_INFORMATIVE_TEXT = re.compile(r'\bsetInformativeText\s*\(')
OPEN_LINKS = re.compile(r'\bsetOpenExternalLinks\s*\((?!\s*false\s*\))')
OPEN_URL = re.compile(r'\bQDesktopServices\s*::\s*openUrl\b')


def findings(path, code):
    """{index: kind} of every reported use in a file's blanked code."""
    found = {}
    if path not in BOX_LAYER:
        for match in BOX_OBJECT.finditer(code):
            found.setdefault(code.index('QMessageBox', match.start()), 'QMessageBox object')
        for match in BOX_SUBCLASS.finditer(code):
            found[match.end() - len('QMessageBox')] = 'QMessageBox subclass'
        for match in BOX_ALIAS.finditer(code):
            found[code.index('QMessageBox', match.start())] = 'QMessageBox alias'
        for match in STATIC_HELPER.finditer(code):
            found[match.start()] = f'QMessageBox::{match.group(1)}'
        for match in LATE_INFORMATIVE_TEXT.finditer(code):
            found[match.start()] = 'setInformativeText'
    for match in OPEN_LINKS.finditer(code):
        found[match.start()] = 'setOpenExternalLinks'
    if path not in LINK_HELPER:
        for match in OPEN_URL.finditer(code):
            found[match.start()] = 'QDesktopServices::openUrl'
        for match in DESKTOP_ALIAS.finditer(code):
            found[code.index('QDesktopServices', match.start())] = 'QDesktopServices alias'
    return found


def scan(root, folders):
    """'file:line: kind' of every use reported, in file order."""
    reported = []
    scanned = 0
    for path in cpp_sources(root, folders):
        scanned += 1
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
            code = mask(source.read())
        code = INCLUDE_LINE.sub(lambda m: ' ' * len(m.group()), code)
        line_starts = [0] + [m.end() for m in re.finditer('\n', code)]
        for index, kind in sorted(findings(path, code).items()):
            reported.append(f'{path}:{bisect.bisect_right(line_starts, index)}: {kind}')
    if scanned == 0:
        raise CheckError('no C++ source found')
    return reported


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        reported = scan(os.path.abspath(argv[1]), argv[2:])
    except CheckError as error:
        print(f'messageboxes: {error}', file=sys.stderr)
        return 2
    for line in reported:
        print(line)
    if reported:
        print(f'{len(reported)} use(s) outside the layers: make message boxes with {BOX_LAYER[1]} '
              f'(newMessageBox, execMessageBox, execAboutBox) with all their texts, outside text as plain BoxText, and open links '
              f'with openExternalLink of toolkit/widgets/externallink.h')
    return 1 if reported else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
