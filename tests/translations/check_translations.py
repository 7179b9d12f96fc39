#!/usr/bin/env python3
"""Runs lupdate over every source folder into a copy of the Russian translation and fails when
the translation is not complete and current: any unfinished, vanished or obsolete entry, any
text the sources have and the file lacks or the other way round, any location line, any
class that translates without its own context."""

import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

SOURCE_FOLDERS = ["app", "core", "fileops", "archive", "jobs", "BuiltInZipApi"]
NOT_DONE = {"unfinished", "vanished", "obsolete"}


def text_of(element, tag):
    child = element.find(tag)
    return "" if child is None or child.text is None else child.text


def messages(ts_file):
    """(key, translation element) per message; the key is what tells one text from another."""
    rows = []
    for context in ET.parse(ts_file).getroot().iter("context"):
        name = text_of(context, "name")
        for message in context.iter("message"):
            key = (name, text_of(message, "source"), text_of(message, "comment"),
                   message.get("numerus") == "yes")
            rows.append((key, message.find("translation")))
    return rows


def describe(key):
    context, source, comment, numerus = key
    extra = (" [" + comment + "]" if comment else "") + (" (numerus)" if numerus else "")
    return "%s: %r%s" % (context, source, extra)


def missing_text(translation):
    forms = translation.findall("numerusform")
    texts = [form.text for form in forms] if forms else [translation.text]
    return any(not text for text in texts)


def problems(root, lupdate, committed):
    found = []
    if "<location" in committed.read_text(encoding="utf-8"):
        found.append("the file holds <location> lines")
    committed_rows = messages(committed)
    committed_keys = [key for key, _ in committed_rows]
    for key in sorted({k for k in committed_keys if committed_keys.count(k) > 1}):
        found.append("twice in the file: " + describe(key))
    for key, translation in committed_rows:
        kind = translation.get("type")
        if kind in NOT_DONE:
            found.append("%s in the file: %s" % (kind, describe(key)))
        elif missing_text(translation):
            found.append("no Russian text: " + describe(key))

    with tempfile.TemporaryDirectory() as folder:
        copy = Path(folder) / committed.name
        shutil.copyfile(committed, copy)
        run = subprocess.run([lupdate, "-silent", "-locations", "none", "-I", ".",
                              "-extensions", "cpp,h,ui", *SOURCE_FOLDERS, "-ts", str(copy)],
                             cwd=root, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             universal_newlines=True)
        if run.returncode != 0:
            return found + ["lupdate failed:\n" + run.stdout]
        # A class without Q_OBJECT translates in its base class's context at run time, not in
        # the one lupdate gives it. Other warnings are lupdate's own parsing trouble: shown only.
        for line in run.stdout.splitlines():
            if "lacks Q_OBJECT macro" in line:
                found.append("lupdate: " + line)
            elif line.strip():
                print("note, lupdate: " + line)
        updated_rows = messages(copy)

    in_sources = {key for key, translation in updated_rows
                  if translation.get("type") not in ("vanished", "obsolete")}
    for key in sorted(in_sources - set(committed_keys)):
        found.append("unfinished, new in the sources: " + describe(key))
    for key in sorted(set(committed_keys) - in_sources):
        found.append("vanished, gone from the sources: " + describe(key))
    return found


def main():
    if len(sys.argv) != 4:
        print("usage: check_translations.py LUPDATE SOURCE_ROOT TS_FILE", file=sys.stderr)
        return 2
    lupdate, root, committed = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
    found = problems(root, lupdate, committed)
    for line in found:
        print(line)
    print("%d problem(s) in %s" % (len(found), committed.name))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
