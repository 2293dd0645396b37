#!/usr/bin/env python3
"""Fails on chained QString::arg() calls: `.arg(a).arg(b)`.

A chain fills a message in several passes, so a "%1" that the first value
brings in (a file name, a device name, a manifest value) is replaced again by
the next .arg(). Fill every placeholder in one call instead, numbers turned
into text first:
    tr("Core %1 asks for %2").arg(name, QString::number(count))
and, for values only known at run time, queryapi/placeholders.h. A loop of
`text = text.arg(value)` is the same fault and is reported too.

    python3 argchains.py <source root> <folder>...

Scans the C++ sources (.cpp, .h, ...) under each folder, ignoring comments and
the contents of string and character literals, and names file:line of every
chain; exits 1 if there is one, 0 otherwise (2 for a misused command line). A
chain that must stay carries the comment `argchains: allow` on the line of its
first .arg(.
"""
import bisect
import os
import re
import sys

EXTENSIONS = ('.cpp', '.cc', '.cxx', '.h', '.hh', '.hpp', '.inl', '.yy', '.ll')
ALLOW_MARK = 'argchains: allow'
ARG_CALL = re.compile(r'\.\s*arg\s*\(')
NEXT_ARG_CALL = re.compile(r'\s*\.\s*arg\s*\(')
# text = text.arg(value) in a loop: the same fault, one pass per value.
SELF_REFILL = re.compile(r'(?<![\w.>])(\w+)\s*=\s*\1\s*\.\s*arg\s*\(')

# Comments and literals, earliest first: their text is blanked before the
# search, so that a ".arg(" in a comment or a string does not count.
LITERAL_OR_COMMENT = re.compile(r"""
      //[^\n]*
    | /\*.*?(?:\*/|\Z)
    | (?<![\w])(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\(.*?(?:\)(?P=delim)"|\Z)
    | "(?:\\.|[^"\\\n])*"
    | (?<![\w])'(?:\\.|[^'\\\n])*'
    """, re.S | re.X)
NOT_NEWLINE = re.compile(r'[^\n]')


def mask(text):
    """The text with comments and literals blanked; newlines kept.

    A ' after a letter or digit (a digit separator, the prefix of u'x') does
    not open a character literal.
    """
    return LITERAL_OR_COMMENT.sub(lambda m: NOT_NEWLINE.sub(' ', m.group()), text)


def closing_paren(code, open_index):
    depth = 0
    for k in range(open_index, len(code)):
        if code[k] == '(':
            depth += 1
        elif code[k] == ')':
            depth -= 1
            if depth == 0:
                return k
    return -1


def chains(text):
    """(line of the first .arg(, line of the next .arg() for every chain."""
    code = mask(text)
    line_starts = [0] + [m.end() for m in re.finditer('\n', code)]
    lines = text.split('\n')
    found = []
    links = set()  # where a link of a chain already reported starts
    for call in ARG_CALL.finditer(code):
        end = closing_paren(code, call.end() - 1)
        following = NEXT_ARG_CALL.match(code, end + 1) if end >= 0 else None
        if not following:
            continue
        links.add(following.end())
        if call.end() in links:
            continue
        first = bisect.bisect_right(line_starts, call.start())
        if ALLOW_MARK not in lines[first - 1]:
            found.append((first, bisect.bisect_right(line_starts, following.end() - 1)))
    for refill in SELF_REFILL.finditer(code):
        line = bisect.bisect_right(line_starts, refill.start())
        if ALLOW_MARK not in lines[line - 1]:
            found.append((line, None))
    return sorted(found)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    failures = []
    scanned = 0
    for folder in argv[2:]:
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            print(f'argchains: no folder {top}', file=sys.stderr)
            return 2
        for directory, subfolders, files in os.walk(top):
            subfolders[:] = sorted(s for s in subfolders if not s.startswith('.'))
            for name in sorted(files):
                if not name.endswith(EXTENSIONS):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding='utf-8', errors='replace') as source:
                    text = source.read()
                scanned += 1
                if not ARG_CALL.search(text):
                    continue
                for first, following in chains(text):
                    where = os.path.relpath(path, root)
                    if following is None:
                        failures.append(f'{where}:{first}: text = text.arg(...) fills the text again')
                        continue
                    also = '' if following == first else f' (next .arg( on line {following})'
                    failures.append(f'{where}:{first}: chained .arg(...).arg(...){also}')
    if scanned == 0:
        print('argchains: no C++ source found', file=sys.stderr)
        return 2
    for failure in failures:
        print(failure)
    if failures:
        print(f'{len(failures)} chained .arg() call(s): a value carrying "%1" would be filled '
              'again. Fill every placeholder in one call, e.g. '
              '.arg(name, QString::number(count)).', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
