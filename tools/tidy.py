"""Runs clang-tidy on every translation unit of a compile database whose file matches
PATTERN, JOBS at a time, and remembers each one that came out clean.

Usage: tidy.py CLANG-TIDY CLANG++ BUILD-DIR JOBS CACHE-DIR PATTERN

A unit is known clean when clang-tidy's version, the .clang-tidy file, the unit's
compile command and its preprocessed text (every header it includes, as clang sees it)
are all what they were at a clean check: then its findings could be nothing but the
same none, so it is not checked again. Each clean check leaves one empty file, named
after that key, in CACHE-DIR; removing the folder checks everything again. A unit with
findings is never remembered, nor is one whose preprocessing fails.

Prints clang-tidy's findings (without colour codes and clang's "N warnings generated."
counts), then one line of how many units were checked and how many were known clean.
Exits with 1 when any unit has findings or clang-tidy fails on it.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

tidy, clang, build, cache = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[5]
jobs = int(sys.argv[4])
pattern = re.compile(sys.argv[6])
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.makedirs(cache, exist_ok=True)

with open(os.path.join(build, "compile_commands.json")) as database:
    entries = json.load(database)
units = {}
for entry in entries:
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    # A file built into two targets is checked once, as clang-tidy takes its first command.
    if pattern.search(path) and path not in units:
        units[path] = entry

version = subprocess.run([tidy, "--version"], capture_output=True, check=True).stdout
with open(os.path.join(root, ".clang-tidy"), "rb") as config_file:
    config = config_file.read()


def preprocessed(entry):
    """The unit's text after clang's preprocessor, or None when that fails."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    # Without the object and dependency outputs: the build's own .d files stay as they are.
    kept = []
    skip = False
    for word in words[1:]:
        if skip:
            skip = False
        elif word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif word not in ("-c", "-MD", "-MMD"):
            kept.append(word)
    language = ["-x", "c"] if entry["file"].endswith(".c") else []
    run = subprocess.run([clang, "-E", "-Wno-unknown-warning-option", "-o", "-"] + language + kept,
                         cwd=entry["directory"], capture_output=True)
    return (kept, run.stdout) if run.returncode == 0 else None


def key_of(entry):
    text = preprocessed(entry)
    if text is None:
        return None
    kept, output = text
    digest = hashlib.sha256()
    for part in (version, config, "\0".join(kept).encode(), output):
        digest.update(len(part).to_bytes(8, "little"))
        digest.update(part)
    return digest.hexdigest()


colour = re.compile(r"\x1b\[[0-9;]*m")
counts = re.compile(r"^\d+ warnings? generated\.$")
finding = re.compile(r"^/.*: (warning|error): ")


def check(path):
    """(output, clean, known clean) of one unit."""
    key = key_of(units[path])
    if key is not None and os.path.exists(os.path.join(cache, key)):
        return "", True, True
    run = subprocess.run([tidy, "-quiet", "-p", build, path], capture_output=True)
    lines = [colour.sub("", line)
             for line in (run.stdout + run.stderr).decode(errors="replace").splitlines()]
    lines = [line for line in lines if not counts.match(line)]
    clean = run.returncode == 0 and not any(finding.match(line) for line in lines)
    if clean and key is not None:
        open(os.path.join(cache, key), "wb").close()
    return "".join(line + "\n" for line in lines), clean, False


failed = 0
known = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
    for output, clean, cached in pool.map(check, sorted(units)):
        sys.stdout.write(output)
        failed += 0 if clean else 1
        known += 1 if cached else 0
print(f"tidy: {len(units)} units under {build}: {len(units) - known} checked, {known} known "
      f"clean from an earlier check, {failed} with findings", flush=True)
sys.exit(1 if failed else 0)
