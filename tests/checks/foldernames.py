#!/usr/bin/env python3
"""Builds and runs as the test build does, from folders whose names hold a
blank, accents, '$', a quote, a '*' and a leading '-', and refuses the
folders whose names CMake cannot take.

    python3 foldernames.py <cmake> <ccache or ""> <C++ compiler> <source root> [--tree]

<source root> is this tree: the check runs its cmake/ccache-launch.sh and
takes the tests' environment from its scripts/test-environment.cmake, each
for two made-up clones (a source folder with its build folder inside) that
hold the same files:
- a precompiled header, made through the compiler cache wrapper with a
  depfile, is made in both, and the checksum the wrapper writes beside it is
  the same in both (the folders are left out, and a header from a folder
  that sorts between the two clones does not reorder the inputs) and changes
  with an input whose name has to be unescaped from the depfile;
- a program built with AddressSanitizer that leaks, started with the tests'
  environment for each source folder, finds the leak suppressed by the
  folder's tests/lsan.supp (and reported without it);
- a configure from a source or build folder whose name holds a character
  CMake cannot take in a path (';', '[', ']', '#', '"', '?', a line end or
  bytes that are not UTF-8), or from a build folder with a '$' that starts
  no name ("$(", "$$", a '$' at the end), stops at once and says why, and
  so do the README's scripts
  for a '\', which CMake reads as a folder separator, before they set
  anything up.
With --tree, apart as it takes most of the time: this tree configures in the
first clone's folder, beside a neighbour that its '*' matches, and builds a
target there with a generated source.
Exits 0 when all hold; otherwise names each that does not and exits 1.
"""
import os
import shutil
import subprocess
import sys
import tempfile

# Both clones hold every awkward character the build takes; only the first
# holds a quote, so that both ways of quoting a sanitizer option's path are
# taken. The glob character matches the neighbour's name.
CLONE_FOLDERS = ["-clone dé ü/-src *1 $a 'q'", '-clone ü é/-src *1 $a q']
NEIGHBOUR_FOLDER = "-clone dé ü/-src Z1 $a 'q'"
# In the first clone: the tree (a link to it, so that nothing is copied) and
# its build folder, and a target of a custom command's output.
TREE_FOLDER = 'tree'
TREE_BUILD_FOLDER = 'tree-build é'
TREE_TARGET = 'lvx_devicedb_schemas_objects'
BUILD_FOLDER = '-build é ü'
# Named so that the depfile escapes it: "\ ", "\#" and "$$".
ODD_HEADER = 'inc dir/-odd #1 $b.h'
GENERATED_HEADER = 'gen/-made here.h'
# Outside both clones and named to sort between them, as /usr lies between
# a clone under /home and one under /work.
ELSEWHERE_FOLDER = '-clone m elsewhere'
ELSEWHERE_HEADER = 'elsewhere.h'
PCH = 'pch/header.hxx.pch'
PCH_DEPFILE = 'pch/header.hxx.pch.d'

# Each holds a character that CMake's lists take apart ('[' alone swallows the
# elements after it), that its custom commands or its own compiler checks
# refuse, or that the build's shell commands leave unquoted: the configure
# must refuse it.
REFUSED_CHARACTERS = [';', '[', ']', '#', '"', '?']
# Each ends a line of Ninja's build file, or is lost where Qt's tools read a
# path: (the name's bytes, what the refusal says).
REFUSED_BYTES = [(b'\n', 'a line end'), (b'\r', 'a line end'), (b'\xff', 'bytes that are not UTF-8'),
                 (b'\xc3', 'bytes that are not UTF-8')]
# CMake writes the build folder unescaped where Ninja reads a '$' as an
# escape: refused in the build folder only.
REFUSED_BUILD_DOLLARS = ['$(', '$$', '${', '$/']
# CMake reads it as a folder separator and never reaches CMakeLists.txt: the
# README's scripts refuse it.
SCRIPT_REFUSED_CHARACTER = '\\'
SCRIPTS = ['run.sh', 'test.sh']
# CMake wraps its messages: compared with the blanks folded.
REFUSAL = 'which CMake cannot take in a path'

LEAKING_PROGRAM = r'''
#include <cstdio>
#include <cstdlib>
__attribute__((noinline)) void *lvx_deliberate_leak() { return std::malloc(77); }
void *volatile sink;
int main() { sink = lvx_deliberate_leak(); sink = nullptr; std::puts("ran"); return 0; }
'''


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as file:
        file.write(text)


def make_clone(source):
    build = os.path.join(source, BUILD_FOLDER)
    write(os.path.join(source, 'pch', 'header.hxx'),
          '#include <cstddef>\n#include "%s"\n#include "%s"\n#include "%s"\n'
          % (ODD_HEADER, os.path.basename(GENERATED_HEADER), ELSEWHERE_HEADER))
    write(os.path.join(source, 'pch', ODD_HEADER), 'inline int odd_value() { return 1; }\n')
    # Generated files name the folders they were made in.
    write(os.path.join(build, GENERATED_HEADER),
          '// made from %s in %s\n' % (source, build))
    write(os.path.join(source, 'tests', 'lsan.supp'), 'leak:lvx_deliberate_leak\n')
    os.makedirs(os.path.join(build, 'pch'), exist_ok=True)
    return build


def compile_pch(wrapper, ccache, compiler, source, build, environment):
    """The wrapper's command as CMake's precompiled-header rule runs it."""
    elsewhere = os.path.join(os.path.dirname(os.path.dirname(source)), ELSEWHERE_FOLDER)
    command = ['bash', wrapper, ccache, source, build, compiler,
               '-I', os.path.join(build, os.path.dirname(GENERATED_HEADER)), '-I', elsewhere,
               '-std=c++17', '-x', 'c++-header', '-MD', '-MT', PCH, '-MF', PCH_DEPFILE,
               '-o', PCH, '-c', os.path.join(source, 'pch', 'header.hxx')]
    return subprocess.run(command, cwd=build, env=environment, capture_output=True, text=True, check=False)


def read_sum(build):
    try:
        with open(os.path.join(build, PCH + '.sum'), encoding='ascii') as file:
            return file.read().strip()
    except OSError:
        return None


def check_wrapper(tree, ccache, compiler, clones, scratch, failures):
    wrapper = os.path.join(tree, 'cmake', 'ccache-launch.sh')
    environment = dict(os.environ, CCACHE_DIR=os.path.join(scratch, 'ccache'))
    sums = []
    for source, build in clones:
        result = compile_pch(wrapper, ccache, compiler, source, build, environment)
        if result.returncode != 0:
            failures.append('the precompiled header in %s: exit code %d\n%s'
                            % (build, result.returncode, result.stderr))
            return
        sums.append(read_sum(build))
        if sums[-1] is None or len(sums[-1]) != 64:
            failures.append('no checksum beside the precompiled header in %s\n%s' % (build, result.stderr))
            return
    if sums[0] != sums[1]:
        failures.append('the checksums differ between the two clones: %s and %s' % tuple(sums))
    source, build = clones[1]
    write(os.path.join(source, 'pch', ODD_HEADER), 'inline int odd_value() { return 2; }\n')
    result = compile_pch(wrapper, ccache, compiler, source, build, environment)
    if result.returncode != 0 or read_sum(build) in (None, sums[1]):
        failures.append('the checksum does not follow a change of "%s" (exit code %d)\n%s'
                        % (ODD_HEADER, result.returncode, result.stderr))


def tests_environment(cmake, tree, source):
    result = subprocess.run([cmake, '-DLVX_SOURCE_DIR=' + source, '-P',
                             os.path.join(tree, 'scripts', 'test-environment.cmake')],
                            capture_output=True, text=True, check=False)
    if result.returncode != 0:
        return None, result.stderr
    return dict(line.partition('=')[::2] for line in result.stdout.splitlines() if line), ''


def check_sanitizer_environment(cmake, compiler, tree, clones, scratch, failures):
    program = os.path.join(scratch, 'leaks')
    with open(program + '.cpp', 'w', encoding='utf-8') as file:
        file.write(LEAKING_PROGRAM)
    built = subprocess.run([compiler, '-fsanitize=address', '-fno-omit-frame-pointer', '-g1',
                            program + '.cpp', '-o', program], capture_output=True, text=True, check=False)
    if built.returncode != 0:
        failures.append('cannot build the leaking program:\n' + built.stderr)
        return
    plain = {name: value for name, value in os.environ.items()
             if name not in ('ASAN_OPTIONS', 'LSAN_OPTIONS')}
    unsuppressed = subprocess.run([program], env=plain, capture_output=True, text=True, check=False)
    if unsuppressed.returncode == 0 or 'lvx_deliberate_leak' not in unsuppressed.stderr:
        failures.append('the leaking program reports no leak without suppressions, so this proves nothing\n'
                        + unsuppressed.stderr)
        return
    for source, _ in clones:
        environment, error = tests_environment(cmake, tree, source)
        if environment is None:
            failures.append('no tests environment for %s:\n%s' % (source, error))
            continue
        result = subprocess.run([program], env=dict(plain, **environment),
                                capture_output=True, text=True, check=False)
        if result.returncode != 0 or result.stdout.strip() != 'ran':
            failures.append('with LSAN_OPTIONS=%s the program exits with %d:\n%s'
                            % (environment.get('LSAN_OPTIONS'), result.returncode, result.stderr))


def check_tree_build(cmake, compiler, tree, source, scratch, failures):
    """The tree configured in a clone's folder, a target built there."""
    neighbour_area = os.path.join(scratch, NEIGHBOUR_FOLDER, TREE_FOLDER, 'gui', 'neighbour')
    write(os.path.join(neighbour_area, 'CMakeLists.txt'),
          'message(FATAL_ERROR "read a folder of the neighbouring clone: ${CMAKE_CURRENT_SOURCE_DIR}")\n')
    linked = os.path.join(source, TREE_FOLDER)
    os.symlink(tree, linked)
    build = os.path.join(source, TREE_BUILD_FOLDER)
    environment = dict(os.environ, CCACHE_DIR=os.path.join(scratch, 'ccache'))
    configured = subprocess.run([cmake, '-S', linked, '-B', build, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Debug',
                                 '-DCMAKE_CXX_COMPILER=' + compiler, '-DLVX_BUILD_TESTS=OFF',
                                 '-DLVX_BUILD_BENCH=OFF', '-DLVX_CHECK_HEADERS=OFF'],
                                env=environment, capture_output=True, text=True, check=False)
    if configured.returncode != 0:
        failures.append('the tree does not configure in %s (exit code %d):\n%s'
                        % (build, configured.returncode, configured.stderr[-3000:]))
        return
    built = subprocess.run([cmake, '--build', build, '--target', TREE_TARGET], env=environment,
                           capture_output=True, text=True, check=False)
    if built.returncode != 0:
        failures.append('%s does not build in %s (exit code %d):\n%s'
                        % (TREE_TARGET, build, built.returncode, (built.stdout + built.stderr)[-3000:]))


def refused(result, character, said=None):
    message = ' '.join(result.stderr.split())
    said = said or "a '%s'" % character
    return result.returncode != 0 and REFUSAL in message and 'holds %s' % said in message


def configure_alone(cmake, tree, source, build):
    """The top CMakeLists.txt alone: the refusal comes before anything else.
    Paths are bytes, so that a name that is not UTF-8 stays as it is."""
    os.makedirs(source, exist_ok=True)
    shutil.copy(os.path.join(os.fsencode(tree), b'CMakeLists.txt'), source)
    result = subprocess.run([cmake, '-S', source, '-B', build, '-G', 'Ninja'], capture_output=True, check=False)
    result.stderr = result.stderr.decode('utf-8', 'replace')
    return result


def check_refused_folders(cmake, tree, scratch, failures):
    scratch = os.fsencode(scratch)
    cases = [(os.fsencode(character), "a '%s'" % character, True) for character in REFUSED_CHARACTERS]
    cases += [(name, said, True) for name, said in REFUSED_BYTES]
    cases += [(os.fsencode(dollar), "'%s'" % dollar, False) for dollar in REFUSED_BUILD_DOLLARS]
    for index, (name, said, source_refused) in enumerate(cases):
        # A '$' at the end of a folder's name meets the '/' after it.
        odd = os.path.join(scratch, b'-refused ' + name + (b'' if name.endswith(b'/') else b' x'))
        odd = odd.rstrip(b'/')
        plain = os.path.join(scratch, b'-refused plain %d' % index)
        folders = [(plain, os.path.join(odd, b'build'))]
        # A source folder that passes goes on to find the compilers: the
        # tree's check (--tree) builds from one with a '$'.
        if source_refused:
            folders.append((os.path.join(odd, b'src'), os.path.join(plain, b'build')))
        for source, build in folders:
            result = configure_alone(cmake, tree, source, build)
            if not refused(result, None, said):
                failures.append('a configure with the source folder %r and the build folder %r is not refused '
                                '(exit code %d):\n%s' % (source, build, result.returncode, result.stderr[-2000:]))


def check_refusing_scripts(tree, scratch, failures):
    """The README's scripts in a clone whose folder, or only the build
    folder, holds a '\\': refused before the set-up, which here says that it
    ran."""
    odd = os.path.join(scratch, '-refused %s x' % SCRIPT_REFUSED_CHARACTER)
    plain = os.path.join(scratch, '-refused plain script')
    for clone, build in ((odd, ''), (plain, os.path.join(odd, 'build'))):
        folder = os.path.join(clone, 'scripts')
        os.makedirs(folder, exist_ok=True)
        for script in SCRIPTS + ['folders.sh']:
            shutil.copy(os.path.join(tree, 'scripts', script), folder)
        write(os.path.join(folder, 'setup.sh'), 'echo "the set-up ran"\nexit 1\n')
        environment = dict(os.environ, LVX_BUILD_DIR=build, LVX_TEST_BUILD_DIR=build)
        if not build:
            del environment['LVX_BUILD_DIR'], environment['LVX_TEST_BUILD_DIR']
        for script in SCRIPTS:
            result = subprocess.run(['bash', os.path.join(folder, script)], env=environment,
                                    capture_output=True, text=True, check=False)
            if not refused(result, SCRIPT_REFUSED_CHARACTER) or 'the set-up ran' in result.stdout:
                failures.append('scripts/%s in %s, building in %s, is not refused before the set-up '
                                '(exit code %d):\n%s%s' % (script, clone, build or 'its default folder',
                                                            result.returncode, result.stdout, result.stderr))


def main(argv):
    whole_tree = argv[5:] == ['--tree']
    if len(argv) != 5 + whole_tree:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    cmake, ccache, compiler, tree = argv[1:5]
    # Without ccache the wrapper's own work is still checked.
    ccache = ccache or shutil.which('env')
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        clones = []
        for folder in CLONE_FOLDERS:
            source = os.path.join(scratch, folder)
            clones.append((source, make_clone(source)))
        if whole_tree:
            check_tree_build(cmake, compiler, tree, clones[0][0], scratch, failures)
        else:
            write(os.path.join(scratch, ELSEWHERE_FOLDER, ELSEWHERE_HEADER), 'inline int elsewhere() { return 3; }\n')
            check_wrapper(tree, ccache, compiler, clones, scratch, failures)
            check_sanitizer_environment(cmake, compiler, tree, clones, scratch, failures)
            check_refused_folders(cmake, tree, scratch, failures)
            check_refusing_scripts(tree, scratch, failures)
    for failure in failures:
        print('foldernames: ' + failure.rstrip())
    if failures:
        return 1
    if whole_tree:
        print('foldernames: the tree configures and builds in the first clone\'s folder')
    else:
        print('foldernames: the wrapper and the tests\' environment take both clones; '
              'the configure and the scripts refuse what CMake cannot take')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
