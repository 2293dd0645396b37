#!/usr/bin/env python3
"""Fails on an include that runs against the library map.

The map is the table under "### Library map" in the README: one row per
library, with its level, its target, its folder and the Qt modules it may use.
A file may include headers of its own library and of libraries on lower
levels; libraries on one level do not use each other. A library limited to Qt
Core (or to Core and Gui) may not include a header of a library that uses Qt
Widgets, so that nothing of the widget layer reaches the command line.

    python3 layers.py <source root>

Scans the C++ sources of every library folder named in the map (a subfolder
that is a library of its own is left to its own row) and names file:line of
every include that breaks the map; exits 1 if there is one, 0 otherwise (2 for
a missing or malformed map, or one naming a folder that is not there).
"""
import os
import re
import sys

EXTENSIONS = ('.cpp', '.cc', '.cxx', '.h', '.hh', '.hpp', '.inl', '.y', '.l')
MAP_HEADING = '### Library map'
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ROW = re.compile(r'^\|\s*(\d+)\s*\|\s*`([\w, `]+)`\s*\|\s*`([\w/]+)/`\s*\|\s*([\w, ]+?)\s*\|')
# Qt modules a row may name; Widgets is the graphical layer.
WIDGET_MODULE = 'Widgets'


class Library:
    def __init__(self, level, targets, folder, modules):
        self.level = level
        self.targets = targets
        self.folder = folder
        self.modules = modules

    @property
    def uses_widgets(self):
        return WIDGET_MODULE in self.modules


class MapError(Exception):
    """The map is missing, holds no rows or names a folder that is not there."""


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
    for line in lines[lines.index(MAP_HEADING) + 1:]:
        if line.startswith('#'):
            break
        match = ROW.match(line)
        if match:
            level, targets, folder, modules = match.groups()
            libraries.append(Library(int(level), targets.replace('`', ''), folder,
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


def sources(root, library, libraries):
    base = os.path.join(root, library.folder)
    nested = {lib.folder for lib in libraries if lib.folder.startswith(library.folder + '/')}
    for folder, subfolders, files in os.walk(base):
        relative = os.path.relpath(folder, root).replace(os.sep, '/')
        subfolders[:] = sorted(s for s in subfolders if f'{relative}/{s}' not in nested)
        for name in sorted(files):
            if name.endswith(EXTENSIONS):
                yield f'{relative}/{name}'


def violation(including, included):
    if included is including:
        return None
    if included.level >= including.level:
        return (f'{included.folder}/ is on level {included.level}, not below '
                f'{including.folder}/ on level {including.level}')
    if included.uses_widgets and not including.uses_widgets:
        return f'{included.folder}/ uses Qt Widgets and {including.folder}/ may not'
    return None


def check(root):
    libraries = read_map(root)
    for library in libraries:
        if not os.path.isdir(os.path.join(root, library.folder)):
            raise MapError(f'the library map names {library.folder}/, which is no folder')
    faults = []
    for library in libraries:
        for path in sources(root, library, libraries):
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = owner(libraries, match.group(1))
                    reason = included and violation(library, included)
                    if reason:
                        faults.append(f'{path}:{number}: includes "{match.group(1)}": {reason}')
    return faults


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        faults = check(argv[1])
    except MapError as error:
        print(f'layers: {error}', file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} include(s) against the library map in README.md')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
