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

Includes. Reads every preprocessor include of the C and C++ sources (and
grammar and scanner files) of each library folder named in the map, a
subfolder that is a library of its own being left to its own row: after
joined lines and without comments, with `#` or `%:`. A quoted path is looked
for beside the including file, then, like an angle-bracket one, from the
source root, each normalised (`.`, `..`, `//`); a header the build generates
counts as a file of its folder. A name that is none of the tree's files is a
Qt header if it is one of the Qt include folder (quoted or not, with its
module or without), or a system or dependency header if it is under one of
the --system-include folders (the compiler's own and those the targets build
with; folders inside the source root do not count). An include that is none
of these, or one written in a form it does not read (a macro), fails. A
Designer form's <header> and <include> elements are includes of its folder,
as the header generated from it makes them.

Links. Reads the configure files of the tree (every CMakeLists.txt outside
bench/, fuzz/, tests/ and tools/, the modules of cmake/ and the files they
include()) as CMake does: commands in any case, quoted and bracket arguments,
variables set in the same files or in the CMakeLists.txt of the folders above
(every value any set() or list(APPEND) gives them, and the files a
file(GLOB) finds), bracket arguments as
written, generator expressions, and the commands cmake_language() calls or
evaluates. The links are the items of
target_link_libraries, the LINK_LIBRARIES properties of set_property(TARGET)
and set_target_properties, $<TARGET_OBJECTS:...> among sources, aliases, and
every argument of a command the tree defines itself (lvx_library,
lvx_program...), made for the argument its body links (the first unless the
body says). link_libraries and a folder's LINK_LIBRARIES (set_property
(DIRECTORY), set_directory_properties) are links of every library in that
folder and below, and of the library that holds it. A source, or an argument
of the tree's command, that is a file of another library's folder is a use
of that library. A variable it cannot
resolve in a link outside a function body fails, and so does an include() of
a file it cannot find or a cmake_language() command it cannot name. Every
library target of those files (add_library, or a command of the
tree that makes one) must be named by the row of its folder; an OBJECT
library is part of the library of its folder.

Names file:line of every include, link or library that breaks the map;
exits 1 if there is one, 0 otherwise, and 2 for a missing map, a map row it
cannot read, a row naming a folder that is not there, or a bad command line.
"""
import argparse
import fnmatch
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
                     '.ipp', '.tcc', '.y', '.yy', '.ypp', '.l', '.ll', '.lpp')
HEADER_EXTENSIONS = ('.h', '.hh', '.hpp', '.hxx', '.h++', '.inl', '.ipp', '.tcc')
# Top-level folders of code that is not the system's own (README, Layout).
OUTSIDE_THE_MAP = {'bench', 'fuzz', 'tests', 'tools'}
MODULE_FOLDER = 'cmake'

DIRECTIVE = re.compile(r'^\s*(?:#|%:)\s*([A-Za-z_]\w*)(.*)$', re.S)
INCLUDE_OPERAND = re.compile(r'^\s*(?:"([^"]+)"|<([^>]+)>)\s*$')
# Headers generated into a folder's build folder, written in its CMake files
# and, for the parser's location type, in its grammar.
BUILD_FOLDER_OUTPUT = re.compile(r'\$\{CMAKE_CURRENT_BINARY_DIR\}/([\w.+/-]+)')
# What a Designer form makes its generated header include.
FORM_INCLUDE = re.compile(r'<(header|include)(\s[^>]*)?>([^<]*)</\1>')
GRAMMAR_LOCATION_FILE = re.compile(r'%define\s+api\.location\.file\s+"([^"]+)"')

# Qt6::Widgets, the versionless Qt::Widgets and a module's private part.
QT_TARGET = re.compile(r'^Qt6?::(\w+?)(?:Private)?$')
# A name inside a generator expression ($<BUILD_INTERFACE:lvx_cli>); its
# keywords and conditions are names of no target and fall out on their own.
GENEX_NAME = re.compile(r'[\w.+-]+(?:::[\w.+-]+)*')
VARIABLE = re.compile(r'\$\{([^${}]*)\}')
OTHER_VARIABLE = re.compile(r'\$(?:ENV|CACHE)\{')
LIBRARY_COMMANDS = {'add_library', 'qt_add_library', 'qt6_add_library'}
SOURCE_COMMANDS = {'add_executable', 'qt_add_executable', 'qt6_add_executable', 'target_sources'} | LIBRARY_COMMANDS
NOT_OUR_LIBRARY = {'ALIAS', 'IMPORTED', 'OBJECT'}
# What the configure files may name without setting it: the folders.
BUILD_ROOT_STAND_IN = '/<build>'
# The escapes of a quoted argument, as cmake_language(EVAL CODE) reads its code.
QUOTED_ESCAPE = re.compile(r'\\(.)')
ESCAPED = {'n': '\n', 't': '\t', 'r': '\r'}
# Stands for the folder, as the target of a folder's LINK_LIBRARIES.
DIRECTORY_LINKS = '<directory>'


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

def is_build_folder(path):
    return os.path.isfile(os.path.join(path, 'CMakeCache.txt'))


def tree_files(root, base, wanted, skipped=()):
    """Root-relative paths of the files under base that wanted() takes, without
    hidden and build folders and without the folders in skipped."""
    for folder, subfolders, files in os.walk(os.path.join(root, base)):
        relative = os.path.relpath(folder, root).replace(os.sep, '/')
        relative = '' if relative == '.' else relative + '/'
        subfolders[:] = sorted(s for s in subfolders
                               if not s.startswith('.') and relative + s not in skipped
                               and not is_build_folder(os.path.join(folder, s)))
        for name in sorted(files):
            if wanted(name):
                yield relative + name


def files_of(root, library, libraries, wanted):
    nested = {lib.folder for lib in libraries if lib.folder.startswith(library.folder + '/')}
    return tree_files(root, library.folder, wanted, nested)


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


def generated_headers(root, libraries):
    """Root-relative paths of the headers the build writes for the libraries' folders."""
    generated = set()
    for library in libraries:
        for path in files_of(root, library, libraries, lambda name: True):
            folder = posixpath.dirname(path)
            name = posixpath.basename(path)
            if name == 'CMakeLists.txt' or name.endswith('.cmake'):
                outputs = BUILD_FOLDER_OUTPUT.findall(read_text(root, path))
            elif name.endswith(('.y', '.yy', '.ypp')):
                outputs = GRAMMAR_LOCATION_FILE.findall(read_text(root, path))
            elif name.endswith('.ui'):
                outputs = [f'ui_{name[:-3]}.h']
            else:
                continue
            generated.update(f'{folder}/{output}' for output in outputs if output.endswith(HEADER_EXTENSIONS))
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

    def __init__(self, root, libraries, qt_include, system_folders):
        self.root = root
        self.generated = generated_headers(root, libraries)
        self.qt_include = qt_include
        self.qt_headers = qt_headers(qt_include)
        self.system_folders = system_folders

    def tree_file(self, path):
        return path if path and (path in self.generated or os.path.isfile(os.path.join(self.root, path))) else None

    def in_tree(self, including, written, quoted):
        """The root-relative path of the tree's file the include names, or None."""
        beside = self.tree_file(normalised(posixpath.join(posixpath.dirname(including), written))) if quoted else None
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


def include_reason(library, libraries, headers, including, operand):
    match = INCLUDE_OPERAND.match(operand)
    if not match:
        return 'cannot tell what it includes (a macro or a form the check does not read)'
    quoted = match.group(1) is not None
    written = match.group(1) if quoted else match.group(2)
    path = headers.in_tree(including, written, quoted)
    if path:
        included = owner(libraries, path)
        return included and violation(library, included)
    module = headers.qt_module(written)
    if module:
        return module_violation(library, module)
    system = headers.system_header(written)
    if system:
        module = headers.qt_module_holding(system)
        return module and module_violation(library, module)
    return 'no file of the tree, no Qt header and no header of the system include folders'


def form_includes(text):
    """(line, element, operand) of each header a Designer form's generated code
    includes: custom widgets' <header> and <include> elements, global ones in
    angle brackets."""
    for match in FORM_INCLUDE.finditer(text):
        element, attributes, written = match.group(1), match.group(2) or '', match.group(3).strip()
        operand = f'<{written}>' if 'global' in attributes else f'"{written}"'
        yield text.count('\n', 0, match.start()) + 1, f'<{element}>', operand


def include_faults(root, libraries, headers):
    faults = []
    for library in libraries:
        for path in files_of(root, library, libraries, lambda name: name.endswith(SOURCE_EXTENSIONS + ('.ui',))):
            text = read_text(root, path)
            for number, keyword, operand in (form_includes(text) if path.endswith('.ui') else include_directives(text)):
                reason = include_reason(library, libraries, headers, path, operand)
                if reason:
                    faults.append(f'{path}:{number}: {keyword} {operand.strip()}: {reason}')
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

    def __init__(self, path, origin, line, name, arguments, function, values):
        self.path = path
        self.origin = origin
        self.line = line
        self.name = name
        self.arguments = arguments
        self.function = function
        self.values = values  # each argument's items, or the Unresolved it ran into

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
            module = f'{MODULE_FOLDER}/{written}.cmake'
            return module if os.path.isfile(os.path.join(self.root, module)) else None
        path = os.path.relpath(os.path.join(self.root, folder, written), self.root).replace(os.sep, '/')
        path = normalised(path)
        if path is None or not os.path.isfile(os.path.join(self.root, path)):
            raise Unresolved(f'{call.arguments[0].text} is no file of the tree')
        return path

    def evaluated_code(self, arguments, folder):
        """The CMake code that cmake_language(EVAL CODE ...) runs: its arguments joined."""
        texts = []
        for argument in arguments:
            if argument.literal:
                texts.append(argument.text)
                continue
            text = self.expand(argument.text, folder)
            texts.append(QUOTED_ESCAPE.sub(lambda m: ESCAPED.get(m.group(1), m.group(1)), text)
                         if argument.quoted else text)
        return ' '.join(texts)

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

    def read(self, path, origin=None, reading=()):
        """The calls of the file at path and of the files it includes, in order."""
        origin = origin or path
        folder = posixpath.dirname(origin)
        calls, function = [], None
        for line, name, arguments in (command for written in cmake_commands(read_text(self.root, path))
                                      for command in self.unwrapped(path, *written, folder)):
            call = Call(path, origin, line, name, arguments, function, self.values(arguments, folder))
            if name in ('function', 'macro'):
                function = [argument.text for argument in arguments]
            elif name in ('endfunction', 'endmacro'):
                function = None
            calls.append(call)
            self.assign(call)
            if name == 'include' and function is None:
                calls.extend(self.read_included(call, folder, reading + (path,)))
        return calls

    def read_included(self, call, folder, reading):
        try:
            included = self.included_file(call, folder)
        except Unresolved as unresolved:
            self.faults.append(f'{call.path}:{call.line}: include() cannot be followed: {unresolved}')
            return []
        if included is None or included in reading:
            return []
        return self.read(included, call.origin, reading)


def configure_files(root):
    """The CMake files CMake reads for the tree's own code (includes followed when read)."""
    lists = tree_files(root, '', lambda name: name == 'CMakeLists.txt', OUTSIDE_THE_MAP)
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
        self.links = []  # names its body links to a target it is given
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
    if call.name in ('target_link_libraries', 'target_sources', 'set_target_properties'):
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
                for position in linked_argument_positions(call, commands):
                    given = command.position_of(call.arguments[position].text) \
                        if position < len(call.arguments) else None
                    if given is not None and given not in command.target_positions:
                        command.target_positions.add(given)
                        changed = True
                for link in links_of(call, commands, lenient=True):
                    new = [name for name in link.names if name not in command.links]
                    if link.target is None and new:
                        command.links.extend(new)
                        changed = True
    return commands


class Link:
    def __init__(self, call, target, names, folder=None):
        self.call = call
        self.target = target
        self.names = names
        self.folder = folder  # of a link for every target made in a folder and below


def names_in(items, only_expressions=False):
    names = []
    for item in items:
        if '$<' in item:
            names.extend(GENEX_NAME.findall(item))
        elif not only_expressions:
            names.append(item)
    return names


def property_links(call, lenient):
    """Targets and linked items of set_property(TARGET|DIRECTORY ...), set_target_properties()
    and set_directory_properties(); a folder's LINK_LIBRARIES, which every target made in it
    and below links, is the target DIRECTORY_LINKS."""
    items = call.items(0, None, lenient)
    if call.name == 'set_property':
        if not items or items[0] not in ('TARGET', 'DIRECTORY') or 'PROPERTY' not in items:
            return [], []
        at = items.index('PROPERTY')
        targets = [item for item in items[1:at] if item not in ('APPEND', 'APPEND_STRING')]
        if items[0] == 'DIRECTORY':
            targets = [DIRECTORY_LINKS + (targets[0] if targets else '')]
        linked = items[at + 2:] if at + 1 < len(items) and 'LINK' in items[at + 1] and 'LIBRARIES' in items[at + 1] \
            else []
        return targets, linked
    if 'PROPERTIES' not in items:
        return [], []
    at = items.index('PROPERTIES')
    # Keys and values pair up by argument: a value may be a list.
    pairs = call.values[at + 1:]
    linked = [item for key, value in zip(pairs[::2], pairs[1::2])
              if not isinstance(value, Unresolved) and 'LINK' in ''.join(key) and 'LIBRARIES' in ''.join(key)
              for item in value]
    if not lenient and any(isinstance(value, Unresolved) for value in pairs):
        raise next(value for value in pairs if isinstance(value, Unresolved))
    return (items[:at] if call.name == 'set_target_properties' else [DIRECTORY_LINKS]), linked


def links_of(call, tree_commands, lenient=False):
    """The links a call makes; raises Unresolved where a name in a link position is
    unknown, or, lenient, leaves it out (a target it cannot tell is None)."""
    name = call.name

    def linking(linked):
        targets = call.items(0, 1, lenient) or [None]
        return [Link(call, target, names_in(linked)) for target in targets]

    if name == 'target_link_libraries':
        return linking(call.items(1, None, lenient))
    here = posixpath.dirname(call.origin)
    if name == 'link_libraries':
        return [Link(call, None, names_in(call.items(0, None, lenient)), here)]
    if name in ('set_property', 'set_target_properties', 'set_directory_properties'):
        targets, linked = property_links(call, lenient)
        return [Link(call, None, names_in(linked), directory_of(here, target[len(DIRECTORY_LINKS):]))
                if target.startswith(DIRECTORY_LINKS) else Link(call, target, names_in(linked))
                for target in targets]
    if name in LIBRARY_COMMANDS and len(call.values) >= 3 and call.values[1] == ['ALIAS']:
        return []
    if name in SOURCE_COMMANDS:
        # An unknown variable among the sources only hides its
        # $<TARGET_OBJECTS:...>, which a link would show anyway, or a
        # generated file. A source of another library's folder is a use of it.
        sources = call.items(1, None, lenient=True)
        return [Link(call, target, names_in(sources)) for target in call.items(0, 1, lenient)]
    if name in tree_commands and call.values:
        links = []
        for position in tree_commands[name].linked_positions():
            targets = call.items(position, position + 1, lenient) or [None]
            names = names_in(call.items(0, position, lenient) + call.items(position + 1, None, lenient))
            links.extend(Link(call, target, names + tree_commands[name].links) for target in targets)
        return links
    return []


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


def aliases_of(calls):
    aliases = {}
    for call in calls:
        values = call.values
        if call.name in LIBRARY_COMMANDS and len(values) >= 3 and values[1] == ['ALIAS'] \
                and not isinstance(values[0], Unresolved) and not isinstance(values[2], Unresolved):
            aliases.update((alias, values[2][0]) for alias in values[0] if values[2])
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
    calls, left = [], {}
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
    return calls, reader.faults


def file_of_library(root, libraries, folder, name):
    """The root-relative path and library of the library's file that `name` (a
    source, relative to folder, or a path under root) is, or None."""
    if '$<' in name:
        return None
    prefix = os.path.join(root, '')
    path = name[len(prefix):] if name.startswith(prefix) else posixpath.join(folder, name)
    path = normalised(path.replace(os.sep, '/'))
    library = owner(libraries, path) if path and os.path.isfile(os.path.join(root, path)) else None
    return (path, library) if library else None


def link_faults(root, libraries, calls, tree_commands):
    by_target = {target: library for library in libraries for target in library.targets}
    for call, target, _ in library_definitions(calls, tree_commands):
        # A helper target defined in a library's folder is part of that library.
        if owner(libraries, call.origin):
            by_target.setdefault(target, owner(libraries, call.origin))
    aliases = aliases_of(calls)
    faults = []
    for call in calls:
        try:
            links = links_of(call, tree_commands)
        except Unresolved as unresolved:
            if call.function is None:
                faults.append(f'{call.path}:{call.line}: {call.name}() links {unresolved}, which these files do not set')
            continue
        for link in links:
            for linking in libraries_linking(libraries, link, by_target):
                for name in link.names:
                    reason = link_reason(linking, aliases.get(name, name), by_target)
                    used = None if reason else file_of_library(root, libraries, posixpath.dirname(call.origin), name)
                    if used:
                        reason, name = violation(linking, used[1]), used[0]
                    verb = 'compiles' if used else 'links'
                    if reason:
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
    headers = Headers(root, libraries, qt_include, system_folders)
    calls, include_errors = read_configure_files(root)
    tree_commands = commands_of_the_tree(calls)
    links = sorted(dict.fromkeys(include_errors + link_faults(root, libraries, calls, tree_commands)),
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
