#!/usr/bin/env python3
"""Prints the guide's two event tables from library-tables.json (for mending the guide by hand).
Usage: guide_tables.py LIBRARY_TABLES_JSON"""
import json
import sys

tables = json.load(open(sys.argv[1], encoding="utf-8"))
print("| Type | Code | Meaning |\n|---|---|---|")
for entry in tables["eventCodes"]:
    print(f"| {entry['type']} | {entry['code']} | {entry['meaning']} |")
print("\n| Type | Code | Short name |\n|---|---|---|")
for entry in sorted(tables["codeNames"], key=lambda e: (e["type"], e["code"])):
    print(f"| {entry['type']} | {entry['code']} | `{entry['name']}` |")
