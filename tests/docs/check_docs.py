#!/usr/bin/env python3
"""Holds the README and the references in docs/ to the programs they describe.

calibrate_charts --help and docs/calibrate_charts.md name the same flags, with
the same defaults and ranges, and the same exit codes; the JSON line the
program prints has exactly the fields the reference lists; kestrin --help and
docs/desktop.md name the same options and environment variables, and kestrin
without a display or given an unknown option ends with the codes documented;
scripts/tsan --help prints its usage; every repository path the README and the
docs name and every file they link exists, and each folder the README says
has a README.md has one.
"""
import argparse
import fnmatch
import glob
import json
import os
import re
import subprocess
import sys
import tempfile

failures = []


def fail(message):
    failures.append(message)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=120, **kwargs)


def section(markdown, title):
    """The lines of a '## title' section, up to the next heading of that depth."""
    match = re.search(r"^## " + re.escape(title) + r"\n(.*?)(?=^## |\Z)", markdown, re.M | re.S)
    if not match:
        fail(f"no '## {title}' section")
        return ""
    return match.group(1)


def table_rows(text):
    """The cells of each row of the first table in text, header and rule left out."""
    rows = []
    for line in text.splitlines():
        if not line.startswith("|"):
            if rows:
                break
            continue
        cells = [c.strip().replace("\\|", "|") for c in re.split(r"(?<!\\)\|", line.strip()[1:-1])]
        if all(re.fullmatch(r":?-+:?", c) for c in cells):
            continue
        rows.append(cells)
    return rows[1:]


def flags_of(cell):
    """The flags a table cell names: "`--out FILE.lcp`" gives --out, "`-h`, `--help`" both."""
    return [m.group(1) for m in re.finditer(r"`(--?[a-z-]*)[^`]*`", cell)]


def squeeze(text):
    return " ".join(text.replace("`", "").split())


def help_options(text):
    """Each option the help text names, with the text that describes it."""
    options, current = {}, None
    for line in text.splitlines():
        match = re.match(r"  (-h, )?(--[a-z-]*)(\s|$)", line)
        if match:
            current = match.group(2)
            options[current] = line
            if match.group(1):
                options["-h"] = line
        elif current and line.startswith("    "):
            options[current] += " " + line
        else:
            current = None
    if "-h" in options:
        options["-h"] = options["--help"]
    return {k: squeeze(v) for k, v in options.items()}


def help_exit_codes(text):
    block = text.split("Exit codes:", 1)[1] if "Exit codes:" in text else ""
    codes, current = {}, None
    for line in block.splitlines():
        match = re.match(r"  (\d+)  (.*)", line)
        if match:
            current = match.group(1)
            codes[current] = match.group(2)
        elif current and line.startswith("     "):
            codes[current] += " " + line
        elif line.strip() == "":
            current = None
        else:
            break
    return {k: squeeze(v) for k, v in codes.items()}


def check_calibrate_charts(program, source):
    reference = open(os.path.join(source, "docs", "calibrate_charts.md")).read()
    for flag in ("--help", "-h"):
        result = run([program, flag])
        if result.returncode != 0:
            fail(f"calibrate_charts {flag} exits {result.returncode}")
    text = run([program, "--help"]).stdout
    if run([program, "-h"]).stdout != text:
        fail("calibrate_charts -h and --help differ")
    version = run([program, "--version"])
    if version.returncode != 0 or not re.fullmatch(r"calibrate_charts \d+\.\d+\.\d+\n", version.stdout):
        fail(f"calibrate_charts --version printed {version.stdout!r}, exit {version.returncode}")

    printed = help_options(text)
    documented = {}
    for cells in table_rows(section(reference, "Flags")):
        for flag in flags_of(cells[0]):
            documented[flag] = cells
            if flag not in printed:
                fail(f"docs/calibrate_charts.md documents {flag}, which --help does not print")
                continue
            # The default and the range the reference gives are the ones --help gives.
            default, bounds = squeeze(cells[1]), squeeze(cells[2])
            if default not in ("required", "", "—") and f"default: {default}" not in printed[flag]:
                fail(f"{flag}: the reference's default '{default}' is not --help's: {printed[flag]}")
            if bounds not in ("", "—") and bounds not in printed[flag]:
                fail(f"{flag}: the reference's range '{bounds}' is not --help's: {printed[flag]}")
    for flag in printed:
        if flag not in documented:
            fail(f"--help prints {flag}, which docs/calibrate_charts.md does not document")

    printed_codes = help_exit_codes(text)
    documented_codes = {cells[0].strip("`"): squeeze(cells[1]) for cells in table_rows(section(reference, "Exit codes"))}
    if printed_codes != documented_codes:
        fail(f"exit codes differ: --help {printed_codes}, docs {documented_codes}")

    # The JSON line of a run that finds nothing carries every field as well.
    with tempfile.TemporaryDirectory() as folder:
        result = run([program, "--squares-x", "9", "--squares-y", "7", "--square-size", "72",
                      os.path.join(folder, "absent.jpg")], cwd=folder)
    lines = [l for l in result.stdout.splitlines() if l.startswith("{")]
    if not lines:
        fail(f"calibrate_charts printed no JSON line: {result.stdout!r} {result.stderr!r}")
        return
    fields = set(json.loads(lines[-1]).keys())
    listed = {cells[0].strip("`") for cells in table_rows(section(reference, "The JSON line"))}
    for name in sorted(fields - listed):
        fail(f"the JSON line's field {name} is not in docs/calibrate_charts.md")
    for name in sorted(listed - fields):
        fail(f"docs/calibrate_charts.md lists the JSON field {name}, which the program does not print")


def check_kestrin(program, source):
    reference = open(os.path.join(source, "docs", "desktop.md")).read()
    env = dict(os.environ, KESTRIN_HEADLESS="1", KESTRIN_QUIT_WHEN_IDLE="1")
    for flag in ("--help", "-h"):
        result = run([program, flag], env=env)
        if result.returncode != 0 or not result.stdout.startswith("usage: kestrin"):
            fail(f"kestrin {flag} exits {result.returncode} with {result.stdout[:60]!r}")
    version = run([program, "--version"], env=env)
    if version.returncode != 0 or not re.fullmatch(r"kestrin \d+\.\d+\.\d+\n", version.stdout):
        fail(f"kestrin --version printed {version.stdout!r}, exit {version.returncode}")
    text = run([program, "--help"], env=env).stdout
    command_line = section(reference, "Command line")
    printed = set(help_options(text))
    documented = {flag for cells in table_rows(command_line) for flag in flags_of(cells[0])}
    if printed != documented:
        fail(f"kestrin's options differ: --help {sorted(printed)}, docs/desktop.md {sorted(documented)}")
    variables = lambda t: set(re.findall(r"\b(?:KESTRIN|XDG)_[A-Z_]+\b|\bDISPLAY\b", t))
    environment = text.split("Environment:", 1)[1].split("Exit codes:", 1)[0] if "Environment:" in text else ""
    if variables(environment) != variables(command_line):
        fail(f"environment differs: --help {sorted(variables(environment))}, "
             f"docs/desktop.md {sorted(variables(command_line))}")


def check_kestrin_refusals(program):
    """Without a display, or given an option it does not know, kestrin says
    so and ends with the exit code docs/desktop.md gives, at once."""
    with tempfile.TemporaryDirectory() as home:
        base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "KESTRIN_HEADLESS")}
        base.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                    XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=home, KESTRIN_QUIT_WHEN_IDLE="1")
        cases = [
            ("DISPLAY unset", [program], base, 3, "DISPLAY is not set"),
            ("an unreachable display", [program], dict(base, DISPLAY=":31999"), 3, 'DISPLAY ":31999" names none'),
            ("an unknown option", [program, "--frobnicate", "a.lcpp"], base, 2, 'unknown option "--frobnicate"'),
        ]
        for what, args, env, code, said in cases:
            try:
                result = run(args, env=env, cwd=home)
            except subprocess.TimeoutExpired:
                fail(f"kestrin with {what} did not end")
                continue
            if result.returncode != code or said not in result.stderr:
                fail(f"kestrin with {what}: exit {result.returncode}, said {result.stderr!r} "
                     f"(expected exit {code} saying {said!r})")


def check_tsan_usage(source):
    """scripts/tsan --help prints its usage and builds nothing."""
    result = run([os.path.join(source, "scripts", "tsan"), "--help"],
                 env=dict(os.environ, KESTRIN_TSAN_BUILD="/nonexistent/tsan"))
    if result.returncode != 0 or not result.stdout.startswith("usage: scripts/tsan"):
        fail(f"scripts/tsan --help exits {result.returncode} with {result.stdout[:60]!r}")


def check_folder_readmes(source):
    """The README says each folder CMakeLists.txt builds (KESTRIN_FOLDERS)
    has a README.md that lists its files: each has one, and it names each
    source below the folder."""
    readme = open(os.path.join(source, "README.md")).read()
    if "KESTRIN_FOLDERS" not in readme:
        return
    cmake = open(os.path.join(source, "CMakeLists.txt")).read()
    match = re.search(r"set\(KESTRIN_FOLDERS\s+(.*?)\)", cmake, re.S)
    if not match:
        fail("CMakeLists.txt sets no KESTRIN_FOLDERS")
        return
    for folder in match.group(1).split():
        if not os.path.isfile(os.path.join(source, folder, "README.md")):
            fail(f"the README says {folder} has a README.md; it has none")
            continue
        for name in unlisted_sources(os.path.join(source, folder)):
            fail(f"{folder}/README.md does not name {name}")


def unlisted_sources(folder):
    """The sources below folder that no README.md on the way down to them
    names: by its path from that README, its file name, its stem (a class
    named for its file) or a pattern such as `wz_fuji_*.*`; a header names
    the source of the same stem beside it."""
    readmes = {}

    def names_of(directory):
        if directory not in readmes:
            path = os.path.join(directory, "README.md")
            text = open(path).read() if os.path.isfile(path) else ""
            readmes[directory] = {n.strip() for tick in re.findall(r"`([^`\n]+)`", text) for n in tick.split(",")}
        return readmes[directory]

    unlisted = []
    for directory, subdirectories, files in os.walk(folder):
        subdirectories.sort()
        stems = {}
        for f in sorted(files):
            if re.search(r"\.(c|cc|cpp|h|hpp|inc)$", f):
                stems.setdefault(os.path.splitext(f)[0], []).append(f)
        for stem, group in stems.items():
            named = False
            up = directory
            while not named:
                names = names_of(up)
                for f in group:
                    relative = os.path.relpath(os.path.join(directory, f), up)
                    for n in names:
                        if n in (relative, f, stem) or ("*" in n and (fnmatch.fnmatchcase(relative, n) or fnmatch.fnmatchcase(f, n))):
                            named = True
                if up == folder:
                    break
                up = os.path.dirname(up)
            if not named:
                unlisted += [os.path.relpath(os.path.join(directory, f), folder) for f in group]
    return unlisted


def check_links(source):
    """Every link of the README and the docs names a file that exists,
    relative to the document that holds it."""
    docs = os.listdir(os.path.join(source, "docs"))
    documents = ["README.md"] + sorted("docs/" + f for f in docs if f.endswith(".md"))
    for document in documents:
        text = open(os.path.join(source, document)).read()
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            path = target.split("#", 1)[0]
            if not path or re.match(r"[a-z]+:", path):
                continue
            if not os.path.exists(os.path.join(source, os.path.dirname(document), path)):
                fail(f"{document} links {target}, which does not exist")


def check_paths(source):
    tops = {e for e in os.listdir(source) if not e.startswith(".") and e != "build"}
    documents = ["README.md"] + sorted("docs/" + f for f in os.listdir(os.path.join(source, "docs")) if f.endswith(".md"))
    for document in documents:
        text = open(os.path.join(source, document)).read()
        named = re.findall(r"`([^`\n]+)`", text) + re.findall(r"\]\(([^)\s#]+)", text)
        for token in named:
            token = token.split()[0] if token.split() else token
            token = token.rstrip(".,;:)")
            if document.startswith("docs/") and token.startswith("../"):
                token = token[3:]
            first = token.split("/")[0]
            if "/" not in token and first not in ("README.md",):
                continue
            if first not in tops or "<" in token or "$" in token:
                continue
            # A benchmark or tool program is named by its source's stem.
            if not glob.glob(os.path.join(source, token)) and not glob.glob(os.path.join(source, token + ".cpp")):
                fail(f"{document} names {token}, which does not exist")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--calibrate-charts", required=True)
    parser.add_argument("--kestrin", required=True)
    args = parser.parse_args()
    check_calibrate_charts(os.path.abspath(args.calibrate_charts), args.source)
    check_kestrin(os.path.abspath(args.kestrin), args.source)
    check_kestrin_refusals(os.path.abspath(args.kestrin))
    check_tsan_usage(args.source)
    check_paths(args.source)
    check_folder_readmes(args.source)
    check_links(args.source)
    for message in failures:
        print("check_docs:", message)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
