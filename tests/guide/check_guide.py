#!/usr/bin/env python3
"""The integration guide's tables match the code.

Natives (name, signature and parameter names), host callbacks (name and signature), option keys,
failure codes (code and text), the packages of the quick start's <queries> block, the recommended
members of the JSON-object callbacks (against the server's catalogue), event codes (type, code
and, for products, the short name) and the lasting threads' names: each set as the code has it
must equal the set in the guide's table for it.
Usage: check_guide.py SOURCE_DIR LIBRARY_TABLES_JSON
"""
import json
import os
import re
import sys

GUIDE = "docs/integration-guide.md"
SKIPPED = {"tests", "bench", "fuzz"}


def read(root, path):
    return open(os.path.join(root, path), encoding="utf-8").read()


def section(text, heading):
    """The text from the heading line to the next heading of the same or a higher level."""
    level = heading.split(" ", 1)[0]
    start = text.index("\n" + heading) + 1
    following = re.compile(r"^#{1,%d} " % len(level), re.M)
    end = following.search(text, start + len(heading))
    return text[start:end.start() if end else len(text)]


def table_rows(text):
    rows = []
    for line in text.splitlines():
        if line.startswith("|") and not re.match(r"^\|[-| ]+\|$", line):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            rows.append(cells)
    return rows[1:]  # without the header row


def unquote(cell):
    return cell.strip().strip('"').strip("`")


def code_files(root, folders):
    for folder in folders:
        for directory, subdirectories, files in os.walk(os.path.join(root, folder)):
            subdirectories[:] = [d for d in subdirectories if d not in SKIPPED]
            for name in files:
                if name.endswith((".h", ".cpp")):
                    yield os.path.join(directory, name)


def natives_in_code(root):
    source = read(root, "host/natives.cpp")
    return {name: (signature, parameters) for name, signature, parameters
            in re.findall(r'RISK_NATIVE\("(\w+)",\s*"([^"]+)",\s*"([^"]*)"', source)}


def jni_parameter_count(signature):
    """How many parameters a JNI method signature takes."""
    return len(re.findall(r"\[*(?:[ZBCSIJFD]|L[^;]+;)", signature[1:signature.index(")")]))


def check_parameter_names(natives, faults):
    for name, (signature, parameters) in sorted(natives.items()):
        names = [p.strip() for p in parameters.split(",")] if parameters else []
        if len(names) != jni_parameter_count(signature) or not all(re.match(r"[a-z][A-Za-z]*$", n) for n in names):
            faults.append(f"native {name}: the parameter names {parameters!r} do not fit {signature}")


def callbacks_in_code(root):
    found = {}
    names = read(root, "hostapi/host_text_names.cpp")
    table = names[names.index("kTextMethodNames"):]
    for name in re.findall(r'"(f[0-9a-f]{6})"', table[:table.index("};")]):
        found[name] = "()Ljava/lang/String;"
    calls = read(root, "host/host_calls.cpp")
    for name, signature in re.findall(r'[({]\s*"(f[0-9a-f]{6})",\s*"([^"]+)"\s*[)}]', calls):
        found[name] = signature
    return found


def options_in_code(root):
    keys = set()
    for path in code_files(root, ["core", "situation", "collect", "android", "host"]):
        keys.update(re.findall(r'"((?:KEY|PRIVATE)_[A-Z_]+)"', open(path, encoding="utf-8").read()))
    return keys


def failure_codes_in_code(root):
    header = read(root, "common/failure_codes.h")
    values = {name: int(value) for name, value in re.findall(r"constexpr int32_t (k\w+) = (-\d+);", header)}
    table = header[header.index("kFailureCodes[]"):]
    codes = {}
    for code, text in re.findall(r'\{(k\w+|-\d+),\s*"[^"]*",\s*"([^"]*)"\}', table):
        codes[values[code] if code in values else int(code)] = text
    return codes


def thread_names_in_code(root):
    return set(re.findall(r'constexpr char k\w+ThreadName\[\] = "([^"]+)";', read(root, "common/thread_names.h")))


def packages_in_code(root):
    """The packages the checks ask the package manager about: the kPackages tables."""
    names = set()
    for path in ("checks/root_checks.cpp", "checks/hook_frameworks.cpp"):
        source = read(root, path)
        table = source[source.index("constexpr char kPackages[]"):]
        names.update(re.findall(r'"\d+ ([^"\\]+)\\n"', table[:table.index(";")]))
    return names


def recommended_in_catalogue(root):
    catalogue = json.loads(read(root, "tools/risk-server/catalogue/catalogue.json"))
    return {(m["callback"], m["key"]): (m["name"], m["example"]) for m in catalogue["recommendedMembers"]}


def compare(what, in_code, in_guide, faults):
    for key in sorted(set(in_code) - set(in_guide), key=str):
        faults.append(f"{what} {key} is in the code, not in the guide")
    for key in sorted(set(in_guide) - set(in_code), key=str):
        faults.append(f"{what} {key} is in the guide, not in the code")
    if isinstance(in_code, dict):
        for key in sorted(set(in_code) & set(in_guide), key=str):
            if in_code[key] != in_guide[key]:
                faults.append(f"{what} {key}: the code says {in_code[key]!r}, the guide {in_guide[key]!r}")


def main():
    root, tables_file = sys.argv[1], sys.argv[2]
    guide = read(root, GUIDE)
    faults = []

    queries = re.search(r"```xml\n<queries>\n(.*?)</queries>", section(guide, "## Quick start"), re.S)
    compare("queried package", packages_in_code(root),
            set(re.findall(r'<package android:name="([^"]+)" />', queries.group(1) if queries else "")), faults)

    rows = table_rows(section(guide, "## 2. The natives"))
    natives = natives_in_code(root)
    check_parameter_names(natives, faults)
    compare("native", natives, {unquote(r[0]): (unquote(r[1]), unquote(r[2])) for r in rows}, faults)

    rows = table_rows(section(guide, "## 3. The host callbacks"))
    compare("callback", callbacks_in_code(root), {unquote(r[0]): unquote(r[1]) for r in rows}, faults)

    rows = table_rows(section(guide, "## 3a. Recommended members of the JSON objects"))
    compare("recommended member", recommended_in_catalogue(root),
            {(unquote(r[0]), unquote(r[1])): (r[2].replace("\\|", "|"), unquote(r[3])) for r in rows if len(r) == 4}, faults)

    options = section(guide, "## 4. Options and settings")
    rows = [r for r in table_rows(options) if r and r[0].startswith('"')]
    compare("option", options_in_code(root), {unquote(r[0]) for r in rows}, faults)

    rows = table_rows(section(guide, "## 6. For the server team"))
    compare("failure code", failure_codes_in_code(root), {int(r[0]): r[1] for r in rows if re.match(r"-\d+$", r[0])},
            faults)

    tables = json.load(open(tables_file, encoding="utf-8"))
    events = section(guide, "## 5. Events and reports")
    products = section(events, "### 5a. Products by code")
    fixed = events[:events.index("### 5a. Products by code")]
    compare("event code", {(e["type"], e["code"]): e["meaning"] for e in tables["eventCodes"]},
            {(int(r[0]), int(r[1])): r[2] for r in table_rows(fixed) if len(r) == 3 and r[0].isdigit()}, faults)
    compare("product code", {(e["type"], e["code"]): e["name"] for e in tables["codeNames"]},
            {(int(r[0]), int(r[1])): unquote(r[2]) for r in table_rows(products) if len(r) == 3}, faults)

    rows = table_rows(section(guide, "### 7a. The library's threads"))
    compare("thread name", thread_names_in_code(root), {unquote(r[0]) for r in rows}, faults)

    for fault in faults:
        print(fault)
    print(f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
