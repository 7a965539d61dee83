#!/usr/bin/env python3
"""Writes the program's licence data file from what this machine has installed.

Each library named in the list file gets the version of its Debian package, the
main licence of its copyright file, the copyright file itself and the full text
of every common licence that file refers to. Generated at build time, so the
texts are never hand-copied and never older than the libraries they describe.

usage: generate_licenses.py LIST_FILE OUTPUT_JSON
"""
import json
import os
import re
import subprocess
import sys

DOC = "/usr/share/doc"
COMMON = "/usr/share/common-licenses"


def package_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], check=True,
                          capture_output=True, text=True).stdout.strip()


def stanzas(text):
    """The paragraphs of a machine-readable copyright file as field dicts."""
    result = []
    for block in re.split(r"\n\s*\n", text):
        fields = {}
        key = None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and key:
                continue
            name, sep, value = line.partition(":")
            if sep:
                key = name.strip()
                fields.setdefault(key, value.strip())
        if fields:
            result.append(fields)
    return result


def main_license(paragraphs):
    for p in paragraphs:
        if p.get("Files", "").split()[:1] == ["*"] and p.get("License"):
            return p["License"]
    for p in paragraphs:
        if "Files" in p and p.get("License"):
            return p["License"]
    # A copyright file in free form names its licences only in prose, which no
    # one-line summary here could be trusted to get right.
    return "see the copyright file"


def common_license_files(paragraphs, text):
    """Common licence texts the copyright file refers to, in first-mention order."""
    names = []
    for name in re.findall(re.escape(COMMON) + r"/([A-Za-z0-9.+-]+[A-Za-z0-9+])", text):
        if os.path.isfile(os.path.join(COMMON, name)) and name not in names:
            names.append(name)
    for p in paragraphs:
        for token in re.split(r"\s+(?:or|and)\s+|,\s*", p.get("License", "")):
            token = re.sub(r"\s+with\s+.*$", "", token.strip()).rstrip("+")
            for candidate in (token, token.upper(), re.sub(r"-(\d)$", r"-\1.0", token)):
                if candidate and os.path.isfile(os.path.join(COMMON, candidate)) and candidate not in names:
                    names.append(candidate)
                    break
    return names


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def library(name, package):
    copyright_file = os.path.join(DOC, package, "copyright")
    text = read(copyright_file)
    paragraphs = stanzas(text)
    commons = common_license_files(paragraphs, text)
    licenses = [{"license": "Copyright", "text": text}]
    for common in commons:
        licenses.append({"license": common, "text": read(os.path.join(COMMON, common))})
    return {
        "package_name": name,
        "package_version": package_version(package),
        "license": main_license(paragraphs),
        "licenses": licenses,
    }


def main(list_file, output):
    libraries = []
    for line in read(list_file).splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, package = line.rsplit(None, 1)
        libraries.append(library(name, package))
    data = {"root_name": "zyr_player", "third_party_libraries": libraries}
    os.makedirs(os.path.dirname(output) or ".", exist_ok=True)
    temporary = output + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=2, ensure_ascii=False)
        f.write("\n")
    os.replace(temporary, output)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
