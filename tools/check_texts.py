#!/usr/bin/env python3
"""Checks the interface text files against a document that cites text ids as «text N».

Usage: check_texts.py DOCUMENT [TEXT_FILE ...]
       (text files default to resources/es.xml and resources/en.xml beside this folder)

Reports, per text file, every cited id it lacks, rows that break the table's limits
(id over 10 characters, text over 250, empty text, repeated id), and ids that some
text files hold and others do not. Exit status 0 when nothing was reported, 1 otherwise.
"""

import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

ID_WIDTH = 10
TEXT_WIDTH = 250
CITED = re.compile(r"«text (\d+)»")


def cited_ids(document):
    return set(CITED.findall(Path(document).read_text(encoding="utf-8")))


def read_rows(path):
    """The (id, text) pairs of a client-dataset data packet, in file order."""
    root = ET.parse(path).getroot()
    return [(row.get("Recurso", ""), row.get("Texto", "")) for row in root.iter("ROW")]


def by_number(ids):
    return sorted(ids, key=lambda s: (0, int(s)) if s.isdigit() else (1, s))


def main(argv):
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 2
    wanted = cited_ids(argv[1])
    repo = Path(__file__).resolve().parent.parent
    files = argv[2:] or [str(repo / "resources" / "es.xml"), str(repo / "resources" / "en.xml")]

    problems = 0
    held = {}
    for path in files:
        rows = read_rows(path)
        ids = [r for r, _ in rows]
        held[path] = set(ids)
        seen = set()
        for rid, text in rows:
            if rid in seen:
                print(f"{path}: id {rid} appears more than once")
                problems += 1
            seen.add(rid)
            if not rid or len(rid) > ID_WIDTH:
                print(f"{path}: id {rid!r} is empty or longer than {ID_WIDTH} characters")
                problems += 1
            if not text:
                print(f"{path}: id {rid} has an empty text")
                problems += 1
            if len(text) > TEXT_WIDTH:
                print(f"{path}: id {rid} has {len(text)} characters (at most {TEXT_WIDTH})")
                problems += 1
        missing = by_number(wanted - held[path])
        if missing:
            print(f"{path}: {len(missing)} cited ids missing: {' '.join(missing)}")
            problems += len(missing)
        print(f"{path}: {len(rows)} rows, {len(wanted & held[path])} of {len(wanted)} cited ids")

    every = set().union(*held.values())
    for path, ids in held.items():
        lacking = by_number(every - ids)
        if lacking:
            print(f"{path}: lacks ids held by another file: {' '.join(lacking)}")
            problems += len(lacking)

    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
