"""What the source checks share: the C++ files under the folders they scan,
and the error that makes a check exit 2 rather than report."""
import os
import sys

CPP_EXTENSIONS = ('.cpp', '.cc', '.cxx', '.h', '.hh', '.hpp', '.inl')


class CheckError(Exception):
    """A folder to scan is missing, or a file the check needs cannot be read."""


def cpp_sources(root, folders, skip_folder=lambda name: False):
    """The C++ sources under each folder, as paths from `root` written with
    '/', in a stable order; hidden folders and those `skip_folder` names are
    left out."""
    for folder in folders:
        top = os.path.join(root, folder)
        if not os.path.isdir(top):
            raise CheckError(f'no folder {top}')
        for directory, subfolders, files in os.walk(top):
            subfolders[:] = sorted(s for s in subfolders if not s.startswith('.') and not skip_folder(s))
            for name in sorted(files):
                if name.endswith(CPP_EXTENSIONS):
                    yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, '/')


SOURCE_EXTENSIONS = ('.cpp', '.cc', '.cxx')
HEADER_EXTENSIONS = ('.h', '.hh', '.hpp')


def companions(path):
    """The path and the header beside a source, or the sources beside a header."""
    stem, extension = os.path.splitext(path)
    others = HEADER_EXTENSIONS if extension in SOURCE_EXTENSIONS else SOURCE_EXTENSIONS
    return [path] + [stem + other for other in others]


def line_of(code, index):
    """The line number of a position of the code."""
    return code.count('\n', 0, index) + 1


def run_check(argv, name, doc, findings, summary):
    """The command line a source check over folders shares:
    `<source root> <folder>...`. Prints each line `findings(root, folders)`
    gives and then `<count> <summary>`, exiting 1; exits 0 when there is
    none, 2 for a misused command line (with the usage line of the check's
    docstring `doc`) or a CheckError."""
    if len(argv) < 3:
        usage = next((line.strip() for line in doc.splitlines() if line.strip().startswith('python3 ')), name)
        print(usage, file=sys.stderr)
        return 2
    try:
        found = list(findings(argv[1], argv[2:]))
    except CheckError as error:
        print(f'{name}: {error}', file=sys.stderr)
        return 2
    for line in found:
        print(line)
    if found:
        print(f'{len(found)} {summary}')
        return 1
    return 0
