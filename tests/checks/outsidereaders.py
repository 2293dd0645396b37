#!/usr/bin/env python3
"""Fails on a reader of documents from outside that the cost test does not run.

Every production reader of documents from outside (device-library files,
views, manifests, version and description files, designs, pictures) is an
entry of the registry tests/support/outsidedocuments/outsidereaders.cpp,
which the cost test (tests/outsidedocuments/) runs on documents of every
hostile shape. A file that reads outside documents and is in no entry has
never been measured. The places that read only the program's own files (the
door itself, build-time tools) and the decoders of small raster pictures,
which no XML reaches, are listed with their reason.

    python3 outsidereaders.py <source root> <registry source> <allowed list> <folder>...

Scans the C++ sources under each folder with comments, string literals,
#include lines, forward declarations and using-declarations blanked, and
reports, as file:line and kind, what reads a document:
  - OutsideXmlReader, QXmlStreamReader, QDomDocument, QSvgRenderer,
    QSvgWidget, QImageReader, XmlSchemaSet: every mention, but a constant
    reference or pointer (`const T &`, which cannot read on) and a
    qualified name that starts with a capital (an enumeration value or a
    nested type: QXmlStreamReader::StartElement);
  - Xerces: its parser classes (SAX2XMLReader, SAXParser, XercesDOMParser,
    XMLReaderFactory);
  - checkOutsideXml, readDataFile, setContent: every call;
  - loadFromData: a call on an object (`pixmap.loadFromData(`), not a
    declaration or a call of the class's own member;
  - QImage::fromData, QPixmap::fromData.

A file is covered when the registry names it, or the file of the same name
beside it (a header and its source), as a string literal holding its path
from the source root ("devicedb/readers/pinsreader.cpp"). The allowed list
holds one row per file, `<path> <reason>`; # starts a comment. A row covers
the header or source beside it too.

Names file:line and kind of the first reading call of each kind in a file
not covered; exits
1 if there is one, 0 otherwise, and 2 for a misused command line, a missing
folder, a registry that names a source that does not exist, or a list that
cannot be read, holds a row without a reason or a repeated row, names a file
the registry covers, or a file that reads nothing (any more).
"""
import bisect
import os
import re
import sys

from argchains import mask
from sourcefiles import CheckError, cpp_sources

SOURCE_EXTENSIONS = ('.cpp', '.cc', '.cxx')
HEADER_EXTENSIONS = ('.h', '.hh', '.hpp')

READER_CLASSES = ('OutsideXmlReader', 'QXmlStreamReader', 'QDomDocument', 'QSvgRenderer', 'QSvgWidget',
                  'QImageReader', 'XmlSchemaSet')
XERCES_PARSERS = ('SAX2XMLReader', 'SAXParser', 'XercesDOMParser', 'XMLReaderFactory')
READING_FUNCTIONS = ('checkOutsideXml', 'readDataFile', 'setContent')

INCLUDE_LINE = re.compile(r'^[ \t]*#[ \t]*include\b[^\n]*', re.M)
FORWARD_DECLARATION = re.compile(r'\b(?:class|struct)\s+\w+\s*;')
USING_DECLARATION = re.compile(r'\busing\s+(?:\w+\s*::\s*)+\w+\s*;')
READER_CLASS = re.compile(r'\b(' + '|'.join(READER_CLASSES) + r')\b')
# What follows a mention that does not read: a nested capitalised name.
NESTED_NAME = re.compile(r'\s*::\s*[A-Z]')
# What precedes a mention that cannot read: const, and any qualification.
CONSTANT_BEFORE = re.compile(r'\bconst\s+(?:\w+\s*::\s*)*$')
CONSTANT_AFTER = re.compile(r'\s*(?:&|\*\s*const\b|\*)')
XERCES_PARSER = re.compile(r'\b(' + '|'.join(XERCES_PARSERS) + r')\b')
READING_CALL = re.compile(r'\b(' + '|'.join(READING_FUNCTIONS) + r')\s*\(')
OBJECT_LOAD = re.compile(r'(?:\.|->)\s*(loadFromData)\s*\(')
FROM_DATA = re.compile(r'\b(QImage|QPixmap)\s*::\s*fromData\b')
REGISTERED_PATH = re.compile(r'"((?:[\w.+-]+/)+[\w.+-]+\.(?:cpp|cc|cxx|h|hh|hpp))"')


def blanked(text):
    """The code with comments, literals, #include lines and declarations-only blanked."""
    code = mask(text)
    for pattern in (INCLUDE_LINE, FORWARD_DECLARATION, USING_DECLARATION):
        code = pattern.sub(lambda m: re.sub(r'[^\n]', ' ', m.group()), code)
    return code


def reads(code):
    """(index, kind) of every reading call in the code."""
    found = {}
    for match in READER_CLASS.finditer(code):
        if NESTED_NAME.match(code, match.end()):
            continue
        line_start = code.rfind('\n', 0, match.start()) + 1
        if CONSTANT_BEFORE.search(code, line_start, match.start()) and CONSTANT_AFTER.match(code, match.end()):
            continue
        found[match.start(1)] = match.group(1)
    for match in XERCES_PARSER.finditer(code):
        found[match.start(1)] = 'Xerces'
    for match in READING_CALL.finditer(code):
        found[match.start(1)] = match.group(1)
    for match in OBJECT_LOAD.finditer(code):
        found[match.start(1)] = 'loadFromData'
    for match in FROM_DATA.finditer(code):
        found[match.start(1)] = f'{match.group(1)}::fromData'
    return sorted(found.items())


def scan(root, folders):
    """{path: [(line, kind)]} of every file under the folders that reads, the first line of each kind."""
    found = {}
    scanned = 0
    for path in cpp_sources(root, folders):
        scanned += 1
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
            code = blanked(source.read())
        calls = reads(code)
        if calls:
            line_starts = [0] + [m.end() for m in re.finditer('\n', code)]
            first = {}
            for index, kind in calls:
                first.setdefault(kind, bisect.bisect_right(line_starts, index))
            found[path] = sorted((line, kind) for kind, line in first.items())
    if scanned == 0:
        raise CheckError('no C++ source found')
    return found


def companions(path):
    """The path and the header beside a source, or the sources beside a header."""
    stem, extension = os.path.splitext(path)
    others = HEADER_EXTENSIONS if extension in SOURCE_EXTENSIONS else SOURCE_EXTENSIONS
    return [path] + [stem + other for other in others]


def read_registry(root, path):
    """The paths the registry names, and its faults."""
    try:
        with open(path, encoding='utf-8') as registry:
            text = registry.read()
    except (OSError, UnicodeError) as error:
        raise CheckError(f'cannot read {path}: {getattr(error, "strerror", None) or error}') from error
    named, faults = set(), []
    # What the registry includes is no entry of it.
    text = INCLUDE_LINE.sub(lambda m: ' ' * len(m.group()), text)
    for match in REGISTERED_PATH.finditer(text):
        source = match.group(1)
        if not os.path.isfile(os.path.join(root, source)):
            line = text.count('\n', 0, match.start()) + 1
            faults.append(f'{path}:{line}: names {source}, which does not exist')
        named.add(source)
    if not named and not faults:
        raise CheckError(f'{path} names no source')
    return named, faults


def read_allowed(path):
    """{path: row number} of the list, and its faults."""
    try:
        with open(path, encoding='utf-8') as listed:
            lines = listed.read().splitlines()
    except (OSError, UnicodeError) as error:
        raise CheckError(f'cannot read {path}: {getattr(error, "strerror", None) or error}') from error
    rows, faults = {}, []
    for number, line in enumerate(lines, 1):
        words = line.split('#', 1)[0].split(None, 1)
        if not words:
            continue
        where = f'{path}:{number}'
        if len(words) < 2:
            faults.append(f'{where}: the row "{line.strip()}" gives no reason')
        elif words[0] in rows:
            faults.append(f'{where}: {words[0]} is already listed on line {rows[words[0]]}')
        else:
            rows[words[0]] = number
    return rows, faults


def check(root, registry_path, allowed_path, folders):
    """The reading calls of files not covered, and the faults of the registry and the list."""
    registered, faults = read_registry(root, registry_path)
    rows, list_faults = read_allowed(allowed_path)
    faults += list_faults
    found = scan(root, folders)
    for path, number in sorted(rows.items(), key=lambda row: row[1]):
        where = f'{allowed_path}:{number}: {path}'
        if any(other in registered for other in companions(path)):
            faults.append(f'{where} is run by the registry; remove the row')
        elif not any(other in found for other in companions(path)):
            faults.append(f'{where} reads no document (any more); remove the row')
    covered = set()
    for path in registered | set(rows):
        covered.update(companions(path))
    refused = [f'{path}:{line}: {kind}' for path, calls in sorted(found.items()) if path not in covered
               for line, kind in calls]
    return refused, faults


def main(argv):
    if len(argv) < 5:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    try:
        refused, faults = check(root, argv[2], argv[3], argv[4:])
    except CheckError as error:
        print(f'outsidereaders: {error}', file=sys.stderr)
        return 2
    for call in refused:
        print(call)
    if refused:
        print(f'{len(refused)} reading call(s) in files that no reader of the registry runs: add an entry to '
              f'{argv[2]} (its sources, a sample and the production entry point) so that the cost test '
              f'measures it, or list a file that reads only the program\'s own files in {argv[3]} with '
              f'its reason')
    for fault in faults:
        print(f'outsidereaders: {fault}')
    if faults:
        return 2
    return 1 if refused else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
