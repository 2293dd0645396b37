#!/usr/bin/env python3
"""Fails on a run of a tool that the registry of tool runs does not list.

Every production use of the tool runner is an entry of the registry
tests/support/toolruns/toolruns.cpp, with the bound of its output and of its
time; the cost law of tool runs (tests/toolruns/) measures each. A file that
runs a tool and is in no entry has never been measured, and its output may
grow the program without end.

    python3 toolruns.py <source root> <registry source> <folder>...

Scans the C++ sources under each folder with comments and string literals
blanked, and reports, as file:line and kind, each run it finds:
  - a runner made: `new Runner`, `new ProgramRunner`, make_unique or
    make_shared of either, or an object of either declared
    (`Runner runner;`, `ProgramRunner runner(program, arguments);`); not a
    pointer, a reference or a forward declaration;
  - a program's runner asked for: a call of createRunner or
    createRunnerWithMacros on an object (`program->createRunner(`), not
    the factory's own definition or its calls inside the class;
  - a process interface used at all, past the runner, reported as a
    "process run": whatever a file does with one, it may start a program
    and hold its output, so the class is closed by its names, not by the
    forms of its use. These are every mention of QProcess, the runner's
    LvxRunnerProcess and QDesktopServices (whose openUrl hands a file to
    the desktop's opener); of the namespace boost::process; an include of
    their headers (<QProcess>, <QDesktopServices>, <boost/process...>) or of
    <spawn.h> or <wordexp.h>; and the C library's std::system, popen, fork,
    vfork, the exec and spawn families, posix_spawn and wordexp (which runs
    a shell for `$(...)`: listed even with WRDE_NOCMD) called, taken as a
    pointer or named qualified (`auto run = std::system;`), not declared,
    and the numbers of the system calls that start a process (SYS_execve).
A runner or process object made is also one initialised from a temporary
(`auto runner = Runner(this);`), one of several declared together and an
array; a type may be named from the global scope (`new ::QProcess`).
A name given to one of these types by an alias (`using MakeRun = Runner;`),
a class derived from one in any place of its base list (`class Console :
public QObject, public QProcess`), and for a process interface also a
typedef, a macro or a template whose text or parameters name one
(`template <typename P = QProcess> bool runWith(`), and a namespace alias
of boost::process (`namespace bp = boost::process;`), anywhere in the
scanned sources, is one of them too, in every file.
The kind is that of the file: "streamed" when it sets the output mode to
streamed (`setOutputMode(true`), "detached" when it starts detached
(`run(false)`, `Detached`), "collecting" otherwise.

A file is covered when the registry names it, or the file of the same name
beside it (a header and its source), as a string literal holding its path
from the source root ("queryapi/app/appenvironment.cpp").

Names file:line and kind of each run in a file not covered; exits 1 if
there is one, 0 otherwise, and 2 for a misused command line, a missing
folder, a registry that cannot be read, names no source, names a source
that does not exist, or names one that runs nothing (any more).
"""
import os
import re
import sys

from argchains import mask
from sourcefiles import CheckError, companions, cpp_sources, line_of


RUNNERS = ('Runner', 'ProgramRunner')
PROCESSES = ('QProcess', 'LvxRunnerProcess', 'QDesktopServices')
QUALIFIED = r'(?:::\s*)?(?:\w+\s*::\s*)*'
# The C library's ways to start a program, as free functions (a member such
# as `dialog.exec()` or `Design::system()` is none of them): called, their
# address taken, or named qualified at all, since a function converts to a
# pointer unasked (`auto run = std::system;`, `(::system)(`,
# `std::invoke(std::system, `); and the system calls' numbers, which
# syscall() takes.
LIBRARY_NAMES = (r'(?:system|popen|v?fork|exec(?:l|lp|le|v|vp|vpe|ve|veat)|fexecve|posix_spawnp?'
                 r'|_?spawn(?:l|le|lp|lpe|v|ve|vp|vpe)|wordexp)')
LIBRARY_STARTS = re.compile(r'(?<![\w.>:~])' + LIBRARY_NAMES + r'\s*\('
                            r'|(?<![\w.>:~])(?:::|std\s*::)\s*' + LIBRARY_NAMES + r'\b(?!\s*::)'
                            r'|&\s*' + LIBRARY_NAMES + r'\b(?!\s*\()'
                            r'|(?<![\w.>:~])(?:SYS|__NR)_(?:v?fork|clone3?|execveat|execve)\b')
# The headers of the process interfaces, as an include names them.
PROCESS_HEADER = re.compile(r'^[ \t]*#[ \t]*include[ \t]*[<"](?:(?:QtCore|QtGui)/)?'
                            r'(?:QProcess|qprocess\.h|QDesktopServices|qdesktopservices\.h|boost/process\b[^>"]*'
                            r'|spawn\.h|wordexp\.h)[>"]', re.M)
INCLUDE_DIRECTIVE = re.compile(r'^[ \t]*#[ \t]*include\b[^\n]*', re.M)
BOOST_PROCESS = r'boost\s*::\s*process'
ASKED = re.compile(r'(?:\.|->)\s*createRunner(?:WithMacros)?\s*\(')
# `using Alias = ...Name...;` and `typedef ...Name... Alias;`: the names the
# aliased type mentions (a template's arguments included).
USING_ALIAS = re.compile(r'\busing\s+(\w+)\s*=\s*([^;]*);')
TYPEDEF = re.compile(r'\btypedef\s+([^;]*?)\b(\w+)\s*;')
# `#define NAME text`: the names the text mentions.
MACRO = re.compile(r'^[ \t]*#[ \t]*define[ \t]+(\w+)(?:\([^)\n]*\))?((?:[^\n\\]|\\.)*)', re.M | re.S)
# `class Derived [final] : base, base ... {`.
DERIVED = re.compile(r'\b(?:class|struct)\s+(\w+)(?:\s+final)?\s*:(?!:)([^;{]*)\{')
NAMESPACE_ALIAS = re.compile(r'\bnamespace\s+(\w+)\s*=\s*([^;]*);')
# `template <... = Name> class Holder` or `... function(`: the parameters,
# then the name of the template.
TEMPLATE = re.compile(r'\btemplate\s*<((?:[^<>]|<[^<>]*>)*)>\s*(?:(?:class|struct)\s+(\w+)|([^;{(]*?)\b(\w+)\s*\()')
IDENTIFIER = re.compile(r'\b[A-Za-z_]\w*\b')


def made_pattern(names):
    """An object of one of the types `names` made: new, make_unique or
    make_shared, a std::optional of one, or an object declared."""
    name = QUALIFIED + '(?:' + '|'.join(sorted(map(re.escape, names))) + ')'
    return re.compile(r'\bnew\s+(?:\([^()]*\)\s*)?' + name + r'\b'
                      r'|\b(?:make_(?:unique|shared)|optional)\s*<\s*' + name + r'\s*>'
                      r'|(?<![\w:])(?<!class\s)(?<!struct\s)' + name + r'(?:\s+const)?\s+\w+\s*[({;,[]'
                      # A temporary that initialises an object or is returned;
                      # not a constructor's declaration or a base initialised.
                      r'|(?:=|\breturn\b)\s*' + name + r'\s*[({]')


def mentioned_pattern(names, namespaces):
    """Any mention of one of the types `names`, of boost::process, or of a
    name in one of the `namespaces` (its aliases)."""
    types = '|'.join(sorted(map(re.escape, names)))
    pattern = r'(?<![\w])(?:' + types + r')\b|(?<![\w:])' + BOOST_PROCESS + r'\b'
    if namespaces:
        pattern += r'|(?<![\w:])(?:' + '|'.join(sorted(map(re.escape, namespaces))) + r')\s*::'
    return re.compile(pattern)


def base_names(bases):
    """The last name of each class in a base list (`public QObject, private
    ::QProcess` gives QObject and QProcess), template arguments aside."""
    depth, plain = 0, []
    for character in bases:
        depth += character == '<'
        if depth == 0:
            plain.append(character)
        depth -= character == '>' and depth > 0
    names = []
    for base in ''.join(plain).split(','):
        words = IDENTIFIER.findall(base)
        if words:
            names.append(words[-1])
    return names


def names_for(codes, names):
    """`names` and every alias of, macro naming or class derived from one of
    them in the codes, to the end of the chain."""
    found = set(names)
    while True:
        more = set()
        for code in codes:
            for match in USING_ALIAS.finditer(code):
                if found & set(IDENTIFIER.findall(match.group(2))):
                    more.add(match.group(1))
            for match in TYPEDEF.finditer(code):
                if found & set(IDENTIFIER.findall(match.group(1))):
                    more.add(match.group(2))
            for match in MACRO.finditer(code):
                if found & set(IDENTIFIER.findall(match.group(2))):
                    more.add(match.group(1))
            for match in DERIVED.finditer(code):
                if found & set(base_names(match.group(2))):
                    more.add(match.group(1))
            for match in TEMPLATE.finditer(code):
                if found & set(IDENTIFIER.findall(match.group(1))):
                    more.add(match.group(2) or match.group(4))
        more -= found
        if not more:
            return found
        found |= more


def runner_names_for(codes, names):
    """`names` and every alias of or class derived from one of them, the
    aliased or derived name itself being one (not a template argument)."""
    found = set(names)
    while True:
        more = set()
        for code in codes:
            for match in USING_ALIAS.finditer(code):
                words = IDENTIFIER.findall(match.group(2))
                if words and words[-1] in found and not re.search(r'[<>]', match.group(2)):
                    more.add(match.group(1))
            for match in DERIVED.finditer(code):
                if found & set(base_names(match.group(2))):
                    more.add(match.group(1))
        more -= found
        if not more:
            return found
        found |= more


def boost_process_aliases(codes):
    """The namespace aliases of boost::process, and of those, in the codes."""
    found = set()
    while True:
        more = {match.group(1) for code in codes for match in NAMESPACE_ALIAS.finditer(code)
                if re.fullmatch(r'\s*(?:::\s*)?(?:' + '|'.join([BOOST_PROCESS] + sorted(found)) + r')\s*',
                                match.group(2))} - found
        if not more:
            return found
        found |= more
STREAMED = re.compile(r'\bsetOutputMode\s*\(\s*true\b')
DETACHED = re.compile(r'\brun\s*\(\s*false\s*\)|\bDetached\b')
INCLUDE_LINE = re.compile(r'^[ \t]*#[ \t]*include\b[^\n]*', re.M)
REGISTERED_PATH = re.compile(r'"((?:[\w.+-]+/)+[\w.+-]+\.(?:cpp|cc|cxx|h|hh|hpp))"')


# What ends a declaration's type before its name (`QString system() const;`,
# `FILE *popen(`, `std::optional<int> fork()`), not a keyword before a call.
DECLARED_TYPE_END = re.compile(r'(?:\b(\w+)\s*[*&]?|[^->]>)\s*$')
CALL_KEYWORDS = {'return', 'co_return', 'else', 'do', 'case', 'throw'}


def library_starts(code):
    """The positions of the C library's starts that the code calls, not
    those it declares."""
    for match in LIBRARY_STARTS.finditer(code):
        declared = DECLARED_TYPE_END.search(code, max(0, match.start() - 200), match.start())
        if declared and declared.end() == match.start() and declared.group(1) not in CALL_KEYWORDS:
            continue
        yield match.start()


def runs(text, code, patterns):
    """The positions of every run the code makes, each with whether it is a
    process interface used directly. `text` is the file as written, `code`
    the same with comments and literals blanked."""
    made_runner, mentioned_process = patterns
    found = {m.start(): False for pattern in (made_runner, ASKED) for m in pattern.finditer(code)}
    found.update({m.start(): True for m in mentioned_process.finditer(code)})
    found.update({position: True for position in library_starts(code)})
    # An include's name is a literal: read from the text as written.
    for directive in INCLUDE_DIRECTIVE.finditer(code):
        if PROCESS_HEADER.match(text, directive.start()):
            found[directive.start()] = True
    return sorted(found.items())


def kind_of(code, direct):
    if direct:
        return 'process'
    if STREAMED.search(code):
        return 'streamed'
    if DETACHED.search(code):
        return 'detached'
    return 'collecting'


def scan(root, folders):
    """{path: (kind, [line])} of every file under the folders that runs a tool."""
    texts, codes = {}, {}
    for path in cpp_sources(root, folders):
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
            texts[path] = source.read()
        codes[path] = mask(texts[path])
    if not codes:
        raise CheckError('no C++ source found')
    runners = runner_names_for(codes.values(), RUNNERS)
    processes = names_for(codes.values(), PROCESSES) - runners
    patterns = (made_pattern(runners), mentioned_pattern(processes, boost_process_aliases(codes.values())))
    found = {}
    for path, code in codes.items():
        positions = runs(texts[path], code, patterns)
        if positions:
            found[path] = sorted({(line_of(code, p), kind_of(code, direct)) for p, direct in positions})
    return found


def read_registry(root, path):
    """{source: line} of the paths the registry names, and its faults."""
    try:
        with open(path, encoding='utf-8') as registry:
            text = registry.read()
    except (OSError, UnicodeError) as error:
        raise CheckError(f'cannot read {path}: {getattr(error, "strerror", None) or error}') from error
    named, faults = {}, []
    # What the registry includes is no entry of it.
    text = INCLUDE_LINE.sub(lambda m: ' ' * len(m.group()), text)
    for match in REGISTERED_PATH.finditer(text):
        source = match.group(1)
        line = text.count('\n', 0, match.start()) + 1
        if not os.path.isfile(os.path.join(root, source)):
            faults.append(f'{path}:{line}: names {source}, which does not exist')
        named.setdefault(source, line)
    if not named and not faults:
        raise CheckError(f'{path} names no source')
    return named, faults


def check(root, registry_path, folders):
    """The runs in files not covered, and the registry's faults."""
    named, faults = read_registry(root, registry_path)
    found = scan(root, folders)
    for source, line in sorted(named.items(), key=lambda entry: entry[1]):
        if os.path.isfile(os.path.join(root, source)) and not any(other in found for other in companions(source)):
            faults.append(f'{registry_path}:{line}: {source} runs no tool (any more); remove it')
    covered = set()
    for source in named:
        covered.update(companions(source))
    refused = [f'{path}:{line}: {kind} run' for path, lines in sorted(found.items()) if path not in covered
               for line, kind in lines]
    return refused, faults


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    try:
        refused, faults = check(root, argv[2], argv[3:])
    except CheckError as error:
        print(f'toolruns: {error}', file=sys.stderr)
        return 2
    for run in refused:
        print(run)
    if refused:
        print(f'{len(refused)} tool run(s) that the registry does not list: add an entry to {argv[2]} with its '
              f'sources, its output and its time limit, so that the cost law of tool runs measures it (a process '
              f'run: with what bounds the output it keeps, and a test that holds it to that)')
    for fault in faults:
        print(f'toolruns: {fault}')
    if faults:
        return 2
    return 1 if refused else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
