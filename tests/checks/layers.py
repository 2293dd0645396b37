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

    python3 layers.py <source root> [--qt-include <Qt's include folder>]

Reads every include of the C++ sources of each library folder named in the
map (a subfolder that is a library of its own is left to its own row): quoted
and angle-bracket forms, paths from the source root and paths relative to the
including file. Reads the link lines (lvx_library, lvx_program,
target_link_libraries) of the CMake files in the same folders, with the
targets named inside generator expressions and through aliases. Without
--qt-include only Qt headers written with their module (<QtWidgets/QWidget>)
are told apart.

Names file:line of every include or link that breaks the map; exits 1 if
there is one, 0 otherwise, and 2 for a missing map, a map row it cannot read,
or a row naming a folder that is not there.
"""
import os
import re
import sys

EXTENSIONS = ('.cpp', '.cc', '.cxx', '.h', '.hh', '.hpp', '.inl', '.y', '.l')
MAP_HEADING = '### Library map'
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
ROW = re.compile(r'^\|\s*(\d+)\s*\|\s*(`[\w]+`(?:\s*,\s*`[\w]+`)*)\s*\|\s*`([\w/]+)/`\s*\|'
                 r'\s*(\w+(?:\s*,\s*\w+)*)\s*\|\s*$')
# The table's own header and its separator line.
TABLE_FRAME = re.compile(r'^\|\s*(Level\s*\|.*|[-:| ]+)$')
# Qt modules a row may name; Widgets is the graphical layer. Network and Xml
# are left to each library.
WIDGET_MODULE = 'Widgets'
MODULES_ASIDE = {'Network', 'Xml'}
CMAKE_CALL = re.compile(r'\b(lvx_library|lvx_program|target_link_libraries|add_library)\s*\(([^()]*(?:\([^()]*\)[^()]*)*)\)',
                        re.S)
# Qt6::Widgets, the versionless Qt::Widgets and a module's private part.
QT_TARGET = re.compile(r'^Qt6?::(\w+?)(?:Private)?$')
CMAKE_KEYWORDS = {'SOURCES', 'PUBLIC_LIBS', 'PRIVATE_LIBS', 'LIBS', 'PCH', 'OUTPUT_DIRECTORY',
                  'PUBLIC', 'PRIVATE', 'INTERFACE'}
# The keywords after which the project's helpers take the libraries to link.
HELPER_LINK_KEYWORDS = {'lvx_library': ('PUBLIC_LIBS', 'PRIVATE_LIBS'), 'lvx_program': ('LIBS',)}
# A name inside a generator expression ($<BUILD_INTERFACE:lvx_cli>); its
# keywords and conditions are names of no target and fall out on their own.
GENEX_NAME = re.compile(r'[\w.+-]+(?:::[\w.+-]+)*')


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
    return libraries


def owner(libraries, relative_path):
    """The library whose folder holds the path most closely, or None."""
    best = None
    for library in libraries:
        if relative_path.startswith(library.folder + '/'):
            if best is None or len(library.folder) > len(best.folder):
                best = library
    return best


def files_of(root, library, libraries, wanted):
    base = os.path.join(root, library.folder)
    nested = {lib.folder for lib in libraries if lib.folder.startswith(library.folder + '/')}
    for folder, subfolders, files in os.walk(base):
        relative = os.path.relpath(folder, root).replace(os.sep, '/')
        subfolders[:] = sorted(s for s in subfolders if f'{relative}/{s}' not in nested)
        for name in sorted(files):
            if wanted(name):
                yield f'{relative}/{name}'


def qt_headers(qt_include):
    """Header name -> Qt module ("Widgets" for QtWidgets/QWidget and qwidget.h)."""
    headers = {}
    if not qt_include:
        return headers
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


def qt_module_of(header, headers):
    first, _, rest = header.partition('/')
    if rest and first.startswith('Qt') and first[2:3].isupper():
        return first[2:]
    return headers.get(header)


def resolve(root, including, written, quoted):
    """The included path relative to the source root, as far as it can be told."""
    here = os.path.dirname(including)
    if quoted and (written.startswith('./') or written.startswith('../')
                   or os.path.isfile(os.path.join(root, here, written))):
        resolved = os.path.normpath(os.path.join(here, written)).replace(os.sep, '/')
        return None if resolved.startswith('../') else resolved
    return written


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


def include_faults(root, libraries, headers):
    faults = []
    for library in libraries:
        for path in files_of(root, library, libraries, lambda name: name.endswith(EXTENSIONS)):
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    quoted = match.group(1) is not None
                    written = match.group(1) if quoted else match.group(2)
                    module = None if quoted else qt_module_of(written, headers)
                    if module:
                        reason = module_violation(library, module)
                    else:
                        resolved = resolve(root, path, written, quoted)
                        included = resolved and owner(libraries, resolved)
                        reason = included and violation(library, included)
                    if reason:
                        shown = f'"{written}"' if quoted else f'<{written}>'
                        faults.append(f'{path}:{number}: includes {shown}: {reason}')
    return faults


def cmake_calls(text):
    """(line, target, linked names, whether an alias) of each call that links, or names an alias."""
    text = re.sub(r'#[^\n]*', '', text)
    for match in CMAKE_CALL.finditer(text):
        command, words = match.group(1), match.group(2).split()
        if not words or (command == 'add_library') != ('ALIAS' in words):
            continue
        line = text.count('\n', 0, match.start()) + 1
        if command in HELPER_LINK_KEYWORDS:
            linked, collecting = [], False
            for word in words[1:]:
                if word in CMAKE_KEYWORDS:
                    collecting = word in HELPER_LINK_KEYWORDS[command]
                elif collecting:
                    linked.append(word)
        else:
            linked = [word for word in words[1:] if word not in CMAKE_KEYWORDS | {'ALIAS'}]
        names = []
        for word in linked:
            names.extend(GENEX_NAME.findall(word) if word.startswith('$<') else [word])
        yield line, words[0], names, command == 'add_library'


def link_faults(root, libraries):
    by_target = {target: library for library in libraries for target in library.targets}
    calls = []
    aliases = {}
    for library in libraries:
        for path in files_of(root, library, libraries, lambda name: name == 'CMakeLists.txt'):
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as cmake:
                text = cmake.read()
            for line, target, linked, alias in cmake_calls(text):
                if alias:
                    aliases[target] = linked[0] if linked else None
                    continue
                calls.append((path, line, target, linked))
                # A helper target defined in a library's folder is part of that library.
                by_target.setdefault(target, library)
    faults = []
    for path, line, target, linked in calls:
        linking = by_target[target]
        for name in linked:
            aliased = aliases.get(name) or name
            qt = QT_TARGET.match(aliased)
            if qt:
                reason = module_violation(linking, qt.group(1))
            else:
                linked_library = by_target.get(aliased)
                reason = linked_library and violation(linking, linked_library)
            if reason:
                faults.append(f'{path}:{line}: {target} links {name}: {reason}')
    return faults


def check(root, qt_include=None):
    libraries = read_map(root)
    for library in libraries:
        if not os.path.isdir(os.path.join(root, library.folder)):
            raise MapError(f'the library map names {library.folder}/, which is no folder')
    headers = qt_headers(qt_include)
    return include_faults(root, libraries, headers), link_faults(root, libraries)


def main(argv):
    arguments = argv[1:]
    qt_include = None
    if len(arguments) == 3 and arguments[1] == '--qt-include':
        qt_include = arguments[2]
        arguments = arguments[:1]
    if len(arguments) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        includes, links = check(arguments[0], qt_include)
    except MapError as error:
        print(f'layers: {error}', file=sys.stderr)
        return 2
    for fault in includes + links:
        print(fault)
    if includes or links:
        print(f'{len(includes)} include(s) and {len(links)} link(s) against the library map in README.md')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
