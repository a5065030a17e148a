"""Writes a generated source file, or checks that the committed one is what
its generator writes (the tests run generators with --check)."""

import sys


def write_or_check(path, text, checking):
    if checking:
        with open(path) as f:
            if f.read() != text:
                sys.exit("%s is not what the generator writes" % path)
        return
    with open(path, "w") as f:
        f.write(text)


def run(main):
    """Calls main(path, checking) from the command line: [--check] PATH."""
    if sys.argv[1] == "--check":
        main(sys.argv[2], True)
    else:
        main(sys.argv[1], False)
