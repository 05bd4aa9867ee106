#!/usr/bin/env python3
"""scripts/windows/notices.py STAGE [--qt-sbom FILE=SOURCE]... [--link BINARY=LIBRARY]...
                             [--source NAME=FOLDER]... [--keep NOTICE]...

Writes STAGE/licenses/ from what is compiled into each binary the folder ships, and checks it:
  - a Qt binary's parts come from Qt's bill of materials (the SPDX documents Qt's build installs
    under sbom/, made for the configured features): the third-party packages its module or
    plugin depends on, each with the licence files its attribution names (in SOURCE, the Qt
    source tree of that document);
  - the program's parts are the static libraries its link line names (--link BINARY= names a
    program that links none);
  - the runtime DLLs are known by name.
Notices written before (Qt's own licence) are named by --keep.
Each part's notice is copied once into licenses/, and licenses/THIRD-PARTY.txt says which binary
holds which part under which notice. Fails when a shipped binary has no known composition, a
part has no licence file, or licenses/ holds a notice of nothing shipped.
"""

import json
import os
import re
import shutil
import sys

# The runtime DLLs and the static libraries of our own prefix, by file name: the part, the
# notice file in licenses/, and where its text comes from ("doc:" a Debian copyright file).
KNOWN_DLLS = {
    "zlib1.dll": [("zlib", "zlib.txt", "doc:libz-mingw-w64-dev")],
    "libstdc++-6.dll": [("GCC runtime library", "gcc-runtime.txt", "doc:gcc-mingw-w64-base")],
    "libgcc_s_seh-1.dll": [("GCC runtime library", "gcc-runtime.txt", "doc:gcc-mingw-w64-base")],
    "libwinpthread-1.dll": [("MinGW-w64 winpthreads", "mingw-w64-runtime.txt",
                             "doc:mingw-w64-common")],
}
KNOWN_STATIC = {
    "libzip.a": ("libzip", "libzip.txt", "source:libzip:LICENSE"),
    "libpugixml.a": ("pugixml", "pugixml.txt", "source:pugixml:LICENSE.md"),
}
# Every binary the MinGW compilers link carries the MinGW-w64 start-up code and parts of GCC's
# static runtime library (libgcc).
LINKED_INTO_ALL = [
    ("MinGW-w64 runtime start-up code", "mingw-w64-runtime.txt", "doc:mingw-w64-common"),
    ("GCC runtime library (libgcc)", "gcc-runtime.txt", "doc:gcc-mingw-w64-base"),
]


def fail(message):
    print("notices: " + message, file=sys.stderr)
    sys.exit(1)


def parse_spdx(path):
    """Packages (by SPDXID), files (SPDXID to name) and relationships of a tag:value document."""
    packages, files, relationships = {}, {}, []
    current = None
    with open(path, encoding="utf-8") as handle:
        text = handle.read()
    # Multi-line values are wrapped in <text>...</text>.
    pattern = re.compile(r"^([A-Za-z]+): (?:<text>(.*?)</text>|([^\n]*))$", re.M | re.S)
    for match in pattern.finditer(text):
        tag = match.group(1)
        value = match.group(2) if match.group(2) is not None else match.group(3)
        value = value.strip()
        if tag == "PackageName":
            current = {"name": value, "kind": "package"}
        elif tag == "FileName":
            current = {"name": value, "kind": "file"}
        elif tag == "SPDXID" and current is not None:
            (packages if current["kind"] == "package" else files)[value] = current
            current["id"] = value
        elif tag == "Relationship":
            parts = value.split()
            if len(parts) == 3:
                relationships.append(tuple(parts))
        elif current is not None:
            current[tag] = value
    return packages, files, relationships


class QtDocument:
    def __init__(self, sbom, source):
        self.source = source
        self.packages, self.files, self.relationships = parse_spdx(sbom)
        self.contains = {}
        self.depends = {}
        for left, kind, right in self.relationships:
            if kind == "CONTAINS":
                self.contains.setdefault(left, []).append(right)
            if kind == "DEPENDS_ON":
                self.depends.setdefault(left, []).append(right)
        self.owner = {}
        for package, items in self.contains.items():
            for item in items:
                if item in self.files:
                    self.owner[item] = package

    def package_of(self, relative):
        """The package whose file is the shipped binary (bin/Qt6Core.dll, plugins/...)."""
        for file_id, entry in self.files.items():
            name = entry["name"].lstrip("./")
            if name.lower() == relative.lower() and file_id in self.owner:
                return self.owner[file_id]
        return None

    def third_party(self, package):
        """The third-party packages compiled into the binary of this package: its bundled
        libraries and the attributed sources, theirs too; not other Qt modules (each is a binary
        of its own) nor the system's libraries (DLLs of their own)."""
        found, seen, todo = [], {package}, [package]
        while todo:
            for item in self.depends.get(todo.pop(), []):
                if item in seen or item not in self.packages:
                    continue
                seen.add(item)
                if "-qt-bundled-3rdparty-module-" in item or "-qt-3rdparty-sources-" in item:
                    found.append(item)
                    todo.append(item)
        return found

    def attribution(self, package):
        """The attribution entry Qt took this package's information from, if any."""
        comment = self.packages[package].get("PackageComment", "")
        where = re.search(r"Information extracted from:\s*(\S+)", comment)
        if not where:
            return None, None
        index = re.search(r"Entry index:\s*(\d+)", comment)
        path = where.group(1)
        # The document names it reproducibly, below /src_dir/<module>/.
        for candidate in (path, re.sub(r"^/src_dir/[^/]+/", "", path)):
            full = os.path.join(self.source, candidate.lstrip("/"))
            if os.path.isfile(full):
                # Qt's attribution files break long strings across lines.
                with open(full, encoding="utf-8") as handle:
                    data = json.loads(handle.read(), strict=False)
                entries = data if isinstance(data, list) else [data]
                entry = entries[int(index.group(1))] if index else entries[0]
                return entry, os.path.dirname(full)
        fail("the attribution file %s of %s is not in %s" % (path, package, self.source))
        return None, None


def debian_copyright(package):
    # TALVINOR_DOC_ROOT: where a test keeps its stand-ins of Debian's copyright files.
    return os.path.join(os.environ.get("TALVINOR_DOC_ROOT", "/usr/share/doc"), package, "copyright")


def main(argv):
    stage = argv[1]
    sboms, links, sources, keep = [], {}, {}, set()
    args = argv[2:]
    while args:
        option, value = args[0], args[1]
        args = args[2:]
        if option == "--qt-sbom":
            sbom, source = value.split("=", 1)
            sboms.append(QtDocument(sbom, source))
        elif option == "--link":
            binary, library = value.split("=", 1)
            links.setdefault(binary, [])
            if library:
                links[binary].append(library)
        elif option == "--keep":
            keep.add(value)
        elif option == "--source":
            name, folder = value.split("=", 1)
            sources[name] = folder
        else:
            fail("unknown option " + option)

    notices = os.path.join(stage, "licenses")
    os.makedirs(notices, exist_ok=True)
    index = []  # (binary, part, licence, notice files)
    written = set()

    def copy_notice(target, origin):
        destination = os.path.join(notices, target)
        if target in written:
            return target
        if origin.startswith("doc:"):
            path = debian_copyright(origin[4:])
        elif origin.startswith("source:"):
            _, name, relative = origin.split(":", 2)
            if name not in sources:
                fail("no source folder given for " + name)
            path = os.path.join(sources[name], relative)
        else:
            path = origin
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            fail("the licence of %s is missing: %s" % (target, path))
        os.makedirs(os.path.dirname(destination), exist_ok=True)
        shutil.copyfile(path, destination)
        written.add(target)
        return target

    binaries = []
    for folder, _, names in os.walk(stage):
        for name in names:
            if name.lower().endswith((".dll", ".exe", ".com")):
                binaries.append(os.path.relpath(os.path.join(folder, name), stage).replace(os.sep, "/"))
    binaries.sort()

    for binary in binaries:
        base = os.path.basename(binary)
        parts = []
        if base in KNOWN_DLLS:
            for part, target, origin in KNOWN_DLLS[base]:
                parts.append((part, "", [copy_notice(target, origin)]))
        elif binary in links:
            for library in links[binary]:
                name = os.path.basename(library)
                if re.match(r"libQt6\w*\.a$", name):
                    continue  # Qt's own code: Qt's licence below
                if name not in KNOWN_STATIC:
                    fail("%s links %s, whose licence is not known here" % (binary, library))
                part, target, origin = KNOWN_STATIC[name]
                parts.append((part, "", [copy_notice(target, origin)]))
        else:
            # A Qt module or plugin: DLLs beside the exe are bin/ in Qt's prefix, plugins stay.
            relative = ("bin/" + binary) if "/" not in binary else ("plugins/" + binary)
            document, package = None, None
            for candidate in sboms:
                package = candidate.package_of(relative)
                if package:
                    document = candidate
                    break
            if not package:
                fail("%s is in no bill of materials of Qt and no known runtime" % binary)
            for item in document.third_party(package):
                entry, folder = document.attribution(item)
                info = document.packages[item]
                licence = info.get("PackageLicenseConcluded", info.get("PackageLicenseDeclared", ""))
                name = (entry or {}).get("Name") or info["name"]
                files = []
                if entry:
                    listed = entry.get("LicenseFiles") or entry.get("LicenseFile") or []
                    if isinstance(listed, str):
                        listed = [listed]
                    key = entry.get("Id") or info["name"]
                    for licence_file in listed:
                        files.append(copy_notice("qt-third-party/%s-%s" % (key, os.path.basename(licence_file)),
                                                 os.path.join(folder, licence_file)))
                # And the texts of the licences it is under (FreeType's own file only names
                # the FTL, for one).
                for identifier in re.findall(r"[A-Za-z0-9.+-]+", licence):
                    if identifier in ("AND", "OR", "WITH", "NOASSERTION", "NONE"):
                        continue
                    text = os.path.join(document.source, "LICENSES", identifier + ".txt")
                    if os.path.isfile(text):
                        files.append(copy_notice("qt-third-party/%s.txt" % identifier, text))
                    elif not files:
                        fail("%s holds %s under %s, whose text is not in %s" % (binary, name, identifier, document.source))
                if not files:
                    fail("%s holds %s (%s) but no licence text of it is known" % (binary, name, licence))
                parts.append((name, licence, files))
        for part, target, origin in LINKED_INTO_ALL:
            if not any(target in files for _, _, files in parts):
                parts.append((part, "", [copy_notice(target, origin)]))
        index.append((binary, parts))

    # Nothing in licenses/ that no shipped binary holds.
    for folder, _, names in os.walk(notices):
        for name in names:
            relative = os.path.relpath(os.path.join(folder, name), notices).replace(os.sep, "/")
            if relative not in written and relative not in keep:
                fail("licenses/%s is the notice of nothing this folder ships" % relative)

    with open(os.path.join(notices, "THIRD-PARTY.txt"), "w", encoding="utf-8", newline="\r\n") as out:
        out.write("What each program file of this folder holds besides its own code, and the notice\n"
                  "of each part (in this folder). Qt itself: Qt-SOURCE.txt.\n")
        for binary, parts in index:
            out.write("\n%s\n" % binary)
            for part, licence, files in parts:
                out.write("  %s%s: %s\n" % (part, " (%s)" % licence if licence else "", ", ".join(files)))


if __name__ == "__main__":
    main(sys.argv)
