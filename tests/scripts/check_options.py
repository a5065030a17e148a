#!/usr/bin/python3
"""Every script in scripts/ takes --help, which prints its usage and exits 0
having done nothing else, and refuses an option it does not know with exit 2,
naming itself. The tools a script would run (the build, the package
installer, git, the compilers) are stubs on the PATH that note each call:
--help and a refused option must leave the note empty.

Usage: check_options.py SCRIPTS_FOLDER
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

# The programs whose run is "doing something": each stub notes its name.
TOOLS = ['cmake', 'ninja', 'ctest', 'apt-get', 'dpkg-query', 'sudo', 'git', 'clang', 'clang++', 'gcc', 'g++',
         'locale-gen', 'taskset', 'clang-format', 'nproc']
# A script that hands its arguments to a program it builds first: the
# program refuses the flags it does not know, after the build.
PASSES_ARGUMENTS = {'calibrate-charts'}


def main():
    scripts = os.path.abspath(sys.argv[1])
    failures, passed = [], 0
    with tempfile.TemporaryDirectory(prefix='kestrin-script-options-') as folder:
        stubs = os.path.join(folder, 'bin')
        os.mkdir(stubs)
        note = os.path.join(folder, 'called')
        for tool in TOOLS:
            path = os.path.join(stubs, tool)
            with open(path, 'w') as f:
                f.write('#!/bin/sh\necho "%s $*" >> "%s"\nexit 1\n' % (tool, note))
            os.chmod(path, stat.S_IRWXU)
        env = dict(os.environ, PATH=stubs + os.pathsep + os.environ.get('PATH', ''))
        for name in sorted(os.listdir(scripts)):
            path = os.path.join(scripts, name)
            if not os.path.isfile(path) or not os.access(path, os.X_OK):
                continue
            cases = [('--help', 0)]
            if name not in PASSES_ARGUMENTS:
                cases.append(('--no-such-option', 2))
            for argument, code in cases:
                if os.path.exists(note):
                    os.remove(note)
                work = os.path.join(folder, 'work')
                os.mkdir(work)
                run = subprocess.run([path, argument], cwd=work, env=env, capture_output=True, text=True,
                                     timeout=120, stdin=subprocess.DEVNULL)
                called = open(note).read().strip() if os.path.exists(note) else ''
                left = os.listdir(work)
                shutil.rmtree(work)
                words = run.stdout if code == 0 else run.stderr
                problems = []
                if run.returncode != code:
                    problems.append('exit %d, not %d' % (run.returncode, code))
                if code == 0 and 'scripts/' + name not in words:
                    problems.append('no usage naming scripts/%s on standard output' % name)
                if code != 0 and 'scripts/' + name not in words:
                    problems.append('no refusal naming scripts/%s on standard error' % name)
                if called:
                    problems.append('ran ' + called.replace('\n', '; '))
                if left:
                    problems.append('left ' + ', '.join(left))
                print('scripts/%s %s: %s' % (name, argument, '; '.join(problems) if problems else 'ok'))
                if problems:
                    failures.append(name)
                    print(run.stdout + run.stderr)
                else:
                    passed += 1
    print('%d passed, %d failed' % (passed, len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
