#!/usr/bin/env python3
"""Has clang read every source that a target of this build links, as the
fuzz build (scripts/fuzz.sh, clang with libFuzzer) compiles them, without
generating code. The tree is built with gcc, and clang refuses some code that
gcc accepts (a lambda that captures a structured binding, for one): such code
fails here instead of in the next fuzzing session.

Usage: clangcheck.py <build folder> <ninja> <target> [jobs]

Exit status: 0 when every source compiles, 1 when one does not, 77 (CTest's
skip) when clang is not installed, unless CI is set: then that fails too.
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

SKIP = 77


def find_clang():
    for name in ("clang++", "clang++-14"):
        path = shutil.which(name)
        if path:
            return path
    return None


def linked_objects(build, ninja, target):
    """The object files the target is made of, its libraries' included."""
    inputs = subprocess.run([ninja, "-C", build, "-t", "inputs", target], check=True,
                            capture_output=True, text=True).stdout.split()
    return {os.path.normpath(os.path.join(build, path)) for path in inputs if path.endswith(".o")}


def precompiled_header_source(path, cache={}):
    """The header that CMake's precompiled-header wrapper includes: gcc's
    compiled form beside the wrapper is no header clang can read."""
    if path not in cache:
        with open(path, encoding="utf-8") as wrapper:
            found = re.search(r'#include "([^"]+)"', wrapper.read())
        cache[path] = found.group(1) if found else path
    return cache[path]


def clang_arguments(clang, command):
    """The compile command with clang in place of the compiler, reading only,
    and the shared header it includes first (empty when none)."""
    arguments = [clang]
    shared_header = ""
    words = iter(shlex.split(command)[1:])
    for word in words:
        if word in ("-o", "-MT", "-MF"):
            next(words, None)
        elif word == "-include":
            header = next(words, "")
            if header.endswith("cmake_pch.hxx"):
                shared_header = precompiled_header_source(header)
            else:
                arguments += ["-include", header]
        elif word in ("-c", "-MD", "-MMD", "-Winvalid-pch") or word.startswith("-g"):
            continue
        else:
            arguments.append(word)
    return arguments + ["-fsyntax-only", "-w"], shared_header


def precompile(clang, header, arguments, folder, number):
    """Clang's compiled form of a shared header (Qt headers only, so one form
    fits every source that includes it), or None. It only makes reading
    faster: a source that fails with it is read again without it before it
    counts as refused."""
    kept = []
    words = iter(arguments[1:])
    for word in words:
        if word in ("-isystem", "-I"):
            kept += [word, next(words, "")]
        elif word.startswith(("-I", "-std=")) or word == "-fPIC":
            kept.append(word)
    output = os.path.join(folder, f"shared{number}.pch")
    result = subprocess.run([clang] + kept + ["-x", "c++-header", header, "-o", output, "-w"],
                            capture_output=True, text=True)
    return output if result.returncode == 0 else None


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    build, ninja, target = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    jobs = int(sys.argv[4]) if len(sys.argv) > 4 else os.cpu_count() or 1

    clang = find_clang()
    if not clang:
        print("clang is not installed (scripts/deps.sh fuzz)", file=sys.stderr)
        return 1 if os.environ.get("CI") else SKIP

    objects = linked_objects(build, ninja, target)
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as file:
        entries = json.load(file)
    work = []
    for entry in entries:
        words = shlex.split(entry["command"])
        if "-o" not in words:
            continue
        output = os.path.normpath(os.path.join(entry["directory"], words[words.index("-o") + 1]))
        if output in objects:
            work.append((entry["file"], entry["directory"]) + clang_arguments(clang, entry["command"]))
    if not work:
        print(f"no sources found for {target} in {build}", file=sys.stderr)
        return 1

    start = time.monotonic()
    with tempfile.TemporaryDirectory() as folder:
        # Sources that include no shared header read the most common one's
        # compiled form all the same: the Qt headers it holds are what makes
        # them slow to read. Position-independent code must match the form's.
        headers = [header for _, _, _, header in work if header]
        common = max(set(headers), key=headers.count) if headers else None
        pchs = {}
        for _, _, arguments, header in work:
            key = (header or common, "-fPIC" in arguments)
            if key[0] and key not in pchs:
                pchs[key] = precompile(clang, key[0], arguments, folder, len(pchs))

        def check(item):
            source, directory, arguments, header = item
            pch = pchs.get((header or common, "-fPIC" in arguments))
            if pch:
                result = subprocess.run(arguments + ["-include-pch", pch], cwd=directory, capture_output=True,
                                        text=True)
                if result.returncode == 0:
                    return source, 0, ""
            if header:
                arguments = arguments + ["-include", header]
            result = subprocess.run(arguments, cwd=directory, capture_output=True, text=True)
            return source, result.returncode, result.stderr

        with ThreadPoolExecutor(max_workers=jobs) as pool:
            results = list(pool.map(check, work))
    refused = [(source, errors) for source, status, errors in results if status != 0]
    for source, errors in refused:
        print(f"clang refuses {source}:\n{errors[:4000]}", file=sys.stderr)
    print(f"{len(work)} sources of {target} read by {os.path.basename(clang)} in "
          f"{time.monotonic() - start:.0f} s with {jobs} jobs; {len(refused)} refused")
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main())
