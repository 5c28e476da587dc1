#!/usr/bin/env python3
"""Runs clang-tidy (the checks of .clang-tidy) over every source of a build.

Usage: run_tidy.py BUILD_DIR [JOBS]

BUILD_DIR holds the compile_commands.json of a configured build (it need not
be built: the only generated header is made when it is configured). Each
source is checked once, though several targets may compile it, JOBS at a
time (all cores by default). The tests' sources go through the static
analyzer in its shallow mode: the expansions of the test macros multiply the
paths it follows, which took four fifths of the whole time and found nothing
there. Prints the findings of each file that
has some and exits with 1 if there was one.
"""

import concurrent.futures
import json
import os
import subprocess
import sys

SHALLOW = ["--extra-arg=-Xclang", "--extra-arg=-analyzer-config", "--extra-arg=-Xclang", "--extra-arg=mode=shallow"]


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = os.path.abspath(argv[1])
    jobs = int(argv[2]) if len(argv) > 2 else os.cpu_count() or 1
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    tidy = os.environ.get("CLANG_TIDY", "clang-tidy")

    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    once = {}
    for entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if path.startswith(root + os.sep) and not path.startswith(build + os.sep):
            once.setdefault(path, entry)
    if not once:
        print(f"run_tidy: no sources in {build}/compile_commands.json", file=sys.stderr)
        return 2
    unique = os.path.join(build, "tidy")
    os.makedirs(unique, exist_ok=True)
    with open(os.path.join(unique, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(list(once.values()), f, indent=1)

    def check(path):
        args = [tidy, "-p", unique, "--quiet", path]
        if os.path.relpath(path, root).startswith("tests" + os.sep):
            args[1:1] = SHALLOW
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return path, done.returncode, done.stdout

    print(f"clang-tidy: {len(once)} files, {jobs} at a time", flush=True)
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, status, output in pool.map(check, sorted(once)):
            if status != 0:
                failed += 1
                lines = [line for line in output.splitlines() if not line.endswith(" generated.")]
                print(f"--- {os.path.relpath(path, root)}")
                print("\n".join(lines))
    print(f"clang-tidy: {len(once)} files, {failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
