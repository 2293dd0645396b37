#!/usr/bin/env python3
"""Fails on a command of the README or docs/ that would not run as written
in a fresh clone, or whose shown output or options the program contradicts.

    python3 readmecommands.py <source root> <build folder> [--options-program <program>]

Reads README.md and docs/*.md under the source root. Every indented (four
spaces) block holds commands, one a line. A block with lines starting with
"$ " is a transcript instead: each "$ " line is a command and the lines up to
the next one are its standard output. Each command, past the words that only
wrap it (bash's `time`, `env`, `taskset` and its core list, VAR=value), must
name
  - a script of the tree run by bash, sh or python3 (`bash scripts/run.sh`);
  - a program of the build by its path from the clone, under build/ (the
    build of scripts/run.sh) or build-test/ (that of scripts/test.sh), both
    looked for in <build folder>; or a file of the tree that can be run;
  - a command of scripts/setup.sh's packages, or of every Debian system
    (COMMANDS below).
A bare program of the build, not on PATH in a fresh clone, and an absolute
path, which no set-up promises, are reported. A transcript's commands are run
from the build (programs of the build only, in a temporary HOME, TMPDIR and
XDG_RUNTIME_DIR) and must exit 0 printing the output shown. With
--options-program, the README's table whose header starts with "Option" must
list, in its first column, exactly the option synopses of the program's
--help ("-b, --build <design-path>").

Reports as file:line; exits 1 if it reports one, 0 otherwise, 2 for a
misused command line or a page it cannot read.
"""
import glob
import os
import re
import shlex
import subprocess
import sys
import tempfile

# Commands that a page may name bare, with the package of scripts/setup.sh
# that installs each; None for those every Debian system has.
COMMANDS = {
    'bash': None, 'sh': None, 'env': None, 'taskset': None, 'nproc': None, 'ls': None,
    'cmake': 'cmake', 'ctest': 'cmake', 'ninja': 'ninja-build', 'git': 'git', 'make': 'make',
    'python3': 'python3', 'ccache': 'ccache',
}
INTERPRETERS = ('bash', 'sh', 'python3')
# Folders of the clone that the two scripts build into.
BUILD_PREFIXES = ('build/', 'build-test/')
ASSIGNMENT = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*=')
# A --help line that starts an option: its synopsis, then two blanks or the end.
HELP_OPTION = re.compile(r'^  (-\S.*?)(?: {2,}|$)')
RUN_LIMIT_SECONDS = 60


class PageError(Exception):
    """A page or scripts/setup.sh cannot be read."""


def read_lines(path):
    try:
        with open(path, encoding='utf-8') as page:
            return page.read().splitlines()
    except (OSError, UnicodeDecodeError) as error:
        raise PageError(f'cannot read {path}: {error}') from error


def pages(root):
    """README.md and the pages of docs/, as paths from the root."""
    found = ['README.md'] + sorted(os.path.relpath(path, root).replace(os.sep, '/')
                                   for path in glob.glob(os.path.join(root, 'docs', '*.md')))
    return [page for page in found if os.path.isfile(os.path.join(root, page))]


def indented_blocks(lines):
    """Each indented block as a list of (line number, text without the
    indent). A block starts after a blank line: an indented line right below
    a paragraph's is its lazy continuation, not code."""
    blocks, block, previous_blank, in_fence = [], None, True, False
    for number, line in enumerate(lines, 1):
        if line.lstrip().startswith('```'):
            in_fence = not in_fence
        if in_fence or line.lstrip().startswith('```'):
            block, previous_blank = None, False
            continue
        if line.startswith('    ') and (block is not None or previous_blank):
            if block is None:
                block = []
                blocks.append(block)
            block.append((number, line[4:]))
        elif line.strip():
            block = None
        previous_blank = not line.strip()
    # Blank lines inside a block belong to it; those at its end do not.
    for block in blocks:
        while block and not block[-1][1].strip():
            block.pop()
    return blocks


def commands_of(block):
    """(line number, command, shown output or None) for each command."""
    if not any(text.startswith('$ ') for _, text in block):
        return [(number, text, None) for number, text in block if text.strip()]
    commands = []
    for number, text in block:
        if text.startswith('$ '):
            commands.append([number, text[2:], []])
        elif commands:
            commands[-1][2].append(text)
        elif text.strip():
            raise PageError(f'line {number}: output before the first "$ " command')
    return [(number, command, output) for number, command, output in commands]


def program_words(words):
    """The words from the program on, past the ones that only wrap it."""
    index = 0
    while index < len(words):
        word = words[index]
        if word in ('time', 'env') or ASSIGNMENT.match(word):
            index += 1
        elif word == 'taskset':
            index += 1
            if index < len(words) and words[index] in ('-c', '--cpu-list'):
                index += 1
            index += 1
        else:
            break
    return words[index:]


def setup_packages(root):
    """The packages of scripts/setup.sh's `packages=( ... )` list."""
    lines = read_lines(os.path.join(root, 'scripts', 'setup.sh'))
    text = '\n'.join(lines)
    match = re.search(r'^packages=\((.*?)^\)', text, re.MULTILINE | re.DOTALL)
    if not match:
        raise PageError('scripts/setup.sh has no packages=( ... ) list')
    return {word for line in match.group(1).splitlines() for word in line.split('#')[0].split()}


def build_path(build, word):
    """The build's file that a path from the clone names, or None."""
    for prefix in BUILD_PREFIXES:
        if word.startswith(prefix):
            return os.path.join(build, word[len(prefix):])
    return None


def program_fault(root, build, packages, words):
    """Why the program of a command does not run in a fresh clone, or None."""
    program = words[0]
    if program in INTERPRETERS and len(words) > 1 and not words[1].startswith('-'):
        script = words[1]
        if not os.path.isfile(build_path(build, script) or os.path.join(root, script)):
            return f'runs {script} with {program}, but it is no file of the tree'
        return None
    if program.startswith('/'):
        return f'names {program} by an absolute path, which no set-up promises: ' \
               'use a program of the tree or build, or a command of scripts/setup.sh'
    if '/' in program:
        path = build_path(build, program) or os.path.join(root, program)
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            return f'names {program}, which is no program of the tree or the build'
        return None
    if program not in COMMANDS:
        return f'names {program}, which is no command of scripts/setup.sh\'s packages ' \
               '(a program of the build is named by its path, build/... or build-test/...)'
    package = COMMANDS[program]
    if package is not None and package not in packages:
        return f'names {program}, whose package {package} scripts/setup.sh does not install'
    return None


def run_aside(arguments):
    """Runs a program of the build with a home, temporary and runtime folder
    of its own, so that its log and settings stay out of the user's."""
    with tempfile.TemporaryDirectory(prefix='readmecommands-') as home:
        environment = dict(os.environ, HOME=home, TMPDIR=home, XDG_RUNTIME_DIR=home)
        return subprocess.run(arguments, cwd=home, env=environment, capture_output=True,
                              timeout=RUN_LIMIT_SECONDS, check=False)


def transcript_faults(build, words, shown):
    """Runs a command that a page shows with its output and compares."""
    path = build_path(build, words[0])
    if path is None:
        return ['shows the output of a command that is no program of the build, which this check does not run']
    try:
        result = run_aside([path] + words[1:])
    except (OSError, subprocess.TimeoutExpired) as error:
        return [f'could not run it: {error}']
    faults = []
    if result.returncode != 0:
        faults.append(f'exits with {result.returncode}, not 0')
    printed = result.stdout.decode('utf-8', errors='replace').rstrip('\n').split('\n')
    if printed != shown:
        faults.append(f'prints {printed!r}, the page shows {shown!r}')
    return faults


def command_faults(root, build, page):
    packages = setup_packages(root)
    lines = read_lines(os.path.join(root, page))
    for block in indented_blocks(lines):
        try:
            commands = commands_of(block)
        except PageError as error:
            yield f'{page}:{error}'
            continue
        for number, command, shown in commands:
            try:
                words = program_words(shlex.split(command, comments=True))
            except ValueError as error:
                yield f'{page}:{number}: cannot read the command "{command}": {error}'
                continue
            if not words and not command.lstrip().startswith('#'):
                yield f'{page}:{number}: "{command}" names no program'
                continue
            if not words:
                continue
            fault = program_fault(root, build, packages, words)
            if fault:
                yield f'{page}:{number}: "{command}" {fault}'
            elif shown is not None:
                for problem in transcript_faults(build, words, shown):
                    yield f'{page}:{number}: "{command}" {problem}'


def options_table(lines):
    """(line number, synopsis) of each row of the first table whose header
    starts with "Option"; None without one."""
    for index, line in enumerate(lines):
        if re.match(r'^\|\s*Option\s*\|', line):
            rows = []
            for number, row in enumerate(lines[index + 2:], index + 3):
                if not row.startswith('|'):
                    break
                rows.append((number, row.split('|')[1].strip().strip('`').strip()))
            return rows
    return None


def help_synopses(program):
    try:
        result = run_aside([program, '--help'])
    except (OSError, subprocess.TimeoutExpired) as error:
        raise PageError(f'cannot run {program} --help: {error}') from error
    if result.returncode != 0:
        raise PageError(f'{program} --help exits with {result.returncode}')
    return [match.group(1) for match in map(HELP_OPTION.match, result.stdout.decode('utf-8').splitlines())
            if match]


def option_faults(root, program):
    lines = read_lines(os.path.join(root, 'README.md'))
    rows = options_table(lines)
    name = os.path.basename(program)
    if rows is None:
        yield f'README.md: no table of options ("| Option | ...") for {name}'
        return
    listed = {synopsis for _, synopsis in rows}
    helped = help_synopses(program)
    for synopsis in helped:
        if synopsis not in listed:
            yield f'README.md: {name} --help lists "{synopsis}", which the table of options does not'
    for number, synopsis in rows:
        if synopsis not in helped:
            yield f'README.md:{number}: the table of options lists "{synopsis}", which {name} --help does not'


def main(argv):
    arguments = argv[1:]
    program = None
    if len(arguments) == 4 and arguments[2] == '--options-program':
        program = arguments[3]
        arguments = arguments[:2]
    if len(arguments) != 2:
        usage = next(line.strip() for line in __doc__.splitlines() if line.strip().startswith('python3 '))
        print(usage, file=sys.stderr)
        return 2
    # The commands run in a folder of their own.
    root, build = map(os.path.abspath, arguments)
    program = program and os.path.abspath(program)
    try:
        found = [fault for page in pages(root) for fault in command_faults(root, build, page)]
        if program:
            found += list(option_faults(root, program))
    except PageError as error:
        print(f'readmecommands: {error}', file=sys.stderr)
        return 2
    for line in found:
        print(line)
    if found:
        print(f'{len(found)} command(s) of the pages that would not run as written or that the program contradicts')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
