#!/usr/bin/env python3
"""Fails on a direct file-system call outside the tree layer.

Files of trees that come from outside (cloned projects and applications,
boards, assets, templates, imports, generated-code folders) are touched only
through the tree layer, which works from a descriptor of the tree's root and
never follows a link. Every other way to a file does more than its name
says: QFile::rename falls back to copy-and-remove and writes through a
dangling link, QDir listings drop names that are not valid UTF-8, QSaveFile
resolves links, and the C library, streams and std::filesystem follow every
link of the path. The program's own folders (settings, logs, caches, its own
locks, the pipe folder) and the tree layer itself may keep them, each place
listed with its reason.

    python3 treecalls.py <source root> <allowed list> <folder or file>...

Scans the C++ sources under each folder, and each C++ file named, with
comments and the text of string literals blanked (a literal stays a
non-empty argument: `QFile f("/x")` has a name), #include lines and forward
declarations blanked, and reports, as file:line and kind:
  - QFile::rename, copy, remove, link, moveToTrash, resize, setPermissions:
    every mention of the static form (on any file class), and the member form
    on an object the file declares of a file class or on a temporary
    (QFile(path).remove()); resize and setPermissions only on a file that has
    a name, as open below;
  - QFile::open: an open of such an object (a QTemporaryFile aside, whose
    open makes a new file) that was constructed with a name or given one by
    setFileName, or of a temporary;
  - QTextStream, QDataStream: one made on, or given by setDevice, a file of
    those that have a name;
  - QDir::entryList, entryInfoList, removeRecursively, mkpath, mkdir, rmdir,
    rmpath: every member call, on whatever object (no other class in use has
    them);
  - QDir::rename, remove: a member call on an object the file declares of a
    folder class, or on a temporary (QDir(path), QDir::temp()); every
    qualified mention of any QDir operation;
  - QDirIterator, QSaveFile: every mention but a forward declaration;
  - QSettings, QTemporaryDir, QLockFile: every mention but a forward
    declaration, a `T::` name (an enumeration) and a reference or pointer
    (`T &`, `T *`, which make no file);
  - std::filesystem: every use of what it holds (`std::filesystem::x`,
    `filesystem::x`, `alias::x` through a namespace alias of it) but its
    path and value types (path, perms, file_status, ...), and a
    `using namespace` of it, after which its calls are unqualified; what
    only looks (exists, status, canonical, read_symlink, the directory
    iterators, ...) is the kind std::filesystem/lookup;
  - std::ofstream, std::fstream, std::filebuf: every mention, with their wide
    and basic_ forms;
  - the C library's path calls (open, openat, creat, fopen, freopen, mkdir,
    mkdirat, rename, renameat, renameat2, unlink, unlinkat, remove, rmdir,
    link, linkat, symlink, symlinkat, truncate, chmod, fchmodat, chown,
    lchown, fchownat, mkfifo, mkfifoat, mknod, mknodat, utime, utimes,
    utimensat, mkstemp, mkostemp, mkdtemp, opendir, scandir, ftw, nftw):
    a call as a free function, `::name(` and `std::name(`; not a member call
    (`x.open(`, `x->open(`), a declaration (`bool open(`), another class's or
    namespace's function (`Tree::open(`), nor, where the file pair declares
    a function of that name, an unqualified call (the class's own member);
    a call without arguments is a callable of that name, a `remove(` with
    more than one argument the algorithm.
File classes are QFile, QTemporaryFile and the classes the sources derive
from them; folder classes QDir and its derived classes. An alias of a class
(`using F = QFile;`, `typedef QFile F;`, also of a pointer), a class derived
from one and `decltype(x)` of an object declared of one count as that class.
Declarations it recognises: `T name(...)`, `T name{...}`, `T name = ...`,
`T name;`, parameters and members `T &name`, `const T &name`, `T *name`,
`T name`, `std::unique_ptr<T> name` / `shared_ptr`, and
`auto name = T(...)` / `std::make_unique<T>(...)` / `make_shared` /
`new T(...)`. A source's declarations hold for the header of the same name
beside it and the other way round. Names are per file, not per scope: a
QString that shares a name with a QFile elsewhere in the file is reported
too.
It cannot see: an object it has no declaration of (a QDir returned by a
function, then .remove(); a QFile reached through a QIODevice pointer or
another header), a QFile handed in by reference and opened, calls hidden
behind a macro of another file, and a C call written unqualified in a file
that declares a function of the same name. An open on a QFile made from a
descriptor (the layer's own business) is not reported when the QFile has
no name.

The allowed list holds one row per allowed place, `<path> <kind> <reason>`,
path from the source root and kind as reported; # starts a comment. A row
allows every call of its kind in its file, so that line numbers do not drift.

Names file:line and kind of every call not allowed; exits 1 if there is one,
0 otherwise, and 2 for a misused command line, a missing folder or file, or a
list that cannot be read, holds a row without a reason, an unknown kind or a
repeated row, or a row that matches nothing any more.
"""
import bisect
import os
import re
import sys

from argchains import closing_paren
from sourcefiles import CPP_EXTENSIONS, CheckError, cpp_sources

FILE_OPERATIONS = ('rename', 'copy', 'remove', 'link', 'moveToTrash')
# Members that act on the file's name only when it has one; on a file opened
# from a descriptor they act on that descriptor.
NAMED_FILE_OPERATIONS = ('open', 'resize', 'setPermissions')
STATIC_FILE_OPERATIONS = FILE_OPERATIONS + ('resize', 'setPermissions')
DIR_OPERATIONS_ANY_OBJECT = ('entryList', 'entryInfoList', 'removeRecursively', 'mkpath', 'mkdir', 'rmdir',
                             'rmpath')
DIR_OPERATIONS_DECLARED = ('rename', 'remove')
STREAMS_ON_DEVICE = ('QTextStream', 'QDataStream')
EVERY_MENTION = ('QDirIterator', 'QSaveFile')
EVERY_MAKING = ('QSettings', 'QTemporaryDir', 'QLockFile')
FILE_STREAMS = {'ofstream': 'std::ofstream', 'fstream': 'std::fstream', 'filebuf': 'std::filebuf'}
C_PATH_CALLS = ('open', 'openat', 'creat', 'fopen', 'freopen', 'mkdir', 'mkdirat', 'rename', 'renameat',
                'renameat2', 'unlink', 'unlinkat', 'remove', 'rmdir', 'link', 'linkat', 'symlink', 'symlinkat',
                'truncate', 'chmod', 'fchmodat', 'chown', 'lchown', 'fchownat', 'mkfifo', 'mkfifoat', 'mknod',
                'mknodat', 'utime', 'utimes', 'utimensat', 'mkstemp', 'mkostemp', 'mkdtemp', 'opendir', 'scandir',
                'ftw', 'nftw')
FILESYSTEM = 'std::filesystem'
# Its look-ups, a kind of their own so that a row for a file's look-ups does
# not allow a write beside them.
FILESYSTEM_LOOKUP = 'std::filesystem/lookup'
KINDS = ({f'QFile::{op}' for op in STATIC_FILE_OPERATIONS + ('open',)}
         | {f'QDir::{op}' for op in DIR_OPERATIONS_ANY_OBJECT + DIR_OPERATIONS_DECLARED}
         | set(STREAMS_ON_DEVICE) | set(EVERY_MENTION) | set(EVERY_MAKING) | set(FILE_STREAMS.values())
         | set(C_PATH_CALLS) | {FILESYSTEM, FILESYSTEM_LOOKUP})

# Comments and literals, earliest first. A comment becomes blanks; a literal
# keeps its quotes around blanks, so that it still counts as an argument.
LITERAL_OR_COMMENT = re.compile(r"""
      (?P<comment>//[^\n]*|/\*.*?(?:\*/|\Z))
    | (?<![\w])(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\(.*?(?:\)(?P=delim)"|\Z)
    | "(?:\\.|[^"\\\n])*"
    | (?<![\w])'(?:\\.|[^'\\\n])*'
    """, re.S | re.X)
NOT_NEWLINE = re.compile(r'[^\n]')
INCLUDE_LINE = re.compile(r'^[ \t]*#[ \t]*include\b[^\n]*', re.M)
FORWARD_DECLARATION = re.compile(r'\b(?:class|struct)\s+\w+\s*;')

MEMBER_CALL = re.compile(r'\b(\w+)\s*(?:\.|->)\s*(\w+)\s*\(')
# `m_file(path)` in a constructor's initializer list.
INITIALIZER = re.compile(r'[:,]\s*(\w+)\s*([({])')
ANY_OBJECT_DIR_CALL = re.compile(r'(?:\.|->)\s*(' + '|'.join(DIR_OPERATIONS_ANY_OBJECT) + r')\s*\(')
# QDirIterator::Subdirectories and the like name a flag, not an iterator.
MENTION = re.compile(r'\b(' + '|'.join(EVERY_MENTION) + r')\b(?!\s*::)')
MAKING = re.compile(r'\b(' + '|'.join(EVERY_MAKING) + r')\b(?!\s*(?:::|[&*]))')
FILE_STREAM = re.compile(r'\b(?:w|basic_)?(' + '|'.join(FILE_STREAMS) + r')\b')
FILESYSTEM_NAME = re.compile(r'(\bstd\s*::\s*(?:experimental\s*::\s*)?)?\b(filesystem)\b(?:\s*::\s*(\w+))?')
# What std::filesystem holds that only names or describes a path and touches
# no file.
FILESYSTEM_VALUES = {'path', 'u8path', 'perms', 'perm_options', 'file_type', 'file_status', 'copy_options',
                     'directory_options', 'file_time_type', 'filesystem_error', 'space_info'}
# What only looks at files and folders (last_write_time and current_path,
# which also set, are left out).
FILESYSTEM_LOOKUPS = {'exists', 'status', 'symlink_status', 'status_known', 'is_block_file', 'is_character_file',
                      'is_directory', 'is_empty', 'is_fifo', 'is_other', 'is_regular_file', 'is_socket',
                      'is_symlink', 'file_size', 'hard_link_count', 'equivalent', 'canonical', 'weakly_canonical',
                      'absolute', 'relative', 'proximate', 'read_symlink', 'temp_directory_path', 'space',
                      'directory_iterator', 'recursive_directory_iterator', 'directory_entry'}
C_NAME = re.compile(r'\b(' + '|'.join(C_PATH_CALLS) + r')\s*\(')
# After these words a name is called, not declared.
CALLING_WORDS = {'return', 'else', 'do', 'co_return', 'co_await', 'throw', 'case', 'and', 'or', 'not'}
# The C library's names that std:: holds as well.
C_NAMES_IN_STD = {'remove', 'rename', 'fopen', 'freopen'}
# Static member functions of QDir that return a QDir.
DIR_FACTORY = r'(?:\s*::\s*(?:current|home|root|temp)\s*)?'

QUALIFIED_NAME = r'(?:::\s*)?(?:\w+\s*::\s*)*(\w+)'
TYPE_ALIAS = re.compile(r'\busing\s+(\w+)\s*=\s*(?:typename\s+)?(?:const\s+)?' + QUALIFIED_NAME
                        + r'\s*(?:const\s*)?[*&]?\s*;')
TYPEDEF = re.compile(r'\btypedef\s+(?:const\s+)?' + QUALIFIED_NAME + r'\s*(?:const\s*)?[*&]?\s*(\w+)\s*;')
DECLTYPE_ALIAS = re.compile(r'\busing\s+(\w+)\s*=\s*decltype\s*\(\s*(\w+)\s*\)\s*;'
                            r'|\btypedef\s+decltype\s*\(\s*(\w+)\s*\)\s*(\w+)\s*;')
NAMESPACE_ALIAS = re.compile(r'\bnamespace\s+(\w+)\s*=\s*' + QUALIFIED_NAME + r'\s*;')
DERIVED = re.compile(r'\b(?:class|struct)\s+(\w+)\s*(?:final\s*)?:\s*(?:(?:public|protected|private)\s+)?'
                     + QUALIFIED_NAME + r'\b')


def blanked(text):
    """The code with comments, the text of literals, #include lines and
    forward declarations blanked; newlines kept."""
    def blank(match):
        spaces = NOT_NEWLINE.sub(' ', match.group())
        if match.group('comment'):
            return spaces
        return '"' + spaces[1:-1] + '"'
    code = LITERAL_OR_COMMENT.sub(blank, text)
    for pattern in (INCLUDE_LINE, FORWARD_DECLARATION):
        code = pattern.sub(lambda m: NOT_NEWLINE.sub(' ', m.group()), code)
    return code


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


def argument_count(code, open_index):
    """The number of arguments of the call whose '(' is at `open_index`."""
    close = closing_paren(code, open_index)
    inside = code[open_index + 1:close if close >= 0 else len(code)]
    if not inside.strip():
        return 0
    depth, count = 0, 1
    for char in inside:
        if char in '([{':
            depth += 1
        elif char in ')]}':
            depth -= 1
        elif char == ',' and depth == 0:
            count += 1
    return count


class Types:
    """The class names that count as a file, a temporary file or a folder,
    with the aliases and derived classes of all scanned sources, and the
    namespace aliases of std::filesystem."""

    def __init__(self, codes):
        aliases, derived, namespaces = set(), set(), set()
        for code in codes.values():
            aliases.update((m.group(1), m.group(2)) for m in TYPE_ALIAS.finditer(code))
            aliases.update((m.group(2), m.group(1)) for m in TYPEDEF.finditer(code))
            derived.update((m.group(1), m.group(2)) for m in DERIVED.finditer(code))
            namespaces.update((m.group(1), m.group(2)) for m in NAMESPACE_ALIAS.finditer(code))
        self.temporary_files = closure({'QTemporaryFile'}, aliases)
        self.files = closure({'QFile', 'QTemporaryFile'}, aliases, derived)
        self.dirs = closure({'QDir'}, aliases, derived)
        self.filesystem_aliases = closure({'filesystem'}, namespaces) - {'filesystem'}


def closure(names, *relations):
    """The names with every name that stands for one of them; a relation
    holds (name, the name it stands for) pairs."""
    found = set(names)
    while True:
        more = {alias for relation in relations for alias, target in relation if target in found}
        if more <= found:
            return found
        found |= more


def type_pattern(names, decltype_of=()):
    """One of the class names as a whole word (a namespace in front does not
    matter), or decltype() of one of the objects."""
    choices = [r'\b(?:' + '|'.join(re.escape(n) for n in sorted(names)) + r')\b']
    if decltype_of:
        choices.append(r'\bdecltype\s*\(\s*(?:' + '|'.join(re.escape(n) for n in sorted(decltype_of)) + r')\s*\)')
    return '(?:' + '|'.join(choices) + ')'


class Declarations:
    """The names a file pair declares as files or folders, and the types it
    adds by `decltype`."""

    def __init__(self, types, pair):
        self.types = types
        self.files = set()        # of a file class
        self.named_files = set()  # of those, constructed with a name (a temporary file aside)
        self.dirs = set()
        self.file_types = set(types.files)
        self.dir_types = set(types.dirs)
        # decltype() of a declared object is one more type, and what it
        # declares may be the object of another decltype(): read until
        # nothing is added.
        with_decltype = any('decltype' in code for code in pair)
        while True:
            before = (len(self.files), len(self.dirs), len(self.file_types), len(self.dir_types))
            for code in pair:
                self.read(code)
            for code in pair:
                self.read_decltype_aliases(code)
            if not with_decltype or before == (len(self.files), len(self.dirs), len(self.file_types),
                                               len(self.dir_types)):
                break
        for code in pair:
            self.read_naming(code)

    def file_pattern(self):
        return type_pattern(self.file_types, self.files)

    def dir_pattern(self):
        return type_pattern(self.dir_types, self.dirs)

    def read(self, code):
        for written, is_dir in ((self.file_pattern(), False), (self.dir_pattern(), True)):
            qualified = r'(?:\w+\s*::\s*)*(' + written + r')'
            plain = re.compile(r'(' + written + r')\s*(?:[&*]\s*)?(\w+)\s*([({=;,)\[])')
            pointer = re.compile(r'\bstd\s*::\s*(?:unique|shared)_ptr\s*<\s*(?:const\s+)?' + qualified
                                 + r'\s*>\s*(\w+)\s*([({=;,)])')
            made = re.compile(r'\bauto\s*(?:&&|[&*])?\s*(\w+)\s*=\s*(?:std\s*::\s*make_(?:unique|shared)\s*<\s*'
                              + qualified + r'\s*>|new\s+' + qualified + r'|' + qualified + r')\s*[({]')
            found = [(m.group(1), m.group(2), self.constructed_with_name(code, m.end() - 1, m.group(3)))
                     for m in plain.finditer(code)]
            found += [(m.group(1), m.group(2), self.constructed_with_name(code, m.end() - 1, m.group(3)))
                      for m in pointer.finditer(code)]
            found += [(m.group(2) or m.group(3) or m.group(4), m.group(1),
                       self.constructed_with_name(code, m.end() - 1, code[m.end() - 1]))
                      for m in made.finditer(code)]
            for type_name, name, with_name in found:
                if name in ('operator', 'const'):
                    continue
                if is_dir:
                    self.dirs.add(name)
                    continue
                self.files.add(name)
                if with_name and type_name not in self.types.temporary_files:
                    self.named_files.add(name)

    def read_decltype_aliases(self, code):
        for match in DECLTYPE_ALIAS.finditer(code):
            alias, of = (match.group(1), match.group(2)) if match.group(1) else (match.group(4), match.group(3))
            if of in self.files:
                self.file_types.add(alias)
            elif of in self.dirs:
                self.dir_types.add(alias)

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


def temporary_calls(code, pattern, factory=''):
    """(index, operation) of each `T(...).op(` and `T{...}.op(`."""
    start = re.compile(pattern + factory + r'\s*([({])')
    after = re.compile(r'\s*(?:\.|->)\s*(\w+)\s*\(')
    for match in start.finditer(code):
        close = matching(code, match.end() - 1)
        call = after.match(code, close + 1) if close >= 0 else None
        if call:
            yield call.start(1), call.group(1)


def qt_file_calls(code, declarations):
    """(index, kind) of the calls of Qt's file and folder classes."""
    files = declarations.file_pattern()
    dirs = declarations.dir_pattern()
    static_file_call = re.compile(files + r'\s*::\s*(' + '|'.join(STATIC_FILE_OPERATIONS) + r')\b')
    qualified_dir_call = re.compile(
        dirs + r'\s*::\s*(' + '|'.join(DIR_OPERATIONS_ANY_OBJECT + DIR_OPERATIONS_DECLARED) + r')\b')
    for match in static_file_call.finditer(code):
        yield match.start(1), f'QFile::{match.group(1)}'
    for match in qualified_dir_call.finditer(code):
        yield match.start(1), f'QDir::{match.group(1)}'
    for match in MEMBER_CALL.finditer(code):
        name, operation = match.group(1), match.group(2)
        if name in declarations.files and operation in FILE_OPERATIONS:
            yield match.start(2), f'QFile::{operation}'
        elif name in declarations.named_files and operation in NAMED_FILE_OPERATIONS:
            yield match.start(2), f'QFile::{operation}'
        elif name in declarations.dirs and operation in DIR_OPERATIONS_DECLARED:
            yield match.start(2), f'QDir::{operation}'
    for index, operation in temporary_calls(code, files):
        if operation in FILE_OPERATIONS:
            yield index, f'QFile::{operation}'
    named_temporaries = type_pattern(declarations.file_types - declarations.types.temporary_files)
    for index, operation in temporary_calls(code, named_temporaries):
        if operation in NAMED_FILE_OPERATIONS:
            yield index, f'QFile::{operation}'
    for index, operation in temporary_calls(code, dirs, DIR_FACTORY):
        if operation in DIR_OPERATIONS_ANY_OBJECT + DIR_OPERATIONS_DECLARED:
            yield index, f'QDir::{operation}'


def any_object_dir_calls(code):
    """(index, kind) of the QDir members no other class in use has."""
    for match in ANY_OBJECT_DIR_CALL.finditer(code):
        yield match.start(1), f'QDir::{match.group(1)}'


def streams_on_files(code, declarations):
    """(index, kind) of each QTextStream or QDataStream on a file with a name."""
    if not declarations.named_files:
        return
    named = r'&?\s*(?:' + '|'.join(re.escape(n) for n in sorted(declarations.named_files)) + r')\b'
    made = re.compile(r'\b(' + '|'.join(STREAMS_ON_DEVICE) + r')\b\s*(?:\w+\s*)?[({]\s*' + named)
    for match in made.finditer(code):
        yield match.start(1), match.group(1)
    streams = {}
    for stream in STREAMS_ON_DEVICE:
        for match in re.finditer(r'\b' + stream + r'\s*[&*]?\s*(\w+)\s*[({;=,)]', code):
            streams[match.group(1)] = stream
    given = re.compile(r'\b(\w+)\s*(?:\.|->)\s*setDevice\s*\(\s*' + named)
    for match in given.finditer(code):
        if match.group(1) in streams:
            yield match.start(1), streams[match.group(1)]


def class_mentions(code):
    """(index, kind) of the classes that make or walk files wherever they are named."""
    for match in MENTION.finditer(code):
        yield match.start(1), match.group(1)
    for match in MAKING.finditer(code):
        yield match.start(1), match.group(1)
    for match in FILE_STREAM.finditer(code):
        yield match.start(1), FILE_STREAMS[match.group(1)]


def filesystem_kind(member):
    return FILESYSTEM_LOOKUP if member in FILESYSTEM_LOOKUPS else FILESYSTEM


def filesystem_uses(code, types):
    """(index, kind) of each use of std::filesystem, itself or through a
    namespace alias, but for its path and value types; `using namespace` of
    it counts, its namespace alias does not."""
    aliasing = [m.span() for m in NAMESPACE_ALIAS.finditer(code)]
    for match in FILESYSTEM_NAME.finditer(code):
        member = match.group(3)
        if member in FILESYSTEM_VALUES or not (match.group(1) or member):
            continue
        if any(start <= match.start() < end for start, end in aliasing):
            continue
        yield match.start(2), filesystem_kind(member)
    if types.filesystem_aliases:
        alias = re.compile(r'\b(' + '|'.join(re.escape(n) for n in sorted(types.filesystem_aliases))
                           + r')\s*::\s*(\w+)')
        for match in alias.finditer(code):
            if match.group(2) not in FILESYSTEM_VALUES:
                yield match.start(1), filesystem_kind(match.group(2))


def word_before(code, index):
    """The last character before `index` that is not a blank, its index, and
    the word that ends there (empty when it is no word character)."""
    k = index - 1
    while k >= 0 and code[k].isspace():
        k -= 1
    if k < 0:
        return '', -1, ''
    end = k + 1
    while k >= 0 and (code[k].isalnum() or code[k] == '_'):
        k -= 1
    return code[end - 1], end - 1, code[k + 1:end]


class CName:
    """What stands before a name of the C library followed by '('."""

    def __init__(self, code, index, name):
        last, at, word = word_before(code, index)
        self.global_or_std = False   # `::name(` or `std::name(`
        self.qualifier = ''          # another class or namespace: `Tree::name(`
        if last == ':' and at > 0 and code[at - 1] == ':':
            last, at, word = word_before(code, at - 1)
            if word and word not in CALLING_WORDS:
                self.qualifier = word
                last, at, word = word_before(code, at - len(word) + 1)
            else:
                self.global_or_std = True
        if self.qualifier == 'std' and name in C_NAMES_IN_STD:
            self.qualifier, self.global_or_std = '', True
        # A word before the (qualified) name is a type when it is no keyword:
        # `bool open(`, `bool Tree::open(`, also after `&` and `*`.
        if last in '&*' and at > 0 and word_before(code, at)[2]:
            last, at, word = word_before(code, at)
        self.typed = bool(word) and word not in CALLING_WORDS
        self.member = last in '.>~'  # `x.name(`, `x->name(`, a destructor


def c_calls(code, own_functions):
    """(index, kind) of each call of the C library's path functions; an
    unqualified call of a name the file pair declares is its own."""
    for match in C_NAME.finditer(code):
        name = match.group(1)
        before = CName(code, match.start(1), name)
        if before.typed or before.member or before.qualifier:
            continue
        if not before.global_or_std and name in own_functions:
            continue
        arguments = argument_count(code, match.end() - 1)
        if arguments == 0 or (name == 'remove' and arguments > 1):
            continue  # a callable of that name; std::remove(first, last, value), the algorithm
        yield match.start(1), name


def declared_functions(code):
    """The names of the C library's path functions that the code declares or
    defines as functions of its own: `bool open(`, `bool Tree::open(`."""
    return {match.group(1) for match in C_NAME.finditer(code)
            if CName(code, match.start(1), match.group(1)).typed}


def mentions_any(code, names):
    """Whether any of the names is in the code: a quick look before a search."""
    return any(name in code for name in names)


def calls(code, types, pair, own_functions):
    """(index, kind) of every banned call in the code; `pair` holds the code
    with the header or source beside it, `own_functions` the C library's
    names the pair declares."""
    found = set(any_object_dir_calls(code))
    if any(mentions_any(declaring, types.files | types.dirs) for declaring in pair):
        declarations = Declarations(types, pair)
        found.update(qt_file_calls(code, declarations))
        found.update(streams_on_files(code, declarations))
    if mentions_any(code, EVERY_MENTION + EVERY_MAKING + tuple(FILE_STREAMS)):
        found.update(class_mentions(code))
    if mentions_any(code, {'filesystem'} | types.filesystem_aliases):
        found.update(filesystem_uses(code, types))
    found.update(c_calls(code, own_functions))
    return sorted(found)


def companion(path, codes):
    """The header beside a source, or the source beside a header."""
    stem, extension = os.path.splitext(path)
    wanted = ('.h', '.hh', '.hpp') if extension in ('.cpp', '.cc', '.cxx') else ('.cpp', '.cc', '.cxx')
    return [stem + other for other in wanted if stem + other in codes]


def sources(root, paths):
    """The C++ sources under each folder, and each C++ file, named."""
    for path in paths:
        full = os.path.join(root, path)
        if os.path.isfile(full) and full.endswith(CPP_EXTENSIONS):
            yield os.path.relpath(full, root).replace(os.sep, '/')
        elif os.path.isfile(full):
            raise CheckError(f'{full} is no C++ source')
        else:
            yield from cpp_sources(root, [path])


def scan(root, paths):
    """(path, line, kind) of every banned call under the folders and in the files."""
    codes = {}
    for path in sources(root, paths):
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
            codes[path] = blanked(source.read())
    if not codes:
        raise CheckError('no C++ source found')
    types = Types(codes)
    own_functions = {path: declared_functions(code) for path, code in codes.items()}
    found = []
    for path, code in codes.items():
        pair = [path] + companion(path, codes)
        line_starts = [0] + [m.end() for m in re.finditer('\n', code)]
        own = set().union(*(own_functions[declaring] for declaring in pair))
        for index, kind in calls(code, types, [codes[declaring] for declaring in pair], own):
            found.append((path, bisect.bisect_right(line_starts, index), kind))
    return sorted(set(found))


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


def check(root, allowed_path, paths):
    """The calls not allowed, and the faults of the list."""
    rows, faults = read_allowed(allowed_path)
    found = scan(root, paths)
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
        print(f'{len(refused)} direct file-system call(s): reach the files of an outside tree '
              f'through the tree layer (queryapi/outsidetree.h), or list a place of the program\'s own '
              f'folders in {argv[2]} with its reason')
    for fault in faults:
        print(f'treecalls: {fault}')
    if faults:
        return 2
    return 1 if refused else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
