#!/usr/bin/env python3
"""Fails where rich text could get around the one resource policy.

Qt's rich text reads any local file that markup names. The policy in
toolkit/widgets/richtextresources.cpp is the one place that decides what
rich text loads, and every application installs it.

    python3 richtextpolicy.py [--allowed <list>] <source root> <folder>...

Scans the C++ sources under each folder (a checks' fixture folder aside), with comments and literals blanked,
and reports as file:line:
  - an application object made (`QApplication app(...)`, `new
    QGuiApplication(...)`, or a class that constructs one as its base) in a
    file that does not call installRichTextResourcePolicy();
  - a resource provider set (setDefaultResourceProvider, setResourceProvider)
    anywhere but in the policy's own source;
  - in the surfaces' folders (toolkit/widgets/, gui/), a text shown as rich
    text that is not rebuilt: the text argument of setHtml(, insertHtml(,
    setToolTip(, setWhatsThis(, QToolTip::showText(, QWhatsThis::showText(
    and setData(..., Qt::ToolTipRole, ...) must be a call of
    rebuiltOutsideRichText(, the program's own words (a string literal,
    QStringLiteral(, tr(, QCoreApplication::translate(, each perhaps filled
    with .arg()), plainToolTip( (escaped, shown as plain text), or an empty
    QString() / QVariant() / {}. Any other argument needs a row in the allowed list
    (richtextpolicy_allowed.txt beside this script, or the file named by
    --allowed): `<path> <argument, spaces removed> <reason>`; a row without
    a reason or one that matches no call fails too.
Exits 1 if it reports one, 0 otherwise, 2 for a misused command line or a
missing folder.
"""
import os
import re
import sys

from argchains import closing_paren, mask
from sourcefiles import CheckError, cpp_sources, line_of, run_check

POLICY_SOURCE = 'toolkit/widgets/richtextresources.cpp'
APPLICATION = r'\b(?:QApplication|QGuiApplication)\b'
MADE = re.compile(
    r'(?:\bnew\s+' + APPLICATION + r'\s*[({]'        # new QApplication(...)
    r'|' + APPLICATION + r'\s+\w+\s*[({]'            # QApplication app(...)
    r'|[:,]\s*' + APPLICATION + r'\s*\()')            # : QApplication(argc, argv) in a constructor
INSTALLED = re.compile(r'\binstallRichTextResourcePolicy\s*\(')
PROVIDER_SET = re.compile(r'\bset(?:Default)?ResourceProvider\s*\(')

SURFACE_FOLDERS = ('toolkit/widgets/', 'gui/')
# The call and which of its arguments is the text: -1 the last.
SURFACE_CALL = re.compile(r'(?:\bQToolTip::showText|\bQWhatsThis::showText|(?<![\w:])(?:setHtml|insertHtml|setToolTip'
                          r'|setWhatsThis|setData))\s*\(')
REBUILT = re.compile(r'^(?:[\w:]*::)?rebuiltOutsideRichText\(')
OWN_WORDS = re.compile(r'^(?:u8|u|L)?"|^(?:QStringLiteral|QLatin1String|QString::fromLatin1|(?:\w+::)?tr'
                       r'|QCoreApplication::translate|plainToolTip)\(|^(?:QString\(\)|QVariant\(\)|\{\})$')
DEFAULT_ALLOWED = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'richtextpolicy_allowed.txt')


def split_arguments(text):
    """The top-level arguments of a call's argument text, stripped."""
    arguments, depth, start = [], 0, 0
    for index, char in enumerate(text):
        if char in '([{':
            depth += 1
        elif char in ')]}':
            depth -= 1
        elif char == ',' and depth == 0:
            arguments.append(text[start:index].strip())
            start = index + 1
    arguments.append(text[start:].strip())
    return arguments


def shown_text(name, arguments):
    """The argument a surface call shows as text, or None when the call
    shows none (a setData of another role)."""
    if name.endswith('showText'):
        return arguments[1] if len(arguments) > 1 else None
    if name == 'setData':
        return arguments[-1] if len(arguments) == 3 and arguments[1] == 'Qt::ToolTipRole' else None
    return arguments[-1]


def read_allowed(path):
    """The allowed rows: {(path, argument): line number}, and the faults of
    the list itself."""
    rows, faults = {}, []
    try:
        with open(path, encoding='utf-8') as listed:
            lines = listed.read().splitlines()
    except OSError as error:
        raise CheckError(f'cannot read {path}: {error}') from error
    for number, line in enumerate(lines, 1):
        if not line.strip() or line.lstrip().startswith('#'):
            continue
        fields = line.split(None, 2)
        if len(fields) < 3:
            faults.append(f'{path}:{number}: a row without a reason')
            continue
        rows[(fields[0], fields[1])] = number
    return rows, faults


def surface_findings(relative, raw, code, allowed, used):
    for match in SURFACE_CALL.finditer(code):
        close = closing_paren(code, match.end() - 1)
        if close < 0:
            continue
        name = re.sub(r'\s', '', match.group())[:-1].split('::')[-1]
        # The raw text: literals are what tells the program's own words.
        text = shown_text(name, split_arguments(raw[match.end():close]))
        if text is None or REBUILT.match(text) or OWN_WORDS.match(text):
            continue
        key = (relative, re.sub(r'\s', '', text))
        if key in allowed:
            used.add(key)
            continue
        yield f'{relative}:{line_of(code, match.start())}: shows {re.sub(chr(10), " ", text)[:60]} ' \
              'as rich text without rebuiltOutsideRichText()'


def findings(root, folders, allowed_path=DEFAULT_ALLOWED):
    allowed, faults = read_allowed(allowed_path)
    yield from faults
    used = set()
    # The checks' own fixtures hold the faults on purpose.
    for relative in cpp_sources(root, folders, skip_folder=lambda name: name.endswith('_fixture')):
        with open(os.path.join(root, relative), encoding='utf-8', errors='replace') as source:
            raw = source.read()
        code = mask(raw)
        if relative.startswith(SURFACE_FOLDERS):
            yield from surface_findings(relative, raw, code, allowed, used)
        if not INSTALLED.search(code):
            for match in MADE.finditer(code):
                yield f'{relative}:{line_of(code, match.start())}: makes an application object ' \
                      'without installRichTextResourcePolicy()'
        if relative != POLICY_SOURCE:
            for match in PROVIDER_SET.finditer(code):
                yield f'{relative}:{line_of(code, match.start())}: sets a resource provider ' \
                      f'outside {POLICY_SOURCE}'


    for (path, argument), number in sorted(allowed.items(), key=lambda row: row[1]):
        if (path, argument) not in used and any(path.startswith(folder.rstrip('/') + '/') for folder in folders):
            yield f'{allowed_path}:{number}: {path} {argument} matches no call: take the row out'


def main(argv):
    allowed_path = DEFAULT_ALLOWED
    if len(argv) > 2 and argv[1] == '--allowed':
        allowed_path = argv[2]
        argv = argv[:1] + argv[3:]
    return run_check(argv, 'richtextpolicy', __doc__,
                     lambda root, folders: findings(root, folders, allowed_path),
                     'place(s) around the rich-text resource policy')


if __name__ == '__main__':
    sys.exit(main(sys.argv))
