#!/usr/bin/env python3
"""Fails on an include or a link that runs against the library map.

The map is the table under "### Library map" in the README: one row per
library, with its level, its targets, its folder and the Qt modules it may
use. A library may include headers of its own and of libraries on lower
levels, and link their targets; libraries on one level do not use each
other. A library limited to Qt Core (or to Core and Gui) may not include a
header of a library that uses Qt Widgets, so that nothing of the widget layer
reaches the command line. The Qt headers a library includes and the Qt
targets it links belong to the modules of its row (Network and Xml aside).

    python3 layers.py <source root> --qt-include <Qt's include folder>
                      [--system-include <folder>[:<folder>...]]...

Includes. Reads every file of each library folder named in the map (a
subfolder that is a library of its own being left to its own row), through
linked files and folders: the preprocessor includes of C and C++ sources
(with .inc and .def), grammar and scanner files and configure_file()
templates (.in), after joined lines and without comments, with `#` or `%:`;
a Designer form's <header> and <include> elements, as the header generated
from it makes them; a Thrift file's cpp_include. Configure files and data
files (.json, .qrc, .xml, .xsd ...) include nothing; a file of any other
kind fails. A quoted path is looked for beside the including file, then,
like an angle-bracket one, from the source root, each normalised (`.`, `..`,
`//`, a `..` beside the file after a linked folder leading to that folder's
parent, as the compiler opens it); a link that leads into another library's
folder is that folder's file. A file of the tree in no library's folder
(tests/, tools/) brings what it includes into the library that includes it.
A name that is none of the tree's files is a Qt header if it is one of
the Qt include folder (quoted or not, with its module or without), or a
system or dependency header if it is under one of the --system-include
folders (the compiler's own and those the targets build with; folders inside
the source root do not count). An include that is none of these, or one
written in a form it does not read (a macro), fails.

Generated headers. A header the build writes into a library's folder is a
file of that folder, judged by what it is made from: the includes of a
configure_file() or file(GENERATE INPUT) input, of the text file(WRITE,
APPEND, GENERATE, CONFIGURE) writes, of a grammar or scanner for its
headers, of a form for its ui_ header, and of the files of the tree an
add_custom_command() reads (its dependencies and command arguments: a
script's includes are found in its strings). An input of another library's
folder is a use of that library. A generated header it cannot trace (a
command that reads no file of the tree, a text with a variable it cannot
resolve) fails.

Links. Reads the configure files of the tree (every CMakeLists.txt, tests/,
tools/, bench/ and fuzz/ included but other trees with a library map of
their own left out, the modules of cmake/ and the files they include(),
a module by name along CMAKE_MODULE_PATH first) as
CMake does: commands in any case, quoted and bracket arguments,
variables set in the same files or in the CMakeLists.txt of the folders above
(every value any set() or list(APPEND) gives them, and the files a
file(GLOB) finds; one that string(), list(TRANSFORM), a loop or another
command changes is unknown from there on), files include()d in a function
body as part of it, bracket arguments as
written, generator expressions, and the commands cmake_language() calls or
evaluates. The links are the items of
target_link_libraries and target_link_options, the LINK_LIBRARIES,
LINK_OPTIONS and LINK_FLAGS properties of set_property(TARGET) and
set_target_properties, $<TARGET_OBJECTS:...> among sources, aliases, and
every argument of a command the tree defines itself (lvx_library,
lvx_program...), made for the argument its body links (the first unless the
body says); a link item names a target as written, inside a generator
expression ($<TARGET_FILE:...>), after -l (also in -Wl, and LINKER:) or by
an archive's or shared library's file (lib<target>.a, -l:lib<target>.a),
also by the OUTPUT_NAME it is given and inside a conditional generator
expression among sources; an object or archive the build writes where it
mirrors a library's folder, the SOURCES properties and an imported target's
IMPORTED_LOCATION and link-interface properties are links too. A target of
the tree that is no library's (an INTERFACE or IMPORTED wrapper in tests/)
passes on what it links to the library that links it. link_libraries,
add_link_options, the linker flag variables (CMAKE_EXE_LINKER_FLAGS ...)
and a folder's LINK_LIBRARIES (set_property(DIRECTORY),
set_directory_properties) are links of every library in that folder and
below, and of the library that holds it. A source, or an argument of the
tree's command, that is a file of another library's folder is a use of that
library. Only the targets of the libraries' folders are judged: test, tool
and benchmark targets link what they like, but a link into a library's
target from any file counts.

Forced and precompiled headers. A file forced into every source
(-include, --include, -imacros in target_compile_options, add_compile_options,
the COMPILE_OPTIONS and COMPILE_FLAGS properties and the compile flag
variables), a header target_precompile_headers (or PRECOMPILE_HEADERS) gives
a target, by path, as <name> or "name", and a target whose precompiled
headers it reuses (REUSE_FROM) are includes of the target's library. A
target's precompiled-header family (the PCH argument of the tree's target
commands, core without it, or lvx_use_pch()) holds the headers cmake/
LvxPch.cmake lists for it, with what other configure files add to its
variable (one they change otherwise is unknown), each an include of the
target's library; a family no configure file defines fails.

A variable it cannot resolve in a link outside a function body fails (in
tests/, tools/, bench/ and fuzz/ only one that changes a library's target),
and so does an include() of a file it cannot find or a cmake_language()
command it cannot name. Every library target (add_library, or a command of
the tree that makes one) outside tests/, tools/, bench/ and fuzz/, and one
there that takes a row's name, must be named by the row of its folder; an
OBJECT library is part of the library of its folder.

Names file:line of every include, link or library that breaks the map;
exits 1 if there is one, 0 otherwise, and 2 for a missing map, a map row it
cannot read, a row naming a folder that is not there, or a bad command line.
"""
import argparse
import fnmatch
import itertools
import os
import posixpath
import re
import sys

MAP_HEADING = '### Library map'
ROW = re.compile(r'^\|\s*(\d+)\s*\|\s*(`[\w]+`(?:\s*,\s*`[\w]+`)*)\s*\|\s*`([\w/]+)/`\s*\|'
                 r'\s*(\w+(?:\s*,\s*\w+)*)\s*\|\s*$')
# The table's own header and its separator line.
TABLE_FRAME = re.compile(r'^\|\s*(Level\s*\|.*|[-:| ]+)$')
# Qt modules a row may name; Widgets is the graphical layer. Network and Xml
# are left to each library.
WIDGET_MODULE = 'Widgets'
MODULES_ASIDE = {'Network', 'Xml'}

SOURCE_EXTENSIONS = ('.c', '.cpp', '.cc', '.cxx', '.c++', '.h', '.hh', '.hpp', '.hxx', '.h++', '.inl',
                     '.ipp', '.tcc', '.inc', '.def', '.y', '.yy', '.ypp', '.l', '.ll', '.lpp')
HEADER_EXTENSIONS = ('.h', '.hh', '.hpp', '.hxx', '.h++', '.inl', '.ipp', '.tcc', '.inc', '.def')
# A configure_file() template: its directives are those of the file it makes.
TEMPLATE_EXTENSION = '.in'
THRIFT_EXTENSION = '.thrift'
# Files of a library's folder that include nothing. A file of any other kind
# fails: the check cannot tell what it brings in.
DATA_EXTENSIONS = ('.cmake', '.json', '.md', '.norda', '.png', '.qrc', '.svg', '.theme', '.ts', '.txt', '.xml',
                   '.xsd')
# Top-level folders of code that is not the system's own (README, Layout).
OUTSIDE_THE_MAP = {'bench', 'fuzz', 'tests', 'tools'}
MODULE_FOLDER = 'cmake'

DIRECTIVE = re.compile(r'^\s*(?:#|%:)\s*([A-Za-z_]\w*)(.*)$', re.S)
INCLUDE_OPERAND = re.compile(r'^\s*(?:"([^"]+)"|<([^>]+)>)\s*$')
# What a Designer form makes its generated header include.
FORM_INCLUDE = re.compile(r'<(header|include)(\s[^>]*)?>([^<]*)</\1>')
# The header a grammar has the parser generator write for its location type.
GRAMMAR_LOCATION_FILE = re.compile(r'%define\s+api\.location\.file\s+"([^"]+)"')
# What C++ the Thrift compiler makes a generated header include.
THRIFT_INCLUDE = re.compile(r'^[ \t]*cpp_include\s+"([^"\n]+)"', re.M)
# An include written anywhere in a text a generator reads (a script's strings).
WRITTEN_INCLUDE = re.compile(r'(?:#|%:)[ \t]*include\w*[ \t]*(<[^<>\n]+>|"[^"\n]+")')

# Qt6::Widgets, the versionless Qt::Widgets and a module's private part.
QT_TARGET = re.compile(r'^Qt6?::(\w+?)(?:Private)?$')
# A name inside a generator expression ($<BUILD_INTERFACE:lvx_cli>); its
# keywords and conditions are names of no target and fall out on their own.
GENEX_NAME = re.compile(r'[\w.+-]+(?:::[\w.+-]+)*')
VARIABLE = re.compile(r'\$\{([^${}]*)\}')
OTHER_VARIABLE = re.compile(r'\$(?:ENV|CACHE)\{')
LIBRARY_COMMANDS = {'add_library', 'qt_add_library', 'qt6_add_library'}
PROGRAM_COMMANDS = {'add_executable', 'qt_add_executable', 'qt6_add_executable'}
SOURCE_COMMANDS = {'add_executable', 'qt_add_executable', 'qt6_add_executable', 'target_sources'} | LIBRARY_COMMANDS
NOT_OUR_LIBRARY = {'ALIAS', 'IMPORTED', 'OBJECT'}
# What the configure files may name without setting it: the folders.
BUILD_ROOT_STAND_IN = '/<build>'
# The escapes of a quoted argument, as cmake_language(EVAL CODE) reads its code.
QUOTED_ESCAPE = re.compile(r'\\(.)')
ESCAPED = {'n': '\n', 't': '\t', 'r': '\r'}
# Stands for the folder, as the target of a folder's LINK_LIBRARIES.
DIRECTORY_LINKS = '<directory>'
# The keywords that end add_custom_command()'s OUTPUT list.
CUSTOM_COMMAND_KEYWORDS = {'APPEND', 'BYPRODUCTS', 'CODEGEN', 'COMMAND', 'COMMAND_EXPAND_LISTS', 'COMMENT', 'DEPENDS',
                           'DEPENDS_EXPLICIT_ONLY', 'DEPFILE', 'IMPLICIT_DEPENDS', 'JOB_POOL', 'JOB_SERVER_AWARE',
                           'MAIN_DEPENDENCY', 'USES_TERMINAL', 'VERBATIM', 'WORKING_DIRECTORY'}
# What a target is given, by the kind of use (the verb of a fault): targets
# and files to link, headers forced into each of its sources, headers it
# precompiles, a target whose precompiled headers it takes.
LINKS = 'links'
FORCED = 'force-includes'
PRECOMPILED = 'precompiles'
REUSED = 'reuses the precompiled headers of'
# Properties of a target or folder by the kind of use their items are.
PROPERTY_KINDS = ((re.compile(r'PRECOMPILE_HEADERS_REUSE_FROM$'), REUSED),
                  (re.compile(r'PRECOMPILE_HEADERS$'), PRECOMPILED),
                  (re.compile(r'LINK_(?:LIBRARIES|OPTIONS|FLAGS)|STATIC_LIBRARY_(?:OPTIONS|FLAGS)'
                              r'|IMPORTED_(?:LOCATION|IMPLIB|OBJECTS|LINK_(?:INTERFACE|DEPENDENT)_LIBRARIES)'
                              r'|(?:^|_)SOURCES$'), LINKS),
                  (re.compile(r'COMPILE_(?:OPTIONS|FLAGS)$'), FORCED))
# Compiler options that put a file before every source, and the joined forms
# that are other options (-include-pch).
FORCED_INCLUDE_OPTIONS = ('-include', '--include', '-imacros', '--imacros')
# An archive or shared library named by its file.
LIBRARY_FILE = re.compile(r'^lib(.+?)\.(?:a|so(?:\.[\d.]+)?)$')
# Precompiled-header families, read from their module: LVX_PCH_<family>
# holds its headers, LVX_PCH_SAME_AS_<name> the family a name stands for,
# and <family>_test adds LVX_PCH_TEST_HEADERS. The tree's target commands
# take the family after PCH (core without it), lvx_use_pch(<target> <family>)
# as its second argument, and its owner target is lvx_pch_<family>.
PCH_MODULE = 'cmake/LvxPch.cmake'
PCH_FAMILY = re.compile(r'^LVX_PCH_(?!INCLUDES_|SAME_AS_|TEST_HEADERS$)(\w+)$')
PCH_SAME_AS = 'LVX_PCH_SAME_AS_'
PCH_TEST_HEADERS = 'LVX_PCH_TEST_HEADERS'
PCH_TEST_SUFFIX = '_test'
PCH_COMMAND = 'lvx_use_pch'
PCH_KEYWORD = 'PCH'
DEFAULT_PCH_FAMILY = 'core'
PCH_OWNER_PREFIX = 'lvx_pch_'


class Library:
    def __init__(self, level, targets, folder, modules):
        self.level = level
        self.targets = targets
        self.folder = folder
        self.modules = modules

    @property
    def uses_widgets(self):
        return WIDGET_MODULE in self.modules

    def may_use_module(self, module):
        return module in self.modules or module in MODULES_ASIDE


class MapError(Exception):
    """The map is missing, holds a row it cannot read, or names a folder that is not there."""


# The map.

def read_map(root):
    path = os.path.join(root, 'README.md')
    try:
        with open(path, encoding='utf-8') as readme:
            lines = readme.read().splitlines()
    except OSError as error:
        raise MapError(f'cannot read {path}: {error.strerror}') from error
    if MAP_HEADING not in lines:
        raise MapError(f'{path} has no "{MAP_HEADING}" section')
    libraries = []
    first = lines.index(MAP_HEADING) + 1
    for number, line in enumerate(lines[first:], first + 1):
        if line.startswith('#'):
            break
        # Blanks around a row are still a row: never dropped unread.
        line = line.strip()
        if not line.startswith('|') or TABLE_FRAME.match(line):
            continue
        match = ROW.match(line)
        if not match:
            raise MapError(f'{path}:{number}: cannot read the map row "{line}"')
        level, targets, folder, modules = match.groups()
        libraries.append(Library(int(level), [t.strip(' `') for t in targets.split(',')], folder,
                                 {m.strip() for m in modules.split(',')}))
    if not libraries:
        raise MapError(f'the library map in {path} has no rows')
    for library in libraries:
        if not os.path.isdir(os.path.join(root, library.folder)):
            raise MapError(f'the library map names {library.folder}/, which is no folder')
    return libraries


def owner(libraries, relative_path):
    """The library whose folder holds the path most closely, or None."""
    best = None
    for library in libraries:
        if relative_path.startswith(library.folder + '/'):
            if best is None or len(library.folder) > len(best.folder):
                best = library
    return best


def violation(including, included):
    if included is including:
        return None
    if included.level >= including.level:
        return (f'{included.folder}/ is on level {included.level}, not below '
                f'{including.folder}/ on level {including.level}')
    if included.uses_widgets and not including.uses_widgets:
        return f'{included.folder}/ uses Qt Widgets and {including.folder}/ may not'
    return None


def module_violation(library, module):
    if library.may_use_module(module):
        return None
    return f'Qt {module} is not among the modules of {library.folder}/ ({", ".join(sorted(library.modules))})'


# The tree's files.

def outside_the_map(path):
    """Whether a root-relative path is in a folder of code that is not the system's own."""
    return path.split('/', 1)[0] in OUTSIDE_THE_MAP


def is_other_tree(path):
    """A build folder, or a tree with a library map of its own (a check's fixture)."""
    if os.path.isfile(os.path.join(path, 'CMakeCache.txt')):
        return True
    try:
        with open(os.path.join(path, 'README.md'), encoding='utf-8', errors='replace') as readme:
            return MAP_HEADING in readme.read().splitlines()
    except OSError:
        return False


def tree_files(root, base, wanted, skipped=(), follow_links=False):
    """Root-relative paths of the files under base that wanted() takes, without
    hidden and build folders and without the folders in skipped; through
    linked folders too if follow_links (each real folder once)."""
    seen = set()
    for folder, subfolders, files in os.walk(os.path.join(root, base), followlinks=follow_links):
        seen.add(os.path.realpath(folder))
        relative = os.path.relpath(folder, root).replace(os.sep, '/')
        relative = '' if relative == '.' else relative + '/'
        subfolders[:] = sorted(s for s in subfolders
                               if not s.startswith('.') and relative + s not in skipped
                               and not is_other_tree(os.path.join(folder, s))
                               and os.path.realpath(os.path.join(folder, s)) not in seen)
        for name in sorted(files):
            if wanted(name):
                yield relative + name


def real_path(root, path):
    """The root-relative path a path of the tree leads to through its links, or
    None if it leads out of the tree."""
    real = os.path.relpath(os.path.realpath(os.path.join(root, path)), os.path.realpath(root))
    return normalised(real.replace(os.sep, '/'))


def files_of(root, library, libraries, wanted, follow_links=False):
    nested = {lib.folder for lib in libraries if lib.folder.startswith(library.folder + '/')}
    return tree_files(root, library.folder, wanted, nested, follow_links)


def read_text(root, path):
    with open(os.path.join(root, path), encoding='utf-8', errors='replace') as file:
        return file.read()


# Preprocessor directives.

def joined_lines(text):
    """(first line number, text) of each line with its backslash-newlines joined."""
    lines = []
    pending, start = [], 1
    for number, line in enumerate(text.split('\n'), 1):
        if not pending:
            start = number
        if line.endswith('\\'):
            pending.append(line[:-1])
            continue
        lines.append((start, ''.join(pending) + line))
        pending = []
    if pending:
        lines.append((start, ''.join(pending)))
    return lines


def literal_end(text, start):
    """The index after the string or character literal that starts at start."""
    quote = text[start]
    raw = quote == '"' and re.search(r'(?:^|[^\w])(?:u8|u|U|L)?R$', text[max(0, start - 3):start])
    if raw:
        delimiter = re.match(r'[^()\\\s]{0,16}\(', text[start + 1:])
        if delimiter:
            end = text.find(')' + delimiter.group(0)[:-1] + '"', start)
            return len(text) if end < 0 else end + len(delimiter.group(0)) + 1
    index = start + 1
    while index < len(text) and text[index] not in (quote, '\n'):
        index += 2 if text[index] == '\\' else 1
    return min(index + 1, len(text))


def is_digit_separator(text, index):
    """Whether the quote at index sits inside a number (1'000)."""
    start = index
    while start > 0 and (text[start - 1].isalnum() or text[start - 1] in "_.'"):
        start -= 1
    return start < index and text[start].isdigit()


def without_comments(text):
    """The text with each comment made one blank, its line breaks kept."""
    kept, index = [], 0
    while index < len(text):
        if text.startswith('//', index):
            end = text.find('\n', index)
            end = len(text) if end < 0 else end
            kept.append(' ')
        elif text.startswith('/*', index):
            end = text.find('*/', index + 2)
            end = len(text) if end < 0 else end + 2
            kept.append(' ' + '\n' * text.count('\n', index, end))
        elif text[index] == '"' or (text[index] == "'" and not is_digit_separator(text, index)):
            end = literal_end(text, index)
            # A raw string's lines are no directives.
            lines = text.count('\n', index, end)
            kept.append('""' + '\n' * lines if lines else text[index:end])
        else:
            end = index + 1
            kept.append(text[index])
        index = end
    return ''.join(kept)


def include_directives(text):
    """(line, operand) of each include directive, the operand as written after the keyword."""
    lines = joined_lines(text)
    code = without_comments('\n'.join(line for _, line in lines)).split('\n')
    for (number, _), line in zip(lines, code):
        match = DIRECTIVE.match(line)
        if match and (match.group(1).startswith('include') or match.group(1) == 'import'):
            yield number, match.group(1), match.group(2)


# Where an include leads.

def normalised(path):
    """The path without '.', '..' and doubled slashes, or None if it leaves its base."""
    if not path or path.startswith('/'):
        return None
    path = posixpath.normpath(path)
    return None if path == '..' or path.startswith('../') else path


class Generated:
    """A header the build writes into a library's folder, and what it is made
    from: (call, kind, value) with kind 'file' (a root-relative path of the
    tree), 'text' (written in a configure file) or 'unknown' (why it cannot be
    judged)."""

    def __init__(self, path):
        self.path = path
        self.sources = []


def written_path(root, folder, item):
    """The root-relative path a configure file's output names (build-folder
    paths as the source folder they mirror), or None outside the tree."""
    if item.startswith(BUILD_ROOT_STAND_IN + '/'):
        return normalised(item[len(BUILD_ROOT_STAND_IN) + 1:])
    if item.startswith(BUILD_ROOT_STAND_IN) or '$<' in item:
        return None
    if posixpath.isabs(item):
        return normalised(os.path.relpath(item, root).replace(os.sep, '/'))
    return normalised(posixpath.join(folder, item))


def tree_source(root, folder, item):
    """The real root-relative path of the tree's file a configure file's item names, or None."""
    path = written_path(root, folder, item)
    return real_path(root, path) if path and os.path.isfile(os.path.join(root, path)) else None


def generation_of(root, call):
    """(outputs, sources) of a call that writes files: sources as (kind, value)."""
    values = call.values
    folder = posixpath.dirname(call.origin)
    first = values[0] if values and not isinstance(values[0], Unresolved) else []

    def items(value):
        return [] if isinstance(value, Unresolved) else value

    def after(keyword):
        words = [items(value) for value in values]
        at = next((index for index, word in enumerate(words) if word == [keyword]), None)
        return items(values[at + 1]) if at is not None and at + 1 < len(values) else []

    def files(names, reason):
        found = [('file', path) for path in dict.fromkeys(tree_source(root, folder, name) for name in names) if path]
        return found or [('unknown', reason)]

    def text(keyword_at):
        texts = call.texts[keyword_at:] if call.texts else []
        if any(isinstance(part, Unresolved) for part in texts):
            return [('unknown', 'its text uses a variable these files do not set')]
        return [('text', ''.join(texts))]

    name = call.name
    if name == 'configure_file' and len(values) >= 2:
        return items(values[1]), files(items(values[0]), 'its input is no file of the tree')
    if name == 'file' and first in (['WRITE'], ['APPEND']) and len(values) >= 2:
        return items(values[1]), text(2)
    if name == 'file' and first in (['GENERATE'], ['CONFIGURE']):
        outputs = after('OUTPUT')
        if after('INPUT'):
            return outputs, files(after('INPUT'), 'its input is no file of the tree')
        words = [items(value) for value in values]
        if ['CONTENT'] not in words:
            return outputs, [('unknown', 'it names no content')]
        return outputs, text(words.index(['CONTENT']) + 1)
    if name == 'file' and first == ['COPY_FILE'] and len(values) >= 3:
        return items(values[2]), files(items(values[1]), 'it copies no file of the tree')
    if name == 'add_custom_command' and first == ['OUTPUT']:
        words = [item for value in values for item in items(value)]
        outputs = list(itertools.takewhile(lambda word: word not in CUSTOM_COMMAND_KEYWORDS, words[1:]))
        return outputs, files(words[1 + len(outputs):], 'its command reads no file of the tree')
    if name in ('bison_target', 'flex_target') and len(values) >= 3:
        outputs = items(values[2]) + after('DEFINES_FILE') + after('HEADER')
        outputs += [re.sub(r'\.c(c|pp|xx)?$', extension, output) for output in items(values[2])
                    for extension in ('.h', '.hh')]
        return outputs, files(items(values[1]), 'its grammar is no file of the tree')
    return [], []


def generated_headers(root, libraries, calls):
    """Root-relative path -> Generated of each header the build writes into a
    library's folder: from the configure files' calls, a Designer form's
    ui_<form>.h and a grammar's location file."""
    generated = {}

    def made(path, call, sources):
        if path and owner(libraries, path) and path.endswith(HEADER_EXTENSIONS):
            generated.setdefault(path, Generated(path)).sources.extend((call, kind, value) for kind, value in sources)

    for call in calls:
        outputs, sources = generation_of(root, call)
        for output in outputs:
            made(written_path(root, posixpath.dirname(call.origin), output), call, sources)
    for library in libraries:
        for path in files_of(root, library, libraries, lambda name: name.endswith(('.y', '.yy', '.ypp', '.ui'))):
            folder, name = posixpath.split(path)
            outputs = GRAMMAR_LOCATION_FILE.findall(read_text(root, path)) if not name.endswith('.ui') \
                else [f'ui_{name[:-3]}.h']
            for output in outputs:
                made(f'{folder}/{output}', None, [('file', path)])
    return generated


def qt_headers(qt_include):
    """Header name -> Qt module ("Widgets" for QWidget and qwidget.h)."""
    headers = {}
    try:
        folders = sorted(os.listdir(qt_include))
    except OSError as error:
        raise MapError(f'cannot read the Qt include folder {qt_include}: {error.strerror}') from error
    for folder in folders:
        path = os.path.join(qt_include, folder)
        if not folder.startswith('Qt') or not os.path.isdir(path):
            continue
        for name in os.listdir(path):
            headers.setdefault(name, folder[2:])
    return headers


class Headers:
    """Tells where an include leads: a file of the tree, a Qt module, the system, or nowhere."""

    def __init__(self, root, libraries, qt_include, system_folders, generated):
        self.root = root
        self.generated = generated
        self.qt_include = qt_include
        self.qt_headers = qt_headers(qt_include)
        self.system_folders = system_folders

    def tree_file(self, path):
        """The path, or the file it leads to through links; None for none of the tree's files."""
        if path and path in self.generated:
            return path
        return real_path(self.root, path) if path and os.path.isfile(os.path.join(self.root, path)) else None

    def in_tree(self, including, written, quoted):
        """The root-relative path of the tree's file the include names, or None. A
        quoted one beside the file is looked up as the compiler does, a '..'
        after a linked folder leading to that folder's parent."""
        beside = None
        if quoted and not posixpath.isabs(written):
            joined = posixpath.join(posixpath.dirname(including), written)
            beside = real_path(self.root, joined) if os.path.isfile(os.path.join(self.root, joined)) \
                else self.tree_file(normalised(joined))
        return beside or self.tree_file(normalised(written))

    def qt_module(self, written):
        path = normalised(written)
        if path is None:
            return None
        first, _, rest = path.partition('/')
        if not rest:
            return self.qt_headers.get(path)
        if first.startswith('Qt') and os.path.isfile(os.path.join(self.qt_include, path)):
            return first[2:]
        return None

    def system_header(self, written):
        """The full path of the header under the first system folder that holds it, or None."""
        path = normalised(written)
        found = (os.path.join(folder, path) for folder in self.system_folders if path is not None)
        return next((header for header in found if os.path.isfile(header)), None)

    def qt_module_holding(self, header):
        """The Qt module whose folder holds a header found by its full path (<qt6/QtWidgets/QWidget>)."""
        relative = os.path.relpath(os.path.realpath(header), os.path.realpath(self.qt_include))
        first = relative.split(os.sep)[0]
        return first[2:] if first.startswith('Qt') and not relative.startswith('..') else None


def include_reason(library, libraries, headers, including, operand, through=()):
    match = INCLUDE_OPERAND.match(operand)
    if not match:
        return 'cannot tell what it includes (a macro or a form the check does not read)'
    quoted = match.group(1) is not None
    written = match.group(1) if quoted else match.group(2)
    path = headers.in_tree(including, written, quoted)
    if path:
        included = owner(libraries, path)
        if included is None:
            return outside_file_reason(library, libraries, headers, path, through)
        return violation(library, included)
    module = headers.qt_module(written)
    if module:
        return module_violation(library, module)
    system = headers.system_header(written)
    if system:
        module = headers.qt_module_holding(system)
        return module and module_violation(library, module)
    return 'no file of the tree, no Qt header and no header of the system include folders'


def outside_file_reason(library, libraries, headers, path, through):
    """A file of the tree in no library's folder (tests/, tools/) brings its own
    includes into the library that includes it."""
    if path in through:
        return None
    includes = includes_of(path, read_text(headers.root, path))
    if includes is None:
        return f'{path} is in no library\'s folder and a kind of file the check does not read'
    for number, keyword, operand in includes:
        reason = include_reason(library, libraries, headers, path, operand, through + (path,))
        if reason:
            return f'through {path}:{number}: {keyword} {operand.strip()}: {reason}'
    return None


def form_includes(text):
    """(line, element, operand) of each header a Designer form's generated code
    includes: custom widgets' <header> and <include> elements, global ones in
    angle brackets."""
    for match in FORM_INCLUDE.finditer(text):
        element, attributes, written = match.group(1), match.group(2) or '', match.group(3).strip()
        operand = f'<{written}>' if 'global' in attributes else f'"{written}"'
        yield text.count('\n', 0, match.start()) + 1, f'<{element}>', operand


def thrift_includes(text):
    for match in THRIFT_INCLUDE.finditer(text):
        written = match.group(1)
        yield text.count('\n', 0, match.start()) + 1, 'cpp_include', written if written.startswith('<') else f'"{written}"'


def written_includes(text):
    """(line, keyword, operand) of each include written anywhere in a text a
    generator reads, quoted in a string or not."""
    text = text.replace('\\"', '"')
    for match in WRITTEN_INCLUDE.finditer(text):
        yield text.count('\n', 0, match.start()) + 1, 'include', match.group(1)


def includes_of(path, text, generator_input=False):
    """(line, keyword, operand) of what a file includes, or None for a kind of
    file the check does not read. A generator's input of no other kind is
    searched for includes written anywhere in it."""
    name = posixpath.basename(path)
    if name.endswith('.ui'):
        return list(form_includes(text))
    if name.endswith(SOURCE_EXTENSIONS + (TEMPLATE_EXTENSION,)):
        return list(include_directives(text))
    if name.endswith(THRIFT_EXTENSION):
        return list(thrift_includes(text))
    if generator_input:
        return list(written_includes(text))
    if name == 'CMakeLists.txt' or name.endswith(DATA_EXTENSIONS):
        return []
    return None


def judged(library, libraries, headers, including, includes, where):
    """The faults of the includes of one file, each named where.format(line, keyword, operand)."""
    for number, keyword, operand in includes:
        reason = include_reason(library, libraries, headers, including, operand)
        if reason:
            yield f'{where.format(number, keyword, operand.strip())}: {reason}'


def include_faults(root, libraries, headers):
    """Every file of each library's folder, through links, and the headers the build writes there."""
    faults = []
    for library in libraries:
        for path in files_of(root, library, libraries, lambda name: True, follow_links=True):
            if not os.path.isfile(os.path.join(root, path)):
                faults.append(f'{path}:1: cannot tell what it includes: a link that leads to no file')
                continue
            real = real_path(root, path)
            if real and owner(libraries, real) not in (None, library):
                continue  # a link to another library's file, read in its folder
            includes = includes_of(path, read_text(root, path))
            if includes is None:
                faults.append(f'{path}:1: cannot tell what it includes: a kind of file the check does not read')
            else:
                faults.extend(judged(library, libraries, headers, path, includes, path + ':{}: {} {}'))
    return list(dict.fromkeys(faults + generated_faults(root, libraries, headers)))


def generated_faults(root, libraries, headers):
    """A generated header is judged by what it is made from: the includes of its
    input files or written text, and an input of another library's folder as a
    use of that library."""
    faults = []
    for path, made in sorted(headers.generated.items()):
        library = owner(libraries, path)
        for call, kind, value in made.sources:
            where = f'{call.path}:{call.line}: {path}' if call else f'{path}:1: {path}'
            if kind == 'unknown':
                faults.append(f'{where}: cannot tell what it includes: {value}')
            elif kind == 'text':
                faults.extend(judged(library, libraries, headers, path, include_directives(value),
                                     where.replace('{', '{{').replace('}', '}}') + ': {1} {2}'))
            else:
                used = owner(libraries, value)
                reason = used and violation(library, used)
                if reason:
                    faults.append(f'{where}: made from {value}: {reason}')
                includes = includes_of(value, read_text(root, value), generator_input=True)
                faults.extend(judged(library, libraries, headers, path, includes, value + ':{}: {} {}'))
    return faults


# Reading CMake.

class Argument:
    def __init__(self, text, quoted, literal=False):
        self.text = text
        self.quoted = quoted  # a quoted or bracket argument
        self.literal = literal  # a bracket argument: its text as written, no variables


def bracket_end(text, index):
    """The index after a bracket argument or comment opening at index ([[, [=[...), or None."""
    match = re.compile(r'\[(=*)\[').match(text, index)
    if not match:
        return None
    end = text.find(']' + match.group(1) + ']', match.end())
    return len(text) if end < 0 else end + len(match.group(1)) + 2


def skip_comment(text, index):
    """The index after the comment at index, or index if none starts there."""
    if index < len(text) and text[index] == '#':
        end = bracket_end(text, index + 1)
        if end is None:
            end = text.find('\n', index)
            end = len(text) if end < 0 else end
        return end
    return index


def quoted_end(text, index):
    end = index + 1
    while end < len(text) and text[end] != '"':
        end += 2 if text[end] == '\\' else 1
    return min(end + 1, len(text))


def command_arguments(text, index):
    """The arguments of a command whose '(' is just before index, and the index after its ')'."""
    arguments, depth = [], 0
    while index < len(text):
        char = text[index]
        if char.isspace():
            index += 1
        elif char == '#':
            index = skip_comment(text, index)
        elif char == '(':
            depth, index = depth + 1, index + 1
        elif char == ')':
            if depth == 0:
                return arguments, index + 1
            depth, index = depth - 1, index + 1
        elif char == '"':
            end = quoted_end(text, index)
            arguments.append(Argument(text[index + 1:end - 1], True))
            index = end
        elif char == '[' and bracket_end(text, index):
            end = bracket_end(text, index)
            opening = re.compile(r'\[=*\[').match(text, index).end()
            arguments.append(Argument(text[opening:end - (opening - index)], True, literal=True))
            index = end
        else:
            match = re.compile(r'(?:\\.|\$<[^\s()]*|[^\s()#"\\])+').match(text, index)
            end = match.end() if match else index + 1
            arguments.append(Argument(text[index:end], False))
            index = end
    return arguments, index


def cmake_commands(text):
    """(line, lower-case name, arguments) of each command of a CMake file."""
    identifier = re.compile(r'([A-Za-z_]\w*)[ \t]*\(')
    index = 0
    while index < len(text):
        if text[index] == '#':
            index = skip_comment(text, index)
            continue
        match = identifier.match(text, index)
        if not match or (index > 0 and (text[index - 1].isalnum() or text[index - 1] == '_')):
            index += 1
            continue
        line = text.count('\n', 0, index) + 1
        arguments, index = command_arguments(text, match.end())
        yield line, match.group(1).lower(), arguments


class Unresolved(Exception):
    """A variable the configure files do not set."""


class Call:
    """One command as read: where it is written, from which top file, inside which function."""

    def __init__(self, path, origin, line, name, arguments, function, values, texts=None):
        self.path = path
        self.origin = origin
        self.line = line
        self.name = name
        self.arguments = arguments
        self.function = function
        self.values = values  # each argument's items, or the Unresolved it ran into
        # Of file(): each argument's text, or the Unresolved it ran into; of
        # set() and string(): with unknown variables empty.
        self.texts = texts

    def items(self, first=0, last=None, lenient=False):
        """The items of the arguments; raises the first Unresolved among them unless lenient."""
        items = []
        for value in self.values[first:last]:
            if isinstance(value, Unresolved):
                if lenient:
                    continue
                raise value
            items.extend(value)
        return items


# Commands that write a variable whose value the check does not work out
# (string(APPEND), list(TRANSFORM), a loop's variable ...): each named bare.
VALUE_COMMANDS = {'cmake_path', 'file', 'foreach', 'get_directory_property', 'get_filename_component',
                  'get_property', 'get_source_file_property', 'get_target_property', 'math', 'separate_arguments',
                  'string'}
# What list() does to its list: only these put new items in it or a variable.
LIST_WRITES = {'INSERT', 'TRANSFORM', 'GET', 'JOIN', 'SUBLIST', 'POP_BACK', 'POP_FRONT'}


def written_variables(call):
    """The variables a command other than set() and list(APPEND) may give a new value."""
    bare = [argument.text for argument in call.arguments if not argument.quoted and '$' not in argument.text]
    if call.name in VALUE_COMMANDS:
        return bare
    if call.name == 'list' and bare and bare[0] in LIST_WRITES:
        return bare[1:]
    return []


class CMakeReader:
    """Reads configure files with their include()s, resolving the variables they set."""

    def __init__(self, root):
        self.root = root
        self.variables = {}
        self.faults = []

    def expand(self, text, folder):
        """The text with its variables replaced by their values, or raises Unresolved."""
        if OTHER_VARIABLE.search(text):
            raise Unresolved('an $ENV{} or $CACHE{} value')
        known = {'CMAKE_CURRENT_SOURCE_DIR': [os.path.join(self.root, folder)],
                 'CMAKE_CURRENT_LIST_DIR': [os.path.join(self.root, folder)],
                 'PROJECT_SOURCE_DIR': [self.root], 'CMAKE_SOURCE_DIR': [self.root],
                 'CMAKE_CURRENT_BINARY_DIR': [f'{BUILD_ROOT_STAND_IN}/{folder}'],
                 'PROJECT_BINARY_DIR': [BUILD_ROOT_STAND_IN], 'CMAKE_BINARY_DIR': [BUILD_ROOT_STAND_IN]}
        while True:
            match = VARIABLE.search(text)
            if not match:
                return text
            value = self.variables.get(match.group(1), known.get(match.group(1)))
            if value is None:
                raise Unresolved(f'${{{match.group(1)}}}')
            text = text[:match.start()] + ';'.join(value) + text[match.end():]

    def values(self, arguments, folder):
        values = []
        for argument in arguments:
            try:
                text = argument.text if argument.literal else self.expand(argument.text, folder)
                values.append([item for item in text.split(';') if item])
            except Unresolved as unresolved:
                values.append(unresolved)
        return values

    def globbed(self, call):
        """The files file(GLOB|GLOB_RECURSE <variable> ...) finds, as absolute paths."""
        recurse = call.values[0] == ['GLOB_RECURSE']
        folder = os.path.join(self.root, posixpath.dirname(call.origin))
        found, values = [], iter(call.values[2:])
        for value in values:
            if isinstance(value, Unresolved):
                return value
            if value in (['LIST_DIRECTORIES'], ['RELATIVE']):
                next(values, None)  # a value of an option, no pattern
                continue
            for pattern in value:
                if pattern in ('CONFIGURE_DEPENDS', 'FOLLOW_SYMLINKS'):
                    continue
                pattern = os.path.normpath(os.path.join(folder, pattern))
                base, name = os.path.split(pattern)
                for at, subfolders, files in os.walk(base) if recurse else [next(os.walk(base), (base, [], []))]:
                    found.extend(os.path.join(at, entry) for entry in sorted(files + subfolders)
                                 if fnmatch.fnmatchcase(entry, name))
        return [found]

    def assign(self, call):
        """set(), list(APPEND|PREPEND) and file(GLOB|GLOB_RECURSE): the variable may hold
        every value given to it."""
        if call.name == 'set' and call.values:
            name, first = call.values[0], 1
        elif call.name == 'list' and len(call.values) > 1 and call.values[0] in (['APPEND'], ['PREPEND']):
            name, first = call.values[1], 2
        elif call.name == 'file' and len(call.values) > 1 and call.values[0] in (['GLOB'], ['GLOB_RECURSE']):
            name, first = call.values[1], None
        else:
            for written in written_variables(call):
                self.variables.pop(written, None)  # its value is not known here
            return
        if isinstance(name, Unresolved) or len(name) != 1:
            return
        given = self.globbed(call) if first is None else call.values[first:]
        given = [value for value in ([given] if isinstance(given, Unresolved) else given)
                 if isinstance(value, Unresolved) or value not in (['PARENT_SCOPE'], ['CACHE'])]
        if any(isinstance(value, Unresolved) for value in given):
            self.variables.pop(name[0], None)  # its value is not known here
            return
        held = self.variables.setdefault(name[0], [])
        for value in given:
            held.extend(item for item in value if item not in held)

    def included_file(self, call, folder):
        """The root-relative path an include() reads, None for one of CMake's own modules."""
        argument = call.values[0] if call.values else Unresolved('no file')
        if isinstance(argument, Unresolved) or len(argument) != 1:
            raise Unresolved(str(argument))
        written = argument[0]
        if '/' not in written and not written.endswith('.cmake'):
            # Looked for along CMAKE_MODULE_PATH, as CMake does before its own modules.
            folders = [os.path.relpath(folder, self.root) for folder in self.variables.get('CMAKE_MODULE_PATH', [])
                       if posixpath.isabs(folder)] + [MODULE_FOLDER]
            modules = (normalised(posixpath.join(folder.replace(os.sep, '/'), f'{written}.cmake'))
                       for folder in folders)
            return next((module for module in modules
                         if module and os.path.isfile(os.path.join(self.root, module))), None)
        path = os.path.relpath(os.path.join(self.root, folder, written), self.root).replace(os.sep, '/')
        path = normalised(path)
        if path is None or not os.path.isfile(os.path.join(self.root, path)):
            raise Unresolved(f'{call.arguments[0].text} is no file of the tree')
        return path

    def argument_text(self, argument, folder):
        """An argument's text as the command gets it: its variables replaced and
        a quoted one's escapes read; raises Unresolved."""
        if argument.literal:
            return argument.text
        text = self.expand(argument.text, folder)
        return QUOTED_ESCAPE.sub(lambda m: ESCAPED.get(m.group(1), m.group(1)), text) if argument.quoted else text

    def lenient_texts(self, arguments, folder):
        """Each argument's text with the variables these files do not set left empty."""
        texts = []
        for argument in arguments:
            text = argument.text
            while not argument.literal and VARIABLE.search(text):
                match = VARIABLE.search(text)
                try:
                    value = self.expand(match.group(0), folder)
                except Unresolved:
                    value = ''
                text = text[:match.start()] + value + text[match.end():]
            texts.append(text)
        return texts

    def texts(self, arguments, folder):
        texts = []
        for argument in arguments:
            try:
                texts.append(self.argument_text(argument, folder))
            except Unresolved as unresolved:
                texts.append(unresolved)
        return texts

    def evaluated_code(self, arguments, folder):
        """The CMake code that cmake_language(EVAL CODE ...) runs: its arguments joined."""
        return ' '.join(self.argument_text(argument, folder) for argument in arguments)

    def unwrapped(self, path, line, name, arguments, folder):
        """(line, name, arguments) of a command, or of the commands cmake_language()
        calls or evaluates; one it cannot follow is a fault."""
        if name != 'cmake_language':
            yield line, name, arguments
            return
        words = [argument.text for argument in arguments]
        try:
            if 'CALL' in words[:1] or ('DEFER' in words[:1] and 'CALL' in words):
                at = words.index('CALL') + 1
                called = self.values(arguments[at:at + 1], folder)
                if not called or isinstance(called[0], Unresolved) or len(called[0]) != 1:
                    raise Unresolved(str(called[0]) if called else 'no command')
                yield from self.unwrapped(path, line, called[0][0].lower(), arguments[at + 1:], folder)
            elif words[:2] == ['EVAL', 'CODE']:
                for _, evaluated, evaluated_arguments in cmake_commands(self.evaluated_code(arguments[2:], folder)):
                    yield from self.unwrapped(path, line, evaluated, evaluated_arguments, folder)
            else:
                yield line, name, arguments
        except Unresolved as unresolved:
            self.faults.append(f'{path}:{line}: cmake_language() cannot be followed: {unresolved}')

    def read(self, path, origin=None, reading=(), function=None):
        """The calls of the file at path and of the files it includes, in order; a
        file included inside a function body is part of that body."""
        origin = origin or path
        folder = posixpath.dirname(origin)
        calls = []
        for line, name, arguments in (command for written in cmake_commands(read_text(self.root, path))
                                      for command in self.unwrapped(path, *written, folder)):
            texts = self.texts(arguments, folder) if name == 'file' else \
                self.lenient_texts(arguments, folder) if name in ('set', 'string') else None
            call = Call(path, origin, line, name, arguments, function, self.values(arguments, folder), texts)
            if name in ('function', 'macro'):
                function = [argument.text for argument in arguments]
            elif name in ('endfunction', 'endmacro'):
                function = None
            calls.append(call)
            self.assign(call)
            if name == 'include':
                calls.extend(self.read_included(call, folder, reading + (path,), function))
        return calls

    def read_included(self, call, folder, reading, function):
        try:
            included = self.included_file(call, folder)
        except Unresolved as unresolved:
            self.faults.append(f'{call.path}:{call.line}: include() cannot be followed: {unresolved}')
            return []
        if included is None or included in reading:
            return []
        return self.read(included, call.origin, reading, function)


def configure_files(root):
    """The CMake files of the tree (includes followed when read)."""
    lists = tree_files(root, '', lambda name: name == 'CMakeLists.txt')
    modules = tree_files(root, MODULE_FOLDER, lambda name: name.endswith('.cmake')) \
        if os.path.isdir(os.path.join(root, MODULE_FOLDER)) else []
    return list(modules) + list(lists)


# Links.

class TreeCommand:
    """A function or macro of the tree's configure files, called with a target first."""

    def __init__(self, parameters, body):
        self.parameters = parameters
        self.body = body
        self.makes_library = False
        self.makes_program = False
        self.uses_pch = False  # takes a precompiled-header family (PCH_KEYWORD)
        self.links = []  # (kind, name) its body gives a target it is given
        self.target_positions = set()  # its arguments that its body links, when it says

    def on_first_argument(self, call):
        return len(self.parameters) > 1 and bool(call.arguments) \
            and call.arguments[0].text == '${' + self.parameters[1] + '}'

    def position_of(self, written):
        """The position of the argument that `written` (${name}, ${ARGV1}) stands for, or None."""
        for position, parameter in enumerate(self.parameters[1:]):
            if written == '${' + parameter + '}':
                return position
        argv = re.fullmatch(r'\$\{ARGV(\d+)\}', written)
        return int(argv.group(1)) if argv else None

    def linked_positions(self):
        """The arguments of a call that are the targets it links: the first unless its body says."""
        return sorted(self.target_positions) or [0]


def linked_argument_positions(call, commands):
    """The positions of the arguments a call links as targets."""
    if call.name in TARGET_FIRST_COMMANDS:
        return [0]
    if call.name == 'set_property':
        return [1]
    if call.name in commands:
        return commands[call.name].linked_positions()
    return []


def commands_of_the_tree(calls):
    """Name -> TreeCommand of each command the configure files define, with what it
    makes and links for its first argument, through the commands it calls as well."""
    commands = {}
    for call in calls:
        if call.function is not None and call.name not in ('function', 'macro'):
            name = call.function[0].lower()
            commands.setdefault(name, TreeCommand(call.function, [])).body.append(call)
    changed = True
    while changed:
        changed = False
        for command in commands.values():
            for call in command.body:
                called = commands.get(call.name)
                makes = call.name in LIBRARY_COMMANDS and not NOT_OUR_LIBRARY & {a.text for a in call.arguments}
                if not command.makes_library and command.on_first_argument(call) \
                        and (makes or (called and called.makes_library)):
                    command.makes_library = changed = True
                if not command.makes_program and command.on_first_argument(call) \
                        and (call.name in PROGRAM_COMMANDS or (called and called.makes_program)):
                    command.makes_program = changed = True
                if not command.uses_pch and (call.name == PCH_COMMAND or (called and called.uses_pch)):
                    command.uses_pch = changed = True
                for position in linked_argument_positions(call, commands):
                    given = command.position_of(call.arguments[position].text) \
                        if position < len(call.arguments) else None
                    if given is not None and given not in command.target_positions:
                        command.target_positions.add(given)
                        changed = True
                for link in links_of(call, commands, lenient=True):
                    new = [(link.kind, name) for name in link.names if (link.kind, name) not in command.links]
                    if link.target is None and new:
                        command.links.extend(new)
                        changed = True
    return commands


# Commands that give what they name to the target named first.
TARGET_FIRST_COMMANDS = ('target_link_libraries', 'target_link_options', 'target_compile_options',
                         'target_precompile_headers', 'target_sources', 'set_target_properties')


class Link:
    """What a call gives a target (or every target of a folder): items of one kind of use."""

    def __init__(self, call, target, names, folder=None, kind=LINKS):
        self.call = call
        self.target = target
        self.names = names
        self.folder = folder  # of a link for every target made in a folder and below
        self.kind = kind


def names_in(items, only_expressions=False):
    names = []
    for item in items:
        if '$<' in item:
            names.extend(GENEX_NAME.findall(item))
        elif not only_expressions:
            names.append(item)
    return names


def property_kind(key):
    return next((kind for pattern, kind in PROPERTY_KINDS if pattern.search(key)), None)


def property_links(call, lenient):
    """Targets and the (kind, items) they are given by set_property(TARGET|DIRECTORY ...),
    set_target_properties() and set_directory_properties(); a folder's properties, which
    every target made in it and below takes, have the target DIRECTORY_LINKS."""
    items = call.items(0, None, lenient)
    if call.name == 'set_property':
        if not items or items[0] not in ('TARGET', 'DIRECTORY') or 'PROPERTY' not in items:
            return [], []
        at = items.index('PROPERTY')
        targets = [item for item in items[1:at] if item not in ('APPEND', 'APPEND_STRING')]
        if items[0] == 'DIRECTORY':
            targets = [DIRECTORY_LINKS + (targets[0] if targets else '')]
        kind = property_kind(items[at + 1]) if at + 1 < len(items) else None
        return targets, ([(kind, items[at + 2:])] if kind else [])
    if 'PROPERTIES' not in items:
        return [], []
    at = items.index('PROPERTIES')
    # Keys and values pair up by argument: a value may be a list.
    pairs = call.values[at + 1:]
    given = [(property_kind(''.join(key)), value) for key, value in zip(pairs[::2], pairs[1::2])
             if not isinstance(key, Unresolved) and not isinstance(value, Unresolved)]
    if not lenient and any(isinstance(value, Unresolved) for value in pairs):
        raise next(value for value in pairs if isinstance(value, Unresolved))
    return ((items[:at] if call.name == 'set_target_properties' else [DIRECTORY_LINKS]),
            [(kind, value) for kind, value in given if kind])


def given_names(kind, items):
    """Link items as the names they hold (a generator expression's); other kinds as
    written, without the keywords of their commands."""
    return names_in(items) if kind == LINKS else [item for item in items if item not in SCOPE_KEYWORDS]


SCOPE_KEYWORDS = {'BEFORE', 'INTERFACE', 'PRIVATE', 'PUBLIC'}
# Commands that give every target of their folder and below what they name.
FOLDER_COMMANDS = {'link_libraries': LINKS, 'add_link_options': LINKS, 'add_compile_options': FORCED}
# Variables whose flags every target of their folder and below compiles or links with.
FLAG_VARIABLES = ((re.compile(r'^CMAKE_(?:C|CXX)_FLAGS(?:_\w+)?$'), FORCED),
                  (re.compile(r'^CMAKE_(?:EXE|SHARED|MODULE|STATIC)_LINKER_FLAGS(?:_\w+)?$'
                              r'|^CMAKE_(?:C|CXX)_STANDARD_LIBRARIES$'), LINKS))


def flag_assignment(call):
    """(kind, flags) that set() or string(APPEND|PREPEND) gives a flag variable, or None."""
    texts = call.texts or []
    if call.name == 'set' and texts:
        variable, flags = texts[0], texts[1:]
    elif call.name == 'string' and len(texts) > 1 and texts[0] in ('APPEND', 'PREPEND'):
        variable, flags = texts[1], texts[2:]
    else:
        return None
    kind = next((kind for pattern, kind in FLAG_VARIABLES if pattern.match(variable)), None)
    flags = [flag for flag in flags if flag not in ('CACHE', 'PARENT_SCOPE', 'FORCE')]
    return (kind, [word for flag in flags for word in flag.split()]) if kind else None


def links_of(call, tree_commands, lenient=False):
    """What a call gives targets; raises Unresolved where a name in a link position is
    unknown, or, lenient, leaves it out (a target it cannot tell is None)."""
    name = call.name

    def linking(linked, kind=LINKS):
        targets = call.items(0, 1, lenient) or [None]
        return [Link(call, target, given_names(kind, linked), kind=kind) for target in targets]

    if name in ('target_link_libraries', 'target_link_options'):
        return linking(call.items(1, None, lenient))
    if name == 'target_compile_options':
        return linking(call.items(1, None, lenient), FORCED)
    if name == 'target_precompile_headers':
        items = call.items(1, None, lenient)
        return linking(items[1:], REUSED) if items[:1] == ['REUSE_FROM'] else linking(items, PRECOMPILED)
    here = posixpath.dirname(call.origin)
    if name in FOLDER_COMMANDS:
        kind = FOLDER_COMMANDS[name]
        return [Link(call, None, given_names(kind, call.items(0, None, lenient)), here, kind)]
    if name in ('set', 'string'):
        assigned = flag_assignment(call)
        return [Link(call, None, given_names(assigned[0], assigned[1]), here, assigned[0])] if assigned else []
    if name in ('set_property', 'set_target_properties', 'set_directory_properties'):
        targets, given = property_links(call, lenient)
        return [Link(call, None, given_names(kind, items), directory_of(here, target[len(DIRECTORY_LINKS):]), kind)
                if target.startswith(DIRECTORY_LINKS) else Link(call, target, given_names(kind, items), kind=kind)
                for target in targets for kind, items in given]
    if name in LIBRARY_COMMANDS and len(call.values) >= 3 and call.values[1] == ['ALIAS']:
        return []
    if name in SOURCE_COMMANDS:
        # An unknown variable among the sources only hides its
        # $<TARGET_OBJECTS:...>, which a link would show anyway, or a
        # generated file. A source of another library's folder is a use of it.
        sources = call.items(1, None, lenient=True)
        conditional = [genex_payload(source) for source in sources if '$<' in source]
        names = names_in(sources) + [source for source in conditional if '$<' not in source]
        return [Link(call, target, names) for target in call.items(0, 1, lenient)]
    if name in tree_commands and call.values:
        links = []
        command = tree_commands[name]
        for position in command.linked_positions():
            targets = call.items(position, position + 1, lenient) or [None]
            names = names_in(call.items(0, position, lenient) + call.items(position + 1, None, lenient))
            uses_pch = name == PCH_COMMAND or command.uses_pch
            if uses_pch:
                # A family's name is none of the targets'.
                names = [item for item in names if item != pch_family_of(call)]
            for target in targets:
                links.append(Link(call, target, names + [n for kind, n in command.links if kind == LINKS]))
                # Inside a function body the family is the caller's.
                if uses_pch and call.function is None:
                    links.append(Link(call, target, [PCH_OWNER_PREFIX + pch_family_of(call)], kind=REUSED))
                links.extend(Link(call, target, [n for k, n in command.links if k == kind], kind=kind)
                             for kind in (FORCED, PRECOMPILED, REUSED) if any(k == kind for k, _ in command.links))
        return links
    return []


def pch_family_of(call):
    """The family a call of lvx_use_pch() or of a target command of the tree names."""
    values = [[] if isinstance(value, Unresolved) else value for value in call.values]
    if call.name == PCH_COMMAND:
        return ''.join(values[1]) if len(values) > 1 else ''
    if [PCH_KEYWORD] not in values:
        return DEFAULT_PCH_FAMILY
    at = values.index([PCH_KEYWORD]) + 1
    return ''.join(values[at]) if at < len(values) else ''


def directory_of(folder, written):
    """The root-relative folder a DIRECTORY argument names from folder ('' for the root)."""
    if posixpath.isabs(written):
        return written  # a folder outside the tree: no library of the map
    path = posixpath.normpath(posixpath.join(folder, written)) if written else folder
    return '' if path == '.' else path


def libraries_linking(libraries, link, by_target):
    """The libraries a link is made for: its target's, or, for one of a folder, each
    library in that folder or below and the library that holds the folder."""
    if link.folder is None:
        linking = by_target.get(link.target) or owner(libraries, link.call.origin)
        return [linking] if linking else []
    below = [library for library in libraries
             if not link.folder or library.folder == link.folder or library.folder.startswith(link.folder + '/')]
    holding = owner(libraries, link.folder + '/')
    return below + ([holding] if holding and holding not in below else [])


# A target's file name other than its own (-l<name>, lib<name>.a).
OUTPUT_NAME = re.compile(r'^(?:ARCHIVE_|LIBRARY_)?OUTPUT_NAME(?:_\w+)?$')


def aliases_of(calls):
    """Name -> target of each ALIAS and of each file name OUTPUT_NAME gives a target."""
    aliases = {}
    for call in calls:
        values = call.values
        if call.name in LIBRARY_COMMANDS and len(values) >= 3 and values[1] == ['ALIAS'] \
                and not isinstance(values[0], Unresolved) and not isinstance(values[2], Unresolved):
            aliases.update((alias, values[2][0]) for alias in values[0] if values[2])
        items = call.items(0, None, lenient=True)
        if call.name == 'set_property' and items[:1] == ['TARGET'] and 'PROPERTY' in items:
            at = items.index('PROPERTY')
            if at + 2 < len(items) and OUTPUT_NAME.match(items[at + 1]):
                aliases.update((name, target) for target in items[1:at] if target not in ('APPEND', 'APPEND_STRING')
                               for name in items[at + 2:])
        elif call.name == 'set_target_properties' and 'PROPERTIES' in items:
            at = items.index('PROPERTIES')
            # Keys and values pair up by argument, as in property_links().
            pairs = [[] if isinstance(value, Unresolved) else value for value in call.values[at + 1:]]
            aliases.update((name, target) for key, value in zip(pairs[::2], pairs[1::2])
                           if OUTPUT_NAME.match(''.join(key)) for name in value for target in items[:at])
    return aliases


def library_definitions(calls, tree_commands):
    """(call, target, whether an OBJECT library) of each library made outside a function body."""
    for call in calls:
        makes = call.name in LIBRARY_COMMANDS or (call.name in tree_commands and tree_commands[call.name].makes_library)
        if not makes or call.function is not None or not call.values:
            continue
        if isinstance(call.values[0], Unresolved) or len(call.values[0]) != 1:
            continue  # reported as an unresolved link of the call
        kinds = {item for value in call.values[1:] if not isinstance(value, Unresolved) for item in value}
        if not {'ALIAS', 'IMPORTED'} & kinds:
            yield call, call.values[0][0], call.name in LIBRARY_COMMANDS and 'OBJECT' in kinds


def read_configure_files(root):
    """The calls of every configure file; a folder's CMakeLists.txt starts with
    the variables its parent folders' ones leave, as under add_subdirectory()."""
    reader = CMakeReader(root)
    calls, left, pch_variables = [], {}, {}
    for path in configure_files(root):
        folder = posixpath.dirname(path)
        parent = folder
        while parent and parent not in left:
            parent = posixpath.dirname(parent)
        inherited = left.get(parent, {}) if path.endswith('CMakeLists.txt') and folder else {}
        reader.variables = {name: list(value) for name, value in inherited.items()}
        calls.extend(reader.read(path))
        if path.endswith('CMakeLists.txt'):
            left[folder] = reader.variables
        if path == PCH_MODULE:
            pch_variables = dict(reader.variables)
    return calls, reader.faults, pch_variables


def file_of_library(root, libraries, folder, name):
    """The root-relative path and library of the library's file that `name` (a
    source, relative to folder, or a path under root) is, or None."""
    if '$<' in name:
        return None
    if name.startswith(BUILD_ROOT_STAND_IN + '/'):
        # A file the build writes (an object, an archive) where it mirrors a library's folder.
        path = normalised(name[len(BUILD_ROOT_STAND_IN) + 1:])
        library = owner(libraries, path) if path else None
        return (path, library) if library else None
    prefix = os.path.join(root, '')
    path = name[len(prefix):] if name.startswith(prefix) else posixpath.join(folder, name)
    path = normalised(path.replace(os.sep, '/'))
    path = real_path(root, path) if path and os.path.isfile(os.path.join(root, path)) else None
    library = owner(libraries, path) if path else None
    return (path, library) if library else None


def product_targets(libraries, calls, tree_commands):
    """Target -> library of the map's targets and of every other target made in a library's folder."""
    by_target = {target: library for library in libraries for target in library.targets}
    for call in calls:
        command = tree_commands.get(call.name)
        makes = call.name in LIBRARY_COMMANDS | PROGRAM_COMMANDS \
            or (command and (command.makes_library or command.makes_program))
        folder_library = owner(libraries, call.origin)
        if makes and folder_library and call.function is None and call.values \
                and not isinstance(call.values[0], Unresolved) and len(call.values[0]) == 1:
            # A helper target defined in a library's folder is part of that library.
            by_target.setdefault(call.values[0][0], folder_library)
    return by_target


def gives_a_product_target(call, tree_commands, by_target):
    """Whether a call names a product target where it names the target it changes."""
    for position in linked_argument_positions(call, tree_commands):
        value = call.values[position] if position < len(call.values) else []
        if not isinstance(value, Unresolved) and set(value) & set(by_target):
            return True
    return False


class Judge:
    """Tells what is wrong with what a link gives a library: by the kind of use."""

    def __init__(self, root, libraries, headers, by_target, aliases, families, wrapped):
        self.wrapped = wrapped
        self.root = root
        self.libraries = libraries
        self.headers = headers
        self.by_target = by_target
        self.aliases = aliases
        self.families = families

    def faults(self, linking, link):
        """(verb, name, reason) of each use of the link that breaks the map for the library."""
        folder = posixpath.dirname(link.call.origin)
        if link.kind == LINKS:
            for name in link.names:
                reason = self.link_reason(linking, name)
                used = None if reason else file_of_library(self.root, self.libraries, folder, name)
                if used:
                    reason, name = violation(linking, used[1]), used[0]
                if reason:
                    yield ('compiles' if used else LINKS), name, reason
        elif link.kind == FORCED:
            for written in forced_includes(link.names):
                reason = self.forced_include_reason(linking, written)
                if reason:
                    yield FORCED, self.shown(written) or '(nothing)', reason
        elif link.kind == PRECOMPILED:
            for item in link.names:
                reason = self.precompiled_reason(linking, folder, item)
                if reason:
                    yield PRECOMPILED, self.shown(item), reason
        else:
            for name in link.names:
                for reason in self.reused_reasons(linking, name):
                    yield REUSED, name, reason

    def link_reason(self, linking, name, through=()):
        """Why the library may not link name: the target, or what a target of no
        library (an INTERFACE wrapper in tests/) that it names links in turn."""
        for linked in dict.fromkeys([name] + linked_names(name)):
            linked = self.aliases.get(linked, linked)
            reason = link_reason(linking, linked, self.by_target)
            if reason:
                return reason
            if linked in self.wrapped and linked not in through:
                reason = next(filter(None, (self.link_reason(linking, wrapped, through + (linked,))
                                            for wrapped in self.wrapped[linked])), None)
                if reason:
                    return f'through {linked}: {reason}'
        return None

    def shown(self, written):
        """A path as the faults show it: from the source root if it is in the tree."""
        prefix = os.path.join(self.root, '')
        return written[len(prefix):] if written.startswith(prefix) else written

    def header_path_reason(self, library, folder, written):
        """For a header CMake names by its path (relative to folder) rather than as an include."""
        path = written_path(self.root, folder, written)
        if path is not None:
            found = self.headers.tree_file(path)
            if not found:
                return f'{path} is no file of the tree'
            included = owner(self.libraries, found)
            return included and violation(library, included)
        module = self.headers.qt_module_holding(written)
        if module:
            return module_violation(library, module)
        if any(os.path.realpath(written).startswith(os.path.realpath(folder) + os.sep)
               for folder in self.headers.system_folders):
            return None
        return 'no file of the tree, no Qt header and no header of the system include folders'

    def forced_include_reason(self, library, written):
        if not written or written.startswith('-'):
            return 'cannot tell what it forces in (an option the check does not read)'
        if written.startswith(BUILD_ROOT_STAND_IN) or posixpath.isabs(written):
            return self.header_path_reason(library, '', written)
        # Found on the include path, as an angle-bracket include is.
        return include_reason(library, self.libraries, self.headers, '', f'<{written}>')

    def precompiled_reason(self, library, folder, item):
        item = genex_payload(item)
        if '$<' in item or not item:
            return 'cannot tell what it precompiles'
        if item[0] in '<"':
            return include_reason(library, self.libraries, self.headers, '', item)
        return self.header_path_reason(library, folder, item)

    def reused_reasons(self, library, name):
        if name.startswith(PCH_OWNER_PREFIX):
            family = name[len(PCH_OWNER_PREFIX):]
            held = pch_headers(self.families, family)
            if held is None:
                yield f'no precompiled-header family "{family}" in {PCH_MODULE}'
                return
            for header in held:
                reason = self.precompiled_reason(library, MODULE_FOLDER, header)
                if reason:
                    yield f'family {family} precompiles {header}: {reason}'
            return
        reused = self.by_target.get(self.aliases.get(name, name))
        if reused is None:
            yield 'cannot tell what it precompiles: no target of a library or family of the tree'
        elif violation(library, reused):
            yield violation(library, reused)


def pch_families(variables):
    """(family -> headers, name -> family it stands for, test headers) from the variables of the PCH module."""
    families = {match.group(1): value for name, value in variables.items() for match in [PCH_FAMILY.match(name)]
                if match}
    same_as = {name[len(PCH_SAME_AS):]: ''.join(value) for name, value in variables.items()
               if name.startswith(PCH_SAME_AS)}
    return families, same_as, variables.get(PCH_TEST_HEADERS, [])


def family_variables(calls, module_variables):
    """The PCH module's variables with what other files add to a family (the
    owner is made from the caller's value); one they change otherwise is unknown."""
    variables = {name: list(value) for name, value in module_variables.items()}
    for call in calls:
        if call.path == PCH_MODULE:
            continue
        values = [[] if isinstance(value, Unresolved) else value for value in call.values]
        if call.name == 'set' and values and len(values[0]) == 1:
            name, given = values[0][0], values[1:]
        elif call.name == 'list' and len(values) > 1 and values[0] in (['APPEND'], ['PREPEND']) \
                and len(values[1]) == 1:
            name, given = values[1][0], values[2:]
        else:
            for name in written_variables(call):
                if name.startswith('LVX_PCH_'):
                    variables.pop(name, None)
            continue
        if name.startswith('LVX_PCH_'):
            held = variables.setdefault(name, [])
            held.extend(item for value in given for item in value
                        if item not in held and item not in ('PARENT_SCOPE', 'CACHE'))
    return variables


def pch_headers(families, family):
    """The headers a family name precompiles, or None for no family."""
    headers, same_as, test_headers = families
    test = family.endswith(PCH_TEST_SUFFIX)
    base = family[:-len(PCH_TEST_SUFFIX)] if test else family
    base = same_as.get(base, base)
    if base not in headers:
        return None
    return headers[base] + (test_headers if test else [])


def genex_payload(item):
    """What a conditional generator expression gives ($<$<CONFIG:Debug>:x> is x); the item if none."""
    while item.startswith('$<') and item.endswith('>'):
        depth, index = 0, 2
        while index < len(item) - 1:
            if item.startswith('$<', index):
                depth, index = depth + 1, index + 2
                continue
            if item[index] == '>' and depth:
                depth -= 1
            elif item[index] == ':' and not depth:
                break
            index += 1
        if index >= len(item) - 1:
            return item
        item = item[index + 1:-1]
    return item


def linked_names(item):
    """The names a link item may stand for: its words (a linker flag's too), each
    without -l, and an archive or shared library by the name in its file's."""
    item = genex_payload(item)
    item = item[len('SHELL:'):] if item.startswith('SHELL:') else item
    names = []
    for word in re.split(r'[\s,]+', item):
        word = word[len('LINKER:'):] if word.startswith('LINKER:') else word
        word = word[2:].removeprefix(':') if word.startswith('-l') and len(word) > 2 else word
        library_file = LIBRARY_FILE.match(posixpath.basename(word))
        names.append(library_file.group(1) if library_file else word)
    return [name for name in names if name]


def forced_includes(items):
    """The files compile options force into every source (-include <file> and its
    other spellings); '' or the option itself for one written in a form the check does not read."""
    words = []
    for item in items:
        item = genex_payload(item)
        words.extend((item[len('SHELL:'):] if item.startswith('SHELL:') else item).split())
    found = []
    for index, word in enumerate(words):
        option = next((option for option in FORCED_INCLUDE_OPTIONS if word.startswith(option)), None)
        if option is None or (option == '-include' and word.startswith('--')):
            continue
        rest = word[len(option):]
        if not rest:
            found.append(words[index + 1] if index + 1 < len(words) else '')
        elif rest.startswith('=') and option.startswith('--'):
            found.append(rest[1:])
        elif not rest.startswith(('-', '=')) and not option.startswith('--'):
            found.append(rest)
        else:
            found.append(word)
    return found


def wrapped_links(calls, tree_commands, by_target):
    """Target -> what it links, of each target of the tree that is no library's."""
    wrapped = {}
    for call in calls:
        for link in links_of(call, tree_commands, lenient=True):
            if link.kind == LINKS and link.target is not None and link.target not in by_target:
                wrapped.setdefault(link.target, []).extend(link.names)
    return wrapped


def link_faults(root, libraries, calls, tree_commands, headers, families):
    by_target = product_targets(libraries, calls, tree_commands)
    judge = Judge(root, libraries, headers, by_target, aliases_of(calls), families,
                  wrapped_links(calls, tree_commands, by_target))
    faults = []
    for call in calls:
        try:
            links = links_of(call, tree_commands)
        except Unresolved as unresolved:
            if call.function is None and (not outside_the_map(call.origin)
                                          or gives_a_product_target(call, tree_commands, by_target)):
                faults.append(f'{call.path}:{call.line}: {call.name}() links {unresolved}, which these files do not set')
            continue
        for link in links:
            for linking in libraries_linking(libraries, link, by_target):
                for verb, name, reason in judge.faults(linking, link):
                    faults.append(f'{call.path}:{call.line}: {link.target or linking.folder + "/"} {verb} {name}: '
                                  f'{reason}')
    return faults


def link_reason(linking, name, by_target):
    qt = QT_TARGET.match(name)
    if qt:
        return module_violation(linking, qt.group(1))
    linked = by_target.get(name)
    return linked and violation(linking, linked)


def row_faults(libraries, calls, tree_commands):
    """Every library target of the tree is named by the row of its folder."""
    by_target = {target: library for library in libraries for target in library.targets}
    faults = []
    for call, target, is_object in library_definitions(calls, tree_commands):
        folder_library = owner(libraries, call.origin)
        row = by_target.get(target)
        if row is not None and row is folder_library:
            continue
        if row is None and outside_the_map(call.origin):
            continue  # test, tool and benchmark code makes libraries of its own
        if row is None and is_object and folder_library is not None:
            continue
        if row is None:
            faults.append(f'{call.path}:{call.line}: the library {target} is in no row of the library map')
        else:
            faults.append(f'{call.path}:{call.line}: the library {target} is in the row of {row.folder}/, '
                          f'not of the folder that makes it')
    return faults


def check(root, qt_include, system_folders):
    # CMAKE_CURRENT_SOURCE_DIR and the like name absolute folders, as globs and sources take them.
    root = os.path.abspath(root)
    libraries = read_map(root)
    calls, include_errors, pch_variables = read_configure_files(root)
    headers = Headers(root, libraries, qt_include, system_folders, generated_headers(root, libraries, calls))
    tree_commands = commands_of_the_tree(calls)
    links = sorted(dict.fromkeys(include_errors + link_faults(root, libraries, calls, tree_commands, headers,
                                                              pch_families(family_variables(calls, pch_variables)))),
                   key=lambda fault: (fault.split(':')[0], int(fault.split(':')[1])))
    return (include_faults(root, libraries, headers), links,
            list(dict.fromkeys(row_faults(libraries, calls, tree_commands))))


def arguments_of(argv):
    parser = argparse.ArgumentParser(prog='layers.py', description=__doc__.split('\n\n')[0])
    parser.add_argument('root')
    parser.add_argument('--qt-include', required=True)
    parser.add_argument('--system-include', action='append', default=[])
    arguments = parser.parse_args(argv)
    arguments.system_include = [folder for value in arguments.system_include
                                for folder in value.split(os.pathsep) if folder]
    return arguments


def main(argv):
    arguments = arguments_of(argv[1:])
    try:
        includes, links, rows = check(arguments.root, arguments.qt_include, arguments.system_include)
    except MapError as error:
        print(f'layers: {error}', file=sys.stderr)
        return 2
    for fault in includes + links + rows:
        print(fault)
    if includes or links or rows:
        print(f'{len(includes)} include(s), {len(links)} link(s) and {len(rows)} library target(s) '
              f'against the library map in README.md')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
