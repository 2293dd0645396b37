#!/usr/bin/env python3
"""Fails where rich text could get around the one resource policy.

Qt's rich text reads any local file that markup names. The policy in
toolkit/widgets/richtextresources.cpp is the one place that decides what
rich text loads, and every application installs it.

    python3 richtextpolicy.py <source root> <folder>...

Scans the C++ sources under each folder (a checks' fixture folder aside), with comments and literals blanked,
and reports as file:line:
  - an application object made (`QApplication app(...)`, `new
    QGuiApplication(...)`, or a class that constructs one as its base) in a
    file that does not call installRichTextResourcePolicy();
  - a resource provider set (setDefaultResourceProvider, setResourceProvider)
    anywhere but in the policy's own source.
Exits 1 if it reports one, 0 otherwise, 2 for a misused command line or a
missing folder.
"""
import os
import re
import sys

from argchains import mask
from sourcefiles import cpp_sources, line_of, run_check

POLICY_SOURCE = 'toolkit/widgets/richtextresources.cpp'
APPLICATION = r'\b(?:QApplication|QGuiApplication)\b'
MADE = re.compile(
    r'(?:\bnew\s+' + APPLICATION + r'\s*[({]'        # new QApplication(...)
    r'|' + APPLICATION + r'\s+\w+\s*[({]'            # QApplication app(...)
    r'|[:,]\s*' + APPLICATION + r'\s*\()')            # : QApplication(argc, argv) in a constructor
INSTALLED = re.compile(r'\binstallRichTextResourcePolicy\s*\(')
PROVIDER_SET = re.compile(r'\bset(?:Default)?ResourceProvider\s*\(')


def findings(root, folders):
    # The checks' own fixtures hold the faults on purpose.
    for relative in cpp_sources(root, folders, skip_folder=lambda name: name.endswith('_fixture')):
        with open(os.path.join(root, relative), encoding='utf-8', errors='replace') as source:
            code = mask(source.read())
        if not INSTALLED.search(code):
            for match in MADE.finditer(code):
                yield f'{relative}:{line_of(code, match.start())}: makes an application object ' \
                      'without installRichTextResourcePolicy()'
        if relative != POLICY_SOURCE:
            for match in PROVIDER_SET.finditer(code):
                yield f'{relative}:{line_of(code, match.start())}: sets a resource provider ' \
                      f'outside {POLICY_SOURCE}'


def main(argv):
    return run_check(argv, 'richtextpolicy', __doc__, findings,
                     'place(s) around the rich-text resource policy')


if __name__ == '__main__':
    sys.exit(main(sys.argv))
