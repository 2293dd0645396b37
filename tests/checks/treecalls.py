#!/usr/bin/env python3
"""Fails on a direct call of Qt's file-system operations outside the tree layer.

Files of trees that come from outside (cloned projects and applications,
boards, assets, templates, imports, generated-code folders) are touched only
through the tree layer, which works from a descriptor of the tree's root and
never follows a link. Qt's own calls do more than their names say:
QFile::rename falls back to copy-and-remove and writes through a dangling
link, QDir listings drop names that are not valid UTF-8, QSaveFile resolves
links. The program's own folders (settings, logs, caches, its own locks, the
pipe folder) may keep them, each place listed with its reason.

    python3 treecalls.py <source root> <allowed list> <folder>...

Scans the C++ sources under each folder (a subfolder named "widgets", a
widget library, is left out) with comments, string literals and #include
lines blanked, and reports, as file:line and kind:
  - QFile::rename, copy, remove, link: every mention of the static form
    (on QFile or QTemporaryFile), and the member form on an object the file
    declares as a QFile, a QTemporaryFile or a class of the scanned sources
    derived from QFile, or on a temporary (QFile(path).remove());
  - QFile::open: an open of such an object (QTemporaryFile aside, whose open
    makes a new file) that was constructed with a name or given one by
    setFileName, or of a temporary;
  - QDir::entryList, entryInfoList, removeRecursively, mkpath, mkdir, rmdir:
    every member call, on whatever object (no other class in use has them);
  - QDir::rename, remove: a member call on an object the file declares as a
    QDir, or on a temporary (QDir(path), QDir::temp()); every QDir::-qualified
    mention of any QDir operation;
  - QDirIterator and QSaveFile: every mention but a forward declaration.
Declarations it recognises: `T name(...)`, `T name{...}`, `T name = ...`,
`T name;`, parameters and members `T &name`, `const T &name`, `T *name`,
`T name`, `std::unique_ptr<T> name` / `shared_ptr`, and
`auto name = std::make_unique<T>(...)` / `make_shared` / `new T(...)`. A
source's declarations hold for the header of the same name beside it and the
other way round. Names are per file, not per scope: a QString that shares a
name with a QFile elsewhere in the file is reported too.
It cannot see: an object it has no declaration of (a QDir returned by a
function, then .remove(); a QFile reached through a QIODevice pointer or
another header), a QFile handed in by reference and opened, or calls hidden
behind a macro of another file. An open on a QFile made from a descriptor
(the layer's own business) is not reported when the QFile has no name.

The allowed list holds one row per allowed place, `<path> <kind> <reason>`,
path from the source root and kind as reported; # starts a comment. A row
allows every call of its kind in its file, so that line numbers do not drift.

Names file:line and kind of every call not allowed; exits 1 if there is one,
0 otherwise, and 2 for a misused command line, a missing folder, or a list
that cannot be read, holds a row without a reason, an unknown kind or a
repeated row, or a row that matches nothing any more.
"""
import bisect
import os
import re
import sys

from argchains import closing_paren, mask
from sourcefiles import CheckError, cpp_sources

WIDGET_FOLDER = 'widgets'

FILE_OPERATIONS = ('rename', 'copy', 'remove', 'link')
DIR_OPERATIONS_ANY_OBJECT = ('entryList', 'entryInfoList', 'removeRecursively', 'mkpath', 'mkdir', 'rmdir')
DIR_OPERATIONS_DECLARED = ('rename', 'remove')
KINDS = ({f'QFile::{op}' for op in FILE_OPERATIONS + ('open',)}
         | {f'QDir::{op}' for op in DIR_OPERATIONS_ANY_OBJECT + DIR_OPERATIONS_DECLARED}
         | {'QDirIterator', 'QSaveFile'})

INCLUDE_LINE = re.compile(r'^[ \t]*#[ \t]*include\b[^\n]*', re.M)
FORWARD_DECLARATION = re.compile(r'\b(?:class|struct)\s+\w+\s*;')
STATIC_FILE_CALL = re.compile(r'\b(?:QFile|QTemporaryFile)\s*::\s*(' + '|'.join(FILE_OPERATIONS) + r')\b')
QUALIFIED_DIR_CALL = re.compile(
    r'\bQDir\s*::\s*(' + '|'.join(DIR_OPERATIONS_ANY_OBJECT + DIR_OPERATIONS_DECLARED) + r')\b')
ANY_OBJECT_DIR_CALL = re.compile(r'(?:\.|->)\s*(' + '|'.join(DIR_OPERATIONS_ANY_OBJECT) + r')\s*\(')
MEMBER_CALL = re.compile(r'\b(\w+)\s*(?:\.|->)\s*(\w+)\s*\(')
# `m_file(path)` in a constructor's initializer list.
INITIALIZER = re.compile(r'[:,]\s*(\w+)\s*([({])')
# QDirIterator::Subdirectories and the like name a flag, not an iterator.
BANNED_CLASS = re.compile(r'\b(QDirIterator|QSaveFile)\b(?!\s*::)')
DERIVED_FROM_FILE = re.compile(r'\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*(?:public\s+)?(?:QFile|QTemporaryFile)\b')
# Static member functions of QDir that return a QDir.
DIR_FACTORY = r'(?:\s*::\s*(?:current|home|root|temp)\s*)?'


def type_pattern(names):
    """One of the class names as a whole word; a namespace in front does not matter."""
    return r'\b(?:' + '|'.join(re.escape(n) for n in sorted(names)) + r')\b'


class Declarations:
    """The names a file pair declares as files or folders."""

    def __init__(self, file_types):
        self.file_types = file_types
        self.files = set()        # QFile, QTemporaryFile or a class derived from QFile
        self.named_files = set()  # of those, constructed with a name (QTemporaryFile aside)
        self.dirs = set()

    def read(self, code):
        for types, is_dir in ((self.file_types, False), ({'QDir'}, True)):
            written = type_pattern(types)
            qualified = r'(?:\w+\s*::\s*)*(' + written + r')'
            plain = re.compile(r'(' + written + r')\s*(?:[&*]\s*)?(\w+)\s*([({=;,)\[])')
            pointer = re.compile(r'\bstd\s*::\s*(?:unique|shared)_ptr\s*<\s*(?:const\s+)?' + qualified
                                 + r'\s*>\s*(\w+)\s*([({=;,)])')
            made = re.compile(r'\bauto\s*[&*]?\s*(\w+)\s*=\s*(?:std\s*::\s*make_(?:unique|shared)\s*<\s*'
                              + qualified + r'\s*>|new\s+' + qualified + r')\s*[({]')
            found = [(m.group(1), m.group(2), self.constructed_with_name(code, m.end() - 1, m.group(3)))
                     for m in plain.finditer(code)]
            found += [(m.group(1), m.group(2), self.constructed_with_name(code, m.end() - 1, m.group(3)))
                      for m in pointer.finditer(code)]
            found += [(m.group(2) or m.group(3), m.group(1), self.constructed_with_name(code, m.end() - 1, '('))
                      for m in made.finditer(code)]
            for type_name, name, with_name in found:
                if is_dir:
                    self.dirs.add(name)
                    continue
                self.files.add(name)
                if with_name and not type_name.endswith('QTemporaryFile'):
                    self.named_files.add(name)

    def read_naming(self, code):
        """Files given their name after the declaration: by setFileName, or in an initializer list."""
        for match in MEMBER_CALL.finditer(code):
            if match.group(2) == 'setFileName' and match.group(1) in self.files:
                self.named_files.add(match.group(1))
        for match in INITIALIZER.finditer(code):
            name = match.group(1)
            if name in self.files and self.constructed_with_name(code, match.end() - 1, match.group(2)):
                self.named_files.add(name)

    @staticmethod
    def constructed_with_name(code, index, opener):
        if opener == '=':
            return True
        if opener not in '({':
            return False
        close = matching(code, index)
        return close > index + 1 and code[index + 1:close].strip() != ''


def matching(code, index):
    """The index of the bracket closing the one at `index`, or -1."""
    if code[index] == '(':
        return closing_paren(code, index)
    depth = 0
    for k in range(index, len(code)):
        if code[k] == '{':
            depth += 1
        elif code[k] == '}':
            depth -= 1
            if depth == 0:
                return k
    return -1


def temporary_calls(code, type_names, factory=''):
    """(index, operation) of each `T(...).op(` and `T{...}.op(`."""
    start = re.compile(type_pattern(type_names) + factory + r'\s*([({])')
    after = re.compile(r'\s*(?:\.|->)\s*(\w+)\s*\(')
    for match in start.finditer(code):
        close = matching(code, match.end() - 1)
        call = after.match(code, close + 1) if close >= 0 else None
        if call:
            yield call.start(1), call.group(1)


def blanked(text):
    """The code with comments, literals, #include lines and forward declarations blanked."""
    code = mask(text)
    for pattern in (INCLUDE_LINE, FORWARD_DECLARATION):
        code = pattern.sub(lambda m: re.sub(r'[^\n]', ' ', m.group()), code)
    return code


def calls(code, declarations):
    """(index, kind) of every banned call in the code."""
    found = {}
    for match in STATIC_FILE_CALL.finditer(code):
        found[match.start(1)] = f'QFile::{match.group(1)}'
    for match in QUALIFIED_DIR_CALL.finditer(code):
        found[match.start(1)] = f'QDir::{match.group(1)}'
    for match in ANY_OBJECT_DIR_CALL.finditer(code):
        found[match.start(1)] = f'QDir::{match.group(1)}'
    for match in MEMBER_CALL.finditer(code):
        name, operation = match.group(1), match.group(2)
        if name in declarations.files and operation in FILE_OPERATIONS:
            found[match.start(2)] = f'QFile::{operation}'
        elif name in declarations.named_files and operation == 'open':
            found[match.start(2)] = 'QFile::open'
        elif name in declarations.dirs and operation in DIR_OPERATIONS_DECLARED:
            found[match.start(2)] = f'QDir::{operation}'
    for index, operation in temporary_calls(code, declarations.file_types):
        if operation in FILE_OPERATIONS:
            found[index] = f'QFile::{operation}'
    for index, operation in temporary_calls(code, declarations.file_types - {'QTemporaryFile'}):
        if operation == 'open':
            found[index] = 'QFile::open'
    for index, operation in temporary_calls(code, {'QDir'}, DIR_FACTORY):
        if operation in DIR_OPERATIONS_ANY_OBJECT + DIR_OPERATIONS_DECLARED:
            found[index] = f'QDir::{operation}'
    for match in BANNED_CLASS.finditer(code):
        found[match.start(1)] = match.group(1)
    return sorted(found.items())


def file_types_of(codes):
    """QFile and QTemporaryFile, with the classes the sources derive from them."""
    types = {'QFile', 'QTemporaryFile'}
    for code in codes.values():
        types.update(DERIVED_FROM_FILE.findall(code))
    return types


def companion(path, codes):
    """The header beside a source, or the source beside a header."""
    stem, extension = os.path.splitext(path)
    wanted = ('.h', '.hh', '.hpp') if extension in ('.cpp', '.cc', '.cxx') else ('.cpp', '.cc', '.cxx')
    return [stem + other for other in wanted if stem + other in codes]


def scan(root, folders):
    """(path, line, kind) of every banned call under the folders."""
    codes = {}
    for path in cpp_sources(root, folders, skip_folder=lambda name: name == WIDGET_FOLDER):
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
            codes[path] = blanked(source.read())
    if not codes:
        raise CheckError('no C++ source found')
    file_types = file_types_of(codes)
    found = []
    for path, code in codes.items():
        declarations = Declarations(file_types)
        pair = [codes[declaring] for declaring in [path] + companion(path, codes)]
        for declaring in pair:
            declarations.read(declaring)
        for declaring in pair:
            declarations.read_naming(declaring)
        line_starts = [0] + [m.end() for m in re.finditer('\n', code)]
        for index, kind in calls(code, declarations):
            found.append((path, bisect.bisect_right(line_starts, index), kind))
    return found


def read_allowed(path):
    """{(path, kind): row number} of the list, and its faults."""
    try:
        with open(path, encoding='utf-8') as listed:
            lines = listed.read().splitlines()
    except (OSError, UnicodeError) as error:
        raise CheckError(f'cannot read {path}: {getattr(error, "strerror", None) or error}') from error
    rows, faults = {}, []
    for number, line in enumerate(lines, 1):
        words = line.split('#', 1)[0].split(None, 2)
        if not words:
            continue
        where = f'{path}:{number}'
        if len(words) < 3:
            faults.append(f'{where}: the row "{line.strip()}" gives no reason')
        elif words[1] not in KINDS:
            faults.append(f'{where}: "{words[1]}" is no kind of call this check reports '
                          f'({", ".join(sorted(KINDS))})')
        elif (words[0], words[1]) in rows:
            faults.append(f'{where}: {words[0]} {words[1]} is already allowed on line {rows[words[0], words[1]]}')
        else:
            rows[words[0], words[1]] = number
    return rows, faults


def check(root, allowed_path, folders):
    """The calls not allowed, and the faults of the list."""
    rows, faults = read_allowed(allowed_path)
    found = scan(root, folders)
    seen = {(path, kind) for path, _, kind in found}
    for (path, kind), number in sorted(rows.items(), key=lambda row: row[1]):
        if (path, kind) not in seen:
            faults.append(f'{allowed_path}:{number}: {path} {kind} matches no call any more; remove the row')
    refused = [f'{path}:{line}: {kind}' for path, line, kind in found if (path, kind) not in rows]
    return refused, faults


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    try:
        refused, faults = check(root, argv[2], argv[3:])
    except CheckError as error:
        print(f'treecalls: {error}', file=sys.stderr)
        return 2
    for call in refused:
        print(call)
    if refused:
        print(f'{len(refused)} direct call(s) of Qt file operations: reach the files of an outside tree '
              f'through the tree layer (queryapi/outsidetree.h), or list a place of the program\'s own '
              f'folders in {argv[2]} with its reason')
    for fault in faults:
        print(f'treecalls: {fault}')
    if faults:
        return 2
    return 1 if refused else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
