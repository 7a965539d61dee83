#!/usr/bin/env python3
"""Writes the program's licence data file from what this machine has installed.

Each library named in the list file gets the version of its Debian package, the
main licence of its copyright file, the copyright file itself and the full text
of every common licence that file refers to. Generated at build time, so the
texts are never hand-copied and never older than the libraries they describe.
A package of the list that is not installed stops it with a message naming the
package and the command that installs it; a list line that names no package, or
an installed package without a copyright file, stops it with a message naming
that line or package.

usage: generate_licenses.py LIST_FILE OUTPUT_JSON
"""
import json
import os
import re
import subprocess
import sys

DOC = "/usr/share/doc"
COMMON = "/usr/share/common-licenses"


def installed_version(package):
    """The package's version, or None when it is not installed (unknown, removed,
    or only its configuration files left)."""
    try:
        query = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status} ${Version}", package],
                               capture_output=True, text=True)
    except FileNotFoundError:
        sys.exit("generate_licenses.py: dpkg-query was not found: the licence data is read from the "
                 "Debian packages the program is built from")
    status, _, version = query.stdout.strip().partition(" ")
    if query.returncode != 0 or status != "installed":
        return None
    return version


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


def library(name, package, version):
    copyright_file = os.path.join(DOC, package, "copyright")
    try:
        text = read(copyright_file)
    except OSError as error:
        # Installed without its documentation (a trimmed image drops /usr/share/doc):
        # there is nothing to show for it, and a dialog without it would be wrong.
        sys.exit(f"generate_licenses.py: {package} (for {name}) is installed, but its copyright file "
                 f"{copyright_file} cannot be read: {error.strerror}")
    paragraphs = stanzas(text)
    commons = common_license_files(paragraphs, text)
    licenses = [{"license": "Copyright", "text": text}]
    for common in commons:
        licenses.append({"license": common, "text": read(os.path.join(COMMON, common))})
    return {
        "package_name": name,
        "package_version": version,
        "license": main_license(paragraphs),
        "licenses": licenses,
    }


def listed(list_file):
    """(name, package) for each library of the list file, in file order."""
    entries = []
    for number, line in enumerate(read(list_file).splitlines(), start=1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        words = line.rsplit(None, 1)
        if len(words) != 2:
            sys.exit(f"generate_licenses.py: {list_file}:{number}: \"{line}\" names no package: "
                     "each line is the name the dialog shows, then the Debian package")
        entries.append((words[0], words[1]))
    return entries


def missing_message(missing):
    lines = ["generate_licenses.py: the licence data of the program is read from installed Debian packages,"
             " and these are not installed:"]
    lines += [f"  {package} (for {name})" for name, package in missing]
    lines.append("Install them with: apt-get install " + " ".join(package for _, package in missing))
    return "\n".join(lines)


def main(list_file, output):
    entries = [(name, package, installed_version(package)) for name, package in listed(list_file)]
    # All of them at once: one install command, not one failed build per package.
    missing = [(name, package) for name, package, version in entries if version is None]
    if missing:
        sys.exit(missing_message(missing))
    libraries = [library(name, package, version) for name, package, version in entries]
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
