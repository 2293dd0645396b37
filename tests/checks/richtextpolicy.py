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
    setToolTip(, setWhatsThis(, setStatusTip(, QToolTip::showText(,
    QWhatsThis::showText( and setData(..., Qt::ToolTipRole, ...), and of
    setText( on a label and append( on a text editor or browser (a name
    declared of QLabel, QTextEdit, QTextBrowser or a class derived from one
    in the scanned sources, in the file or the header beside it, or the
    object's own call in the file of such a class; not a label the file
    pair tells to show Qt::PlainText), must be a call of
    rebuiltOutsideRichText(, the program's own words, plainToolTip(
    (escaped, shown as plain text), or an empty QString() / QVariant() /
    {}. Own words are a string literal, QStringLiteral(, tr(,
    QCoreApplication::translate( and their kin, alone or filled by .arg()
    with values that are own words again, numbers (a literal, a name
    declared of a number type, QString::number()) or text escaped by
    toHtmlEscaped() or plainToolTip(): a value from outside makes the
    filled text outside text, markup and all; so does a value joined on
    with +. Any other argument needs a row in the allowed list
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
from outsidereaders import declared_types
from sourcefiles import CheckError, companions, cpp_sources, line_of, run_check
from treecalls import DERIVED, closure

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
                          r'|setWhatsThis|setStatusTip|setData))\s*\(')
# Calls that show their text as rich text on objects of some classes alone (a list's append and a button's
# setText show none): on a name declared of one of them or of a class derived from one, or unqualified in the
# file of such a class.
TYPED_SURFACE_CALL = re.compile(r'(?:\b(\w+)\s*(?:\.|->)\s*|(?<![\w.>:]))(setText|append)\s*\(')
SURFACE_CLASSES = {'setText': {'QLabel'}, 'append': {'QTextEdit', 'QTextBrowser'}}
# A label told to show plain text (the object's own one unqualified) shows no markup.
PLAIN_FORMAT = re.compile(r'(?:\b(\w+)\s*(?:\.|->)\s*|(?<![\w.>:]))setTextFormat\s*\(\s*Qt\s*::\s*PlainText\s*\)')
REBUILT = re.compile(r'^(?:[\w:]*::)?rebuiltOutsideRichText\(')
# The program's own words: a literal, or a call that makes one from a literal or translates it.
LITERAL = re.compile(r'(?:\s*(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"(?:_s|_L1)?)+')
OWN_WORDS_CALL = re.compile(r'(?:QStringLiteral|QLatin1String|QLatin1StringView|QString::fromLatin1|(?:\w+::)?tr'
                            r'|QCoreApplication::translate)\s*\(')
NO_TEXT = re.compile(r'QString\s*\(\s*\)|QVariant\s*\(\s*\)|\{\s*\}')
# Text that shows no markup whatever it holds: a tool tip made plain, and, as the value that fills own words,
# text escaped for rich text or a number.
PLAIN_TIP = re.compile(r'(?:\w+\s*::\s*)*plainToolTip\s*\(')
NUMBER_TEXT = re.compile(r'QString\s*::\s*number\s*\(')
ESCAPED_END = re.compile(r'\.\s*toHtmlEscaped\s*\(\s*\)$')
NUMBER = re.compile(r"[-+]?\d[\w.']*")
# What one expression without an operator at its top is made of: names, member access and brackets.
POSTFIX_CHAIN = re.compile(r'(?:\w|\s|::|\.|->)*')
NUMBER_TYPES = {'int', 'unsigned', 'long', 'short', 'qint64', 'quint64', 'qint32', 'quint32', 'qsizetype',
                'size_t', 'double', 'float', 'qreal', 'uint', 'ulong'}
FILL = re.compile(r'\s*\.\s*arg\s*\(')
DEFAULT_ALLOWED = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'richtextpolicy_allowed.txt')


def argument_spans(code, opening, closing):
    """(start, end) of each top-level argument of the call whose brackets are at opening and closing, with
    the blanks around it left out."""
    spans, depth, start = [], 0, opening + 1
    for index in range(opening + 1, closing + 1):
        char = code[index]
        if char in '([{' and index < closing:
            depth += 1
        elif char in ')]}' and index < closing:
            depth -= 1
        elif (char == ',' and depth == 0) or index == closing:
            end = index
            while start < end and code[start].isspace():
                start += 1
            while end > start and code[end - 1].isspace():
                end -= 1
            spans.append((start, end))
            start = index + 1
    return spans


def shown_text(name, code, spans):
    """The span of the argument a surface call shows as text, or None when
    the call shows none (a setData of another role)."""
    if name.endswith('showText'):
        return spans[1] if len(spans) > 1 else None
    if name == 'setData':
        role = re.sub(r'\s', '', code[spans[1][0]:spans[1][1]]) if len(spans) == 3 else None
        return spans[-1] if role == 'Qt::ToolTipRole' else None
    return spans[-1]


def top_level(code, start, end):
    """The code from start to end with what brackets hold left out."""
    kept, depth = [], 0
    for char in code[start:end]:
        if char in ')]}':
            depth -= 1
        if depth == 0:
            kept.append(char)
        if char in '([{':
            depth += 1
    return ''.join(kept)


def one_call(pattern, code, start, end):
    """Whether the expression is one call of the function the pattern names, up to its opening bracket."""
    call = pattern.match(code, start, end)
    return bool(call) and closing_paren(code, call.end() - 1) == end - 1


def shows_no_markup(code, start, end, declared):
    """Whether the value that fills own words shows no markup: a number, a number made text, text escaped
    (one expression ending in .toHtmlEscaped()) or a tool tip made plain."""
    written = code[start:end]
    if NUMBER.fullmatch(written) or (declared.get(written) and declared[written] <= NUMBER_TYPES):
        return True
    if one_call(NUMBER_TEXT, code, start, end) or one_call(PLAIN_TIP, code, start, end):
        return True
    outline = top_level(code, start, end)
    return bool(ESCAPED_END.search(outline)) and POSTFIX_CHAIN.fullmatch(outline.replace('()', '')) is not None


def own_words(code, raw, span, declared):
    """Whether the text from span is the program's own words (or none, or a tool tip made plain): a literal
    or a translation, perhaps filled by .arg() with values that are own words themselves, numbers or
    escaped text. An outside value makes the whole outside text, markup and all."""
    if NO_TEXT.fullmatch(code[span[0]:span[1]]) or one_call(PLAIN_TIP, code, *span):
        return True
    pending = [(span, False)]
    while pending:
        (start, end), filling = pending.pop()
        if filling and shows_no_markup(code, start, end, declared):
            continue
        literal = LITERAL.match(raw, start, end)
        call = OWN_WORDS_CALL.match(code, start, end)
        if literal:
            position = literal.end()
        elif call:
            position = closing_paren(code, call.end() - 1) + 1
            if position <= 0:
                return False
        else:
            return False
        while position < end:
            fill = FILL.match(code, position, end)
            if not fill:
                return False
            closing = closing_paren(code, fill.end() - 1)
            if closing < 0 or closing >= end:
                return False
            pending.extend((value, True) for value in argument_spans(code, fill.end() - 1, closing))
            position = closing + 1
            while position < end and code[position].isspace():
                position += 1
    return True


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


def surface_calls(code, surfaces):
    """(start, name, opening bracket) of every call that shows its text as rich text; `surfaces` tells
    whether a typed call is on a surface."""
    for match in SURFACE_CALL.finditer(code):
        yield match.start(), re.sub(r'\s', '', match.group())[:-1].split('::')[-1], match.end() - 1
    for match in TYPED_SURFACE_CALL.finditer(code):
        if surfaces.shows(match.group(1), match.group(2)):
            yield match.start(2), match.group(2), match.end() - 1


class Surfaces:
    """Which objects of a file pair show rich text by setText or append: names declared of a surface class
    or of one derived from it in the scanned sources, and the file's own object when the pair defines such
    a class; not a label the pair tells to show plain text."""

    OWN = 'this'

    def __init__(self, derived, pair):
        self.declared, self.own, self.plain = {}, set(), set()
        for code in pair:
            for name, kinds in declared_types(code).items():
                self.declared.setdefault(name, set()).update(kinds)
            self.own.update(name for name, _ in DERIVED.findall(code))
            self.plain.update(match.group(1) or self.OWN for match in PLAIN_FORMAT.finditer(code))
        self.classes = {call: closure(bases, derived) for call, bases in SURFACE_CLASSES.items()}

    def shows(self, name, call):
        name = name or self.OWN
        if call == 'setText' and name in self.plain:
            return False
        if name == self.OWN:
            return bool(self.own & self.classes[call])
        return bool(self.declared.get(name, set()) & self.classes[call])


def surface_findings(relative, raw, code, allowed, used, surfaces):
    for start, name, opening in sorted(surface_calls(code, surfaces)):
        close = closing_paren(code, opening)
        if close < 0:
            continue
        span = shown_text(name, code, argument_spans(code, opening, close))
        if span is None or span[0] == span[1]:
            continue
        # The raw text: literals are what tells the program's own words.
        text = raw[span[0]:span[1]]
        if REBUILT.match(text) or own_words(code, raw, span, surfaces.declared):
            continue
        key = (relative, re.sub(r'\s', '', text))
        if key in allowed:
            used.add(key)
            continue
        yield f'{relative}:{line_of(code, start)}: shows {re.sub(chr(10), " ", text)[:60]} ' \
              'as rich text without rebuiltOutsideRichText()'


def findings(root, folders, allowed_path=DEFAULT_ALLOWED):
    allowed, faults = read_allowed(allowed_path)
    yield from faults
    used = set()
    sources = {}
    # The checks' own fixtures hold the faults on purpose.
    for relative in cpp_sources(root, folders, skip_folder=lambda name: name.endswith('_fixture')):
        with open(os.path.join(root, relative), encoding='utf-8', errors='replace') as source:
            raw = source.read()
        sources[relative] = (raw, mask(raw))
    # The classes derived from a surface class anywhere are surfaces too.
    derived = {pair for _, code in sources.values() for pair in DERIVED.findall(code)}
    for relative, (raw, code) in sources.items():
        if relative.startswith(SURFACE_FOLDERS):
            pair = [sources[other][1] for other in companions(relative) if other in sources]
            yield from surface_findings(relative, raw, code, allowed, used, Surfaces(derived, pair))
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
