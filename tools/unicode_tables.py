#!/usr/bin/env python3
"""Writes src/input/unicode_tables.inc from the Unicode Character Database as
Python's unicodedata holds it: the ranges of combining marks (general
category M) and the canonical compositions of a character and a mark.

Run it from the top of the tree when the Unicode version should move on:
    python3 tools/unicode_tables.py > src/input/unicode_tables.inc
"""
import unicodedata


def mark_ranges():
    ranges = []
    start = None
    for cp in range(0x110000):
        if unicodedata.category(chr(cp)).startswith("M"):
            if start is None:
                start = cp
            last = cp
        elif start is not None:
            ranges.append((start, last))
            start = None
    return ranges


def compositions():
    pairs = []
    for cp in range(0x110000):
        decomposition = unicodedata.decomposition(chr(cp))
        if not decomposition or decomposition.startswith("<"):
            continue
        parts = [int(part, 16) for part in decomposition.split()]
        if len(parts) != 2:
            continue
        # Leaves out the composition exclusions: NFC keeps them apart.
        if unicodedata.normalize("NFC", chr(parts[0]) + chr(parts[1])) != chr(cp):
            continue
        pairs.append((parts[0], parts[1], cp))
    return sorted(pairs)


def main():
    print("// Written by tools/unicode_tables.py from Unicode %s; do not edit." % unicodedata.unidata_version)
    print("// Combining marks (general category M), as [first, last] ranges in order.")
    print("constexpr mark_range combining_marks[] = {")
    for first, last in mark_ranges():
        print("    {0x%04X, 0x%04X}," % (first, last))
    print("};")
    print()
    print("// Canonical compositions {first, second, composite}, ordered by first, then second.")
    print("constexpr composition canonical_compositions[] = {")
    for first, second, composite in compositions():
        print("    {0x%04X, 0x%04X, 0x%04X}," % (first, second, composite))
    print("};")


main()
