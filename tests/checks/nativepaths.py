#!/usr/bin/env python3
"""Fails where text becomes a native path, or a native path text, around
the one conversion.

queryapi/nativepath.cpp converts between the program's text and the
system's file names as bytes. Converting through wide or UTF-16 strings, or
through the C library's locale, fails on the first letter outside ASCII
("Cannot convert character sequence"), so nothing else does it.

    python3 nativepaths.py <source root> <folder>...

Scans the C++ sources under each folder (a checks' fixture folder aside),
with comments and literals blanked, and reports as file:line:
  - toStdWString, fromStdWString, toStdU16String, toStdU32String, .wstring(),
    .u16string(), .u32string();
  - toLocal8Bit (a name goes through toNativeBytes, other text through
    toUtf8);
  - a std::filesystem::path made from a QString's toStdString, toUtf8 or
    toLatin1;
  - a QString made from a path's .string() or .native();
  - Qt's decoded folders: QCoreApplication::applicationDirPath and
    applicationFilePath, QDir::current and QDir::currentPath, QDir::home and
    QDir::homePath, QDir::temp and QDir::tempPath, QStandardPaths' folders,
    the current folder as QDir(), QDir(".") or QFileInfo(".") made absolute,
    and qEnvironmentVariable of HOME, PWD, TMPDIR or an XDG_ folder (a
    folder named in bytes that are no text comes back as another folder's:
    currentFolder(), applicationFolder(), applicationFile() and homeFolder()
    read them as bytes, qgetenv reads a variable so).
A conversion of text that is no file name carries the comment
`nativepaths: allow` on the line above it.
Exits 1 if it reports one, 0 otherwise, 2 for a misused command line or a
missing folder.
"""
import os
import re
import sys

from argchains import mask
from sourcefiles import cpp_sources, line_of, run_check

CONVERSION_SOURCE = 'queryapi/nativepath.cpp'
ALLOW_MARK = 'nativepaths: allow'
PATH_TYPE = r'(?:\bstd::filesystem::path|\bfs::path|\bfilesystem::path)'
FORBIDDEN = [
    (re.compile(r'\b(?:toStdWString|fromStdWString|toStdU16String|toStdU32String)\b'),
     'converts through wide text'),
    (re.compile(r'\.\s*(?:wstring|u16string|u32string)\s*\(\s*\)'), 'converts a path through wide text'),
    (re.compile(r'\btoLocal8Bit\b'), 'converts through the locale'),
    (re.compile(PATH_TYPE + r'\s*(?:\w+\s*)?[({=][^;{}]*?\.\s*(?:toStdString|toUtf8|toLatin1)\s*\('),
     'makes a path from text'),
    (re.compile(r'\bQString::(?:fromStdString|fromUtf8|fromLatin1)\s*\([^;]*?\.\s*(?:string|native)\s*\(\s*\)'),
     'makes text from a path'),
    (re.compile(r'\bapplicationDirPath\s*\('), "decodes the program's folder"),
    (re.compile(r'\bapplicationFilePath\s*\('), "decodes the program's path"),
    (re.compile(r'\bQDir::temp(?:Path)?\s*\('), 'decodes the temporary folder'),
    (re.compile(r'\bQStandardPaths::(?:writableLocation|standardLocations|locate|locateAll)\s*\('),
     'decodes a standard folder'),
    (re.compile(r'\bQDir::current(?:Path)?\s*\('), 'decodes the current folder'),
    (re.compile(r'\bQDir::home(?:Path)?\s*\('), 'decodes the home folder'),
]


# Forms told apart by the literal they hold, which the masked code blanks:
# the pattern finds the call in the code, the second one reads the text
# from the end of that match.
LITERAL_FORMS = [
    (re.compile(r'\bqEnvironmentVariable\s*\('), re.compile(r'\s*"(?:HOME|PWD|TMPDIR|XDG_\w+)"'),
     'decodes a folder variable'),
    (re.compile(r'\b(?:QDir|QFileInfo)\s*\('),
     re.compile(r'\s*(?:(?:QStringLiteral|QLatin1String|QString)\s*\(\s*)?(?:"\.?/?"\s*\)?\s*)?\)\s*\.\s*'
                r'(?:absolutePath|absoluteFilePath|canonicalPath|canonicalFilePath)\s*\('),
     'decodes the current folder'),
]


def findings(root, folders):
    for relative in cpp_sources(root, folders, skip_folder=lambda name: name.endswith('_fixture')):
        if relative == CONVERSION_SOURCE:
            continue
        with open(os.path.join(root, relative), encoding='utf-8', errors='replace') as source:
            text = source.read()
        code = mask(text)
        lines = text.split('\n')
        matches = [(match, what) for pattern, what in FORBIDDEN for match in pattern.finditer(code)]
        matches += [(match, what) for pattern, literal, what in LITERAL_FORMS for match in pattern.finditer(code)
                    if literal.match(text, match.end())]
        for match, what in matches:
            line = line_of(code, match.start())
            # Text that is no file name: the mark on the line above.
            if line >= 2 and ALLOW_MARK in lines[line - 2]:
                continue
            yield relative, line, what


def report(root, folders):
    for relative, line, what in sorted(set(findings(root, folders))):
        yield f'{relative}:{line}: {what} outside {CONVERSION_SOURCE}'


def main(argv):
    return run_check(argv, 'nativepaths', __doc__, report,
                     'place(s) around the native path conversion')


if __name__ == '__main__':
    sys.exit(main(sys.argv))
