#!/usr/bin/env python3
"""Checks that each source file compiles on its own, outside its unity batch.

The build joins a target's sources into unity batches for speed; a file that leans on an
include or a name of an earlier file in its batch then still builds, until the batches
change. This runs the compiler with -fsyntax-only on each source alone, with the flags of
its target taken from compile_commands.json.

  check_standalone.py BUILD_DIR [--all | FILE...]

Without files it checks the sources changed against the branch `main` (and those not yet
committed); --all checks every source of the build.
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def commands_by_source(build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    out = {}
    for e in entries:
        unit = e["file"]
        sources = [unit]
        if "/Unity/unity_" in unit:
            with open(unit) as f:
                sources = re.findall(r'#include "([^"]+\.(?:cpp|cc|c))"', f.read())
        if unit.endswith("mocs_compilation.cpp") or "_autogen/" in unit:
            continue
        args = shlex.split(e["command"])
        # Drop the launcher-free output and input; keep every flag.
        flags, skip = [], False
        for a in args[1:]:
            if skip:
                skip = False
                continue
            if a in ("-o", "-c"):
                skip = True
                continue
            flags.append(a)
        for s in sources:
            out.setdefault(os.path.realpath(s), (args[0], flags, e["directory"]))
    return out


def changed_files(root):
    def git(*a):
        r = subprocess.run(["git", "-C", root, *a], capture_output=True, text=True)
        return r.stdout.split() if r.returncode == 0 else []
    base = git("merge-base", "HEAD", "main")
    names = set(git("diff", "--name-only", base[0])) if base else set()
    names |= set(git("diff", "--name-only")) | set(git("ls-files", "--others", "--exclude-standard"))
    return [os.path.realpath(os.path.join(root, n)) for n in names if n.endswith((".cpp", ".cc", ".c"))]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = sys.argv[1]
    root = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
    table = commands_by_source(build)
    if sys.argv[2:] == ["--all"]:
        files = sorted(table)
    elif len(sys.argv) > 2:
        files = [os.path.realpath(f) for f in sys.argv[2:]]
    else:
        files = sorted(changed_files(root))
    files = [f for f in files if f in table]

    def check(path):
        compiler, flags, directory = table[path]
        r = subprocess.run([compiler, *flags, "-fsyntax-only", path], cwd=directory, capture_output=True, text=True)
        return path, r.returncode, r.stderr

    jobs = int(os.environ.get("QEN_CHECK_JOBS", "4"))
    failed = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, code, err in pool.map(check, files):
            if code != 0 or "warning:" in err:
                failed += 1
                print(f"--- {os.path.relpath(path, root)} does not compile cleanly on its own:\n{err}")
    print(f"{len(files)} sources checked on their own, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
