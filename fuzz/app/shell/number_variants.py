#!/usr/bin/python3
"""Writes every single-number variant of a text archive into a folder.

Each number of the archive (integers and floats standing as their own
token) is set in turn to 0, 1, -1, 2, 7 and its value minus and plus one,
one variant per distinct change. The replay of the project-file fuzz
target over the folder (about 2,400 variants of the committed sample, a
minute and a half in the sanitizer build) aborts on any variant whose
reading process does not end with a reason:

    fuzz/app/shell/number_variants.py fuzz/app/shell/corpus/project_file/sample /tmp/variants
    build/sanitize/fuzz/app/shell/fuzz_app_shell_replay project_file /tmp/variants

usage: number_variants.py ARCHIVE OUT_DIR
"""
import os
import re
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    text = open(sys.argv[1], "rb").read().decode("utf-8")
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    count = 0
    for m in re.finditer(r"(?<!\S)-?\d+(?:\.\d+(?:e[+-]\d+)?)?(?!\S)", text):
        token = m.group(0)
        value = float(token) if "." in token else int(token)
        changes = []
        for c in (0, 1, -1, 2, 7, value - 1, value + 1):
            if c != value and c not in changes:
                changes.append(c)
        for c in changes:
            variant = text[: m.start()] + str(c) + text[m.end():]
            with open(os.path.join(out, "v%05d" % count), "wb") as f:
                f.write(variant.encode("utf-8"))
            count += 1
    print(count)


if __name__ == "__main__":
    main()
