#!/usr/bin/env python3
"""Fails on a command of the README or docs/ that would not run as written
in a fresh clone, or whose shown output or options the program contradicts.

    python3 readmecommands.py <source root> <build folder> [--options-program <program>]

Reads README.md and docs/*.md under the source root. Every code block holds
commands, one a line: an indented one (four spaces or a tab) and a fenced one
(``` or ~~~) that names no language or a shell's; a fenced block of another
language (```xml) is no commands. A block with lines starting with "$ " is a
transcript instead: each "$ " line is a command and the lines up to the next
one are its standard output. A line may chain commands (&&, ||, ;, |, &);
each is checked. Each command, past the words that only wrap it (bash's
`time`, `env`, `taskset` and its core list, VAR=value), must name
  - a script of the tree run by bash, sh or python3, past the interpreter's
    options (`bash scripts/run.sh`, `bash -x scripts/run.sh`); bash's or
    sh's -c string is checked as a line of its own;
  - a program of the build by its path from the clone, under build/ (the
    build of scripts/run.sh, so one of its --target list) or build-test/
    (that of scripts/test.sh), both looked for in <build folder>; or a file
    of the tree that can be run;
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
import collections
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
# The shell's options that take the next word as their value.
SHELL_OPTIONS_WITH_VALUE = ('-o', '+o', '-O', '+O', '--rcfile', '--init-file')
# Words that end one command of a line and start the next.
CONTROL_OPERATORS = ('&&', '||', ';', '|', '&', '|&', ';;')
# Fenced blocks that hold commands: no language named, or a shell's.
SHELL_LANGUAGES = ('', 'sh', 'bash', 'shell', 'console', 'shell-session')
FENCE = re.compile(r'^ {0,3}(`{3,}|~{3,})\s*([^`\s]*)')
# Folders of the clone that the two scripts build into.
BUILD_PREFIXES = ('build/', 'build-test/')
ASSIGNMENT = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*=')
# A --help line that starts an option: its synopsis, then two blanks or the end.
HELP_OPTION = re.compile(r'^  (-\S.*?)(?: {2,}|$)')
RUN_LIMIT_SECONDS = 60
# What a fresh clone's set-up gives: the packages scripts/setup.sh installs
# and the targets scripts/run.sh builds into build/.
SetUp = collections.namedtuple('SetUp', 'packages run_targets')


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


def code_indent(line):
    """The text of a line indented as code (four columns, a tab reaching
    them), or None."""
    columns = 0
    for index, character in enumerate(line):
        if character == '\t':
            columns += 4 - columns % 4
        elif character == ' ':
            columns += 1
        else:
            return None
        if columns >= 4:
            return line[index + 1:]
    return None


def code_blocks(lines):
    """Each code block that holds commands as a list of (line number, text
    without the indent). An indented block starts after a blank line: an
    indented line right below a paragraph's is its lazy continuation, not
    code. A fenced block counts unless its language is no shell's."""
    blocks, block, previous_blank, fence = [], None, True, None
    for number, line in enumerate(lines, 1):
        opening = FENCE.match(line)
        if fence is not None:
            if opening and opening.group(1)[0] == fence[0] and len(opening.group(1)) >= len(fence) \
                    and not opening.group(2):
                fence, block, previous_blank = None, None, False
            elif block is not None:
                block.append((number, line))
            continue
        if opening:
            fence = opening.group(1)
            block = [] if opening.group(2).lower() in SHELL_LANGUAGES else None
            if block is not None:
                blocks.append(block)
            continue
        text = code_indent(line)
        if text is not None and (block is not None or previous_blank):
            if block is None:
                block = []
                blocks.append(block)
            block.append((number, text))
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


def split_line(command):
    """The words of each command that a line chains, in order."""
    lexer = shlex.shlex(command, posix=True, punctuation_chars=True)
    lexer.whitespace_split = True
    commands = [[]]
    for word in lexer:
        if word in CONTROL_OPERATORS:
            commands.append([])
        else:
            commands[-1].append(word)
    return [words for words in commands if words]


def interpreter_run(words):
    """What an interpreter's command runs, past its options: ('script',
    path), ('line', the -c string of bash or sh), or None (python3's -m or
    -c, or no script at all)."""
    rest = list(words[1:])
    while rest and rest[0][:1] in ('-', '+') and rest[0] not in ('-', '--'):
        option = rest.pop(0)
        if option == '-c':
            return ('line', rest[0]) if words[0] != 'python3' and rest else None
        if option == '-m':
            return None
        if words[0] != 'python3' and option in SHELL_OPTIONS_WITH_VALUE and rest:
            rest.pop(0)
    if rest and rest[0] == '--':
        rest.pop(0)
    return ('script', rest[0]) if rest else None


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


def run_targets(root):
    """The targets that scripts/run.sh builds (its `--target` list)."""
    text = '\n'.join(read_lines(os.path.join(root, 'scripts', 'run.sh')))
    match = re.search(r'--target\s+([^\n\\]+)', text)
    if not match:
        raise PageError('scripts/run.sh has no --target list')
    return set(match.group(1).split())


def build_path(build, word):
    """The build's file that a path from the clone names, or None."""
    for prefix in BUILD_PREFIXES:
        if word.startswith(prefix):
            return os.path.join(build, word[len(prefix):])
    return None


def program_fault(root, build, setup, words):
    """Why the program of a command does not run in a fresh clone, or None."""
    program = words[0]
    runs = interpreter_run(words) if program in INTERPRETERS else None
    if runs and runs[0] == 'line':
        inner = next(iter(line_faults(root, build, setup, runs[1])), None)
        return inner and f'runs with {program} -c: {inner}'
    if runs:
        script = runs[1]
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
        # build/ holds only what scripts/run.sh builds; <build folder> may be the test build.
        if program.startswith('build/') and os.path.basename(program) not in setup.run_targets:
            return f'names {program}, which scripts/run.sh does not build (only ' \
                   f'{", ".join(sorted(setup.run_targets))}; the test build is build-test/)'
        return None
    if program not in COMMANDS:
        return f'names {program}, which is no command of scripts/setup.sh\'s packages ' \
               '(a program of the build is named by its path, build/... or build-test/...)'
    package = COMMANDS[program]
    if package is not None and package not in setup.packages:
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


def line_faults(root, build, setup, command):
    """Why a line of commands would not run, each its own reason."""
    try:
        chained = split_line(command)
    except ValueError as error:
        yield f'cannot read the command "{command}": {error}'
        return
    for words in chained:
        words = program_words(words)
        if not words:
            yield f'"{command}" names no program'
            continue
        fault = program_fault(root, build, setup, words)
        if fault:
            yield f'"{command}" {fault}'


def command_faults(root, build, page):
    setup = SetUp(setup_packages(root), run_targets(root))
    lines = read_lines(os.path.join(root, page))
    for block in code_blocks(lines):
        try:
            commands = commands_of(block)
        except PageError as error:
            yield f'{page}:{error}'
            continue
        for number, command, shown in commands:
            faults = list(line_faults(root, build, setup, command))
            for fault in faults:
                yield f'{page}:{number}: {fault}'
            if faults or shown is None:
                continue
            chained = split_line(command)
            if len(chained) != 1:
                yield f'{page}:{number}: "{command}" shows the output of several commands, which this check does not run'
                continue
            for problem in transcript_faults(build, program_words(chained[0]), shown):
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
