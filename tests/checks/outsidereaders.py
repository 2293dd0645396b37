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
  - QImage::fromData, QPixmap::fromData;
  - a construction of QImage, QPixmap, QIcon or QMovie from a file or
    device (`QPixmap(path)`, `QImage image(path)`, `QIcon icon{path}`,
    `new QMovie(device)`): one whose first argument may name a file. Not
    reported: no argument; a parameter list (a declaration) or a function
    pointer; more arguments than a constructor from a file takes (QImage
    2, QPixmap 3, QIcon 1, QMovie 3: `QImage(width, height, format)`); a
    number; `this` or nullptr; an empty name (`QString()`); a resource of
    the program (a ":/..." or "qrc:..." literal, bare or in QStringLiteral
    and its kin); a size
    (QSize(...), a call of a function whose name ends in "size"); another
    picture (a construction or static function of these classes); and a
    name declared in the file or the one beside it only with a number,
    size, picture or object type (`const QSize &size`, `QObject *parent`);
  - QImage::load, QPixmap::load, QIcon::addFile, QMovie::setFileName,
    QMovie::setDevice and QImageReader::setFileName: a call on a name
    declared with that class in the file or the one beside it (`QImage
    image;`, a member in the header, `auto *movie = new QMovie;`), but with
    a resource literal alone;
  - QSvgRenderer::load of a name that may be a file (as for the pictures
    above), not of content read already (a QByteArray, a stream reader over
    it): a call on a name declared a QSvgRenderer, and on `renderer()`, the
    renderer of an SVG widget or item whose class the file need not name;
  - a construction of QSettings on a file (`QSettings(path,
    QSettings::IniFormat)`): a first argument that may name a file, as for
    the pictures above, and a format second; not the settings of the
    program's own place (`QSettings(QSettings::IniFormat,
    QSettings::UserScope, ...)`) nor of an empty name (`QString()`);
  - QJsonDocument::fromJson and QCborValue::fromCbor: every call;
  - setHtml and setMarkdown: every call, on an object or the object's own;
    not a declaration or definition.
The types are read from declarations, not compiled: the check does not see
a name turned into a picture implicitly (`label->setPixmap(path)`,
`QIcon icon = path;`), nor a load on an object whose class it cannot read
in the file or the one beside it (`item->pixmap().load(path)`).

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
from sourcefiles import CheckError, companions, cpp_sources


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
FROM_JSON = re.compile(r'\b(QJsonDocument)\s*::\s*fromJson\s*\(')
FROM_CBOR = re.compile(r'\b(QCborValue)\s*::\s*fromCbor\s*\(')

PICTURE_CLASSES = ('QImage', 'QPixmap', 'QIcon', 'QMovie')
# A temporary, a new object or a variable: `QIcon(`, `new QMovie(`, `QPixmap pixmap(` or `{`.
PICTURE_CONSTRUCTION = re.compile(r'\b(' + '|'.join(PICTURE_CLASSES) + r')\b(?:\s+\w+)?\s*([({])')
# The most arguments a constructor from a file takes: one with more is made from memory or a size
# (`QImage(data, width, height, format)`, `QImage(width, height, format)`).
FILE_CONSTRUCTOR_ARGUMENTS = {'QImage': 2, 'QPixmap': 3, 'QIcon': 1, 'QMovie': 3}
# The calls that read a file into an object of the class.
OBJECT_LOADS = {'QImage': ('load',), 'QPixmap': ('load',), 'QIcon': ('addFile',),
                'QMovie': ('setFileName', 'setDevice'), 'QImageReader': ('setFileName',), 'QSvgRenderer': ('load',)}
# The loads that also take what was read already: only a file's name is reported of them (`load(bytes)`,
# `load(&xmlReader)` parse what a door handed over).
LOADS_OF_NAMES_ONLY = {('QSvgRenderer', 'load')}
# Types whose values are no file's name but content already read: bytes or a reader over them.
CONTENT_TYPES = ('QByteArray', 'QByteArrayView', 'QXmlStreamReader', 'OutsideXmlReader')
CONTENT = re.compile(r'(?:QByteArray|QByteArrayView)\s*[({].*', re.S)
# The renderer of an SVG widget or item, whose class the file need not name (`svg.renderer()->load(path)`).
RENDERER_LOAD = re.compile(r'\brenderer\s*\(\s*\)\s*(?:\.|->)\s*(load)\s*\(')
# A settings object on a file: `QSettings(path, QSettings::IniFormat)`, the name first and a format second.
SETTINGS_CONSTRUCTION = re.compile(r'\b(QSettings)\b(?:\s+\w+)?\s*([({])')
SETTINGS_FORMAT = re.compile(r'(?:\w+\s*::\s*)*\w*[Ff]ormat\w*')
OBJECT_CALL = re.compile(r'\b(\w+)\s*(?:\.|->)\s*(' + '|'.join(sorted({f for fs in OBJECT_LOADS.values()
                                                                          for f in fs})) + r')\s*\(')
RICH_TEXT_CALL = re.compile(r'\b(setHtml|setMarkdown)\s*\(')
# A first argument that is not a file: a parameter (`const QSize &size`, `int side`), a number,
# the object or no object, a size, or another picture.
PARAMETER = re.compile(r'(?:const\s+)?(?:\w+\s*::\s*)*\w+(?:\s*<[^()]*>)?(?:\s*[&*]+\s*|\s+)(?:const\s+)?\w*')
NOT_A_FILE = re.compile(r"""
      [-+]?\d[\w.']*
    | this | nullptr | NULL
    | QString\s*(?:\(\s*\)|\{\s*\})
    | QSizeF?\s*[({].*
    | .*\b\w*(?:size|Size)\s*\(\s*\)
    | (?:QImage|QPixmap|QIcon|QBitmap)\s*(?:::\s*\w+\s*)?[({].*
    """, re.S | re.X)
# A literal naming one of the program's resources, bare or wrapped: ":/images/x", QStringLiteral("qrc:/x").
RESOURCE_LITERAL = re.compile(r'(?:(?:\w+\s*::\s*)*\w+\s*\(\s*)?(?:u8|u|U|L)?"(?::/|qrc:)[^"\n]*"(?:_s|_L1)?\s*\)?')
NAME = re.compile(r'\*?\s*(\w+)')
# Types whose values name no file: a name declared only with these is none.
FILE_FREE_TYPES = ('QSize', 'QSizeF', 'QImage', 'QPixmap', 'QBitmap', 'QIcon', 'QIconEngine', 'QObject', 'QWidget',
                   'int', 'qreal', 'double', 'float', 'unsigned', 'long', 'short', 'qsizetype')
# `Type name`, `const Type &name`, `Type<...> *name`: a declaration, as a simple reading sees it.
DECLARATION = re.compile(r'(?<![\w.>:])((?:\w+\s*::\s*)*\w+)(?:\s*<[^<>;(){}]*>)?\s*(?:const\b\s*)?[&*]*\s*'
                         r'(?:const\b\s*)?\b(\w+)\s*(?=[;,)=({\[])')
# What precedes the (qualified) name of a function declared or defined: its type.
QUALIFIERS_BEFORE = re.compile(r'(?:\w+\s*::\s*)*$')
DECLARATOR_BEFORE = re.compile(r'(\w+|(?<!-)>|[&*~])\s*$')
# `auto name = new T(`, `auto name = T(`: a name of the class it is made of.
AUTO_DECLARATION = re.compile(r'\bauto\b\s*[&*]*\s*(\w+)\s*=\s*(?:new\s+)?((?:\w+\s*::\s*)*\w+)\s*[({;]')
NOT_TYPES = ('return', 'new', 'delete', 'else', 'case', 'goto', 'throw', 'co_return', 'co_yield', 'operator')
REGISTERED_PATH = re.compile(r'"((?:[\w.+-]+/)+[\w.+-]+\.(?:cpp|cc|cxx|h|hh|hpp))"')


def blanked(text):
    """The code with comments, literals, #include lines and declarations-only blanked."""
    code = mask(text)
    for pattern in (INCLUDE_LINE, FORWARD_DECLARATION, USING_DECLARATION):
        code = pattern.sub(lambda m: re.sub(r'[^\n]', ' ', m.group()), code)
    return code


def closing_bracket(code, opening):
    """The index of the bracket that closes the one at `opening`, or len(code)."""
    depth = 0
    for index in range(opening, len(code)):
        if code[index] in '({[':
            depth += 1
        elif code[index] in ')}]':
            depth -= 1
            if depth == 0:
                return index
    return len(code)


def arguments(code, opening):
    """[(start, end)] of the arguments of the list opened at `opening`, and the list's end."""
    closing = closing_bracket(code, opening)
    depth, start, found = 0, opening + 1, []
    for index in range(opening + 1, closing):
        if code[index] in '({[':
            depth += 1
        elif code[index] in ')}]':
            depth -= 1
        elif code[index] == ',' and depth == 0:
            found.append((start, index))
            start = index + 1
    found.append((start, closing))
    return found, closing


def declared_types(code):
    """{name: {type}} of the names the code declares, as far as a simple reading sees them."""
    types = {}
    for match in DECLARATION.finditer(code):
        kind = re.sub(r'\s+', '', match.group(1)).rsplit('::', 1)[-1]
        if kind not in NOT_TYPES and match.group(2) not in NOT_TYPES:
            types.setdefault(match.group(2), set()).add(kind)
    for match in AUTO_DECLARATION.finditer(code):
        types.setdefault(match.group(1), set()).add(re.sub(r'\s+', '', match.group(2)).rsplit('::', 1)[-1])
    return types


def names_file(code, text, start, end, declared):
    """Whether the argument from start to end may name a file: see the module's description."""
    argument, written = code[start:end].strip(), text[start:end].strip()
    if not argument or RESOURCE_LITERAL.fullmatch(written):
        return False
    if PARAMETER.fullmatch(argument) or NOT_A_FILE.fullmatch(argument):
        return False
    name = NAME.fullmatch(argument)
    return not (name and declared.get(name.group(1)) and declared[name.group(1)] <= set(FILE_FREE_TYPES))


def picture_reads(code, text, declared):
    """(index, kind) of every construction of a picture from a file and every load into one."""
    found = []
    for match in PICTURE_CONSTRUCTION.finditer(code):
        given, closing = arguments(code, match.start(2))
        start, end = given[0]
        # `QIcon (*maker)()` is a function pointer, no object.
        if code[start:end].lstrip().startswith('*') and re.match(r'\s*\(', code[closing + 1:]):
            continue
        if len(given) <= FILE_CONSTRUCTOR_ARGUMENTS[match.group(1)] and names_file(code, text, start, end, declared):
            found.append((match.start(1), match.group(1)))
    for match in OBJECT_CALL.finditer(code):
        owners = [kind for kind in declared.get(match.group(1), ()) if match.group(2) in OBJECT_LOADS.get(kind, ())]
        if not owners:
            continue
        given, _ = arguments(code, match.end() - 1)
        if len(given) == 1 and RESOURCE_LITERAL.fullmatch(text[given[0][0]:given[0][1]].strip()):
            continue
        owner = sorted(owners)[0]
        if (owner, match.group(2)) in LOADS_OF_NAMES_ONLY and not names_file_not_content(code, text, given[0], declared):
            continue
        found.append((match.start(2), f'{owner}::{match.group(2)}'))
    for match in RENDERER_LOAD.finditer(code):
        given, _ = arguments(code, match.end() - 1)
        if names_file_not_content(code, text, given[0], declared):
            found.append((match.start(1), 'QSvgRenderer::load'))
    return found


def names_file_not_content(code, text, span, declared):
    """Whether the argument may name a file and is not content read already (bytes, a reader of them)."""
    start, end = span
    argument = code[start:end].strip()
    if CONTENT.fullmatch(argument):
        return False
    name = NAME.fullmatch(argument.lstrip('&').strip())
    if name and declared.get(name.group(1)) and declared[name.group(1)] <= set(CONTENT_TYPES + FILE_FREE_TYPES):
        return False
    return names_file(code, text, start, end, declared)


def settings_files(code, text, declared):
    """(index, kind) of every settings object made on a file: a name that may be a file, then a format."""
    found = []
    for match in SETTINGS_CONSTRUCTION.finditer(code):
        given, _ = arguments(code, match.start(2))
        if len(given) < 2 or not SETTINGS_FORMAT.fullmatch(code[given[1][0]:given[1][1]].strip()):
            continue
        if names_file(code, text, *given[0], declared):
            found.append((match.start(1), 'QSettings'))
    return found


def rich_text_calls(code):
    """(index, kind) of every setHtml or setMarkdown call: not one declared or defined (`void setHtml(`)."""
    found = []
    for match in RICH_TEXT_CALL.finditer(code):
        qualified = QUALIFIERS_BEFORE.search(code, 0, match.start())
        preceding = DECLARATOR_BEFORE.search(code, 0, qualified.start())
        if preceding and preceding.group(1) not in NOT_TYPES:
            continue
        found.append((match.start(), match.group(1)))
    return found


def reads(code, text, declared):
    """(index, kind) of every reading call in the code; `text` is the code before it was blanked, and
    `declared` the types of its names (and of the file beside it)."""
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
    for match in FROM_JSON.finditer(code):
        found[match.start(1)] = 'QJsonDocument::fromJson'
    for match in FROM_CBOR.finditer(code):
        found[match.start(1)] = 'QCborValue::fromCbor'
    for index, kind in picture_reads(code, text, declared) + rich_text_calls(code) + settings_files(code, text, declared):
        found.setdefault(index, kind)
    return sorted(found.items())


def read_source(root, path):
    """The text of a source and its code, blanked."""
    with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
        text = source.read()
    return text, blanked(text)


def declared_in(root, path, code):
    """The types of the names the source and the file beside it declare (a member is declared in the
    header), when the source makes or loads a picture; none otherwise, as none is asked for."""
    if not (PICTURE_CONSTRUCTION.search(code) or OBJECT_CALL.search(code) or RENDERER_LOAD.search(code)
            or SETTINGS_CONSTRUCTION.search(code)):
        return {}
    declared = declared_types(code)
    for other in companions(path)[1:]:
        if os.path.isfile(os.path.join(root, other)):
            for name, kinds in declared_types(read_source(root, other)[1]).items():
                declared.setdefault(name, set()).update(kinds)
    return declared


def scan(root, folders):
    """{path: [(line, kind)]} of every file under the folders that reads, the first line of each kind."""
    found = {}
    scanned = 0
    for path in cpp_sources(root, folders):
        scanned += 1
        text, code = read_source(root, path)
        calls = reads(code, text, declared_in(root, path, code))
        if calls:
            line_starts = [0] + [m.end() for m in re.finditer('\n', code)]
            first = {}
            for index, kind in calls:
                first.setdefault(kind, bisect.bisect_right(line_starts, index))
            found[path] = sorted((line, kind) for kind, line in first.items())
    if scanned == 0:
        raise CheckError('no C++ source found')
    return found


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
