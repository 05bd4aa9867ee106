#!/usr/bin/env python3
"""tests/scripts/notices_test.py SOURCE_DIR

scripts/windows/notices.py builds the Windows folder's licences from what each shipped binary
holds, and refuses a folder whose notices do not match it. The fixture is a small Qt bill of
materials in the form Qt's build writes: Core holds a bundled PCRE2 (with an attributed part of
its own) and an attributed SHA-3; Gui depends on Core and holds a bundled FreeType under
"FTL OR GPL-2.0-only"; a JPEG plugin that is not shipped holds libjpeg.
"""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = sys.argv.pop(1) if len(sys.argv) > 1 else "."
SCRIPT = os.path.join(SOURCE_DIR, "scripts", "windows", "notices.py")

SBOM = """SPDXVersion: SPDX-2.3
DocumentName: qtbase-6.8.2
SPDXID: SPDXRef-DOCUMENT

PackageName: qtbase
SPDXID: SPDXRef-Package-qtbase
PackageComment: <text>The whole
repository</text>

PackageName: BundledPcre2_Attribution_pcre2-sljit
SPDXID: SPDXRef-Package-qtbase-qt-3rdparty-sources-BundledPcre2-Attribution-pcre2-sljit
PackageLicenseConcluded: BSD-2-Clause
PackageComment: <text>
    Name: PCRE2 - Stack-less Just-In-Time Compiler
    Information extracted from:
     /src_dir/qtbase/src/3rdparty/pcre2/qt_attribution.json
    Entry index: 1
</text>
Relationship: SPDXRef-Package-qtbase CONTAINS SPDXRef-Package-qtbase-qt-3rdparty-sources-BundledPcre2-Attribution-pcre2-sljit

PackageName: BundledPcre2
SPDXID: SPDXRef-Package-qtbase-qt-bundled-3rdparty-module-BundledPcre2
PackageLicenseConcluded: LicenseRef-BSD-3-Clause-with-PCRE2-Binary-Like-Packages-Exception
PackageComment: <text>
    Name: PCRE2
    Information extracted from:
     /src_dir/qtbase/src/3rdparty/pcre2/qt_attribution.json
    Entry index: 0
</text>
Relationship: SPDXRef-Package-qtbase-qt-bundled-3rdparty-module-BundledPcre2 DEPENDS_ON SPDXRef-Package-qtbase-qt-module-PlatformModuleInternal
Relationship: SPDXRef-Package-qtbase-qt-bundled-3rdparty-module-BundledPcre2 DEPENDS_ON SPDXRef-Package-qtbase-qt-3rdparty-sources-BundledPcre2-Attribution-pcre2-sljit

PackageName: Platform_Attribution_kwin
SPDXID: SPDXRef-Package-qtbase-qt-3rdparty-sources-Platform-Attribution-kwin
PackageLicenseConcluded: BSD-3-Clause
Relationship: SPDXRef-Package-qtbase-qt-module-PlatformModuleInternal DEPENDS_ON SPDXRef-Package-qtbase-qt-3rdparty-sources-Platform-Attribution-kwin

PackageName: PlatformModuleInternal
SPDXID: SPDXRef-Package-qtbase-qt-module-PlatformModuleInternal

PackageName: Core_Attribution_sha3_keccak
SPDXID: SPDXRef-Package-qtbase-qt-3rdparty-sources-Core-Attribution-sha3-keccak
PackageLicenseConcluded: CC0-1.0
PackageComment: <text>
    Name: Secure Hash Algorithm SHA-3 - Keccak
    Information extracted from:
     /src_dir/qtbase/src/3rdparty/sha3/qt_attribution.json
    Entry index: 1
</text>

PackageName: Core
SPDXID: SPDXRef-Package-qtbase-qt-module-Core
PackageLicenseConcluded: LicenseRef-Qt-Commercial OR LGPL-3.0-only
Relationship: SPDXRef-Package-qtbase-qt-module-Core DEPENDS_ON SPDXRef-Package-qtbase-qt-module-PlatformModuleInternal
Relationship: SPDXRef-Package-qtbase-qt-module-Core DEPENDS_ON SPDXRef-Package-qtbase-system-3rdparty-WrapZLIB
Relationship: SPDXRef-Package-qtbase-qt-module-Core DEPENDS_ON SPDXRef-Package-qtbase-qt-bundled-3rdparty-module-BundledPcre2
Relationship: SPDXRef-Package-qtbase-qt-module-Core DEPENDS_ON SPDXRef-Package-qtbase-qt-3rdparty-sources-Core-Attribution-sha3-keccak

FileName: ./bin/Qt6Core.dll
SPDXID: SPDXRef-PackagedFile-qt-module-Core
FileCopyrightText: <text>Copyright (C) The Qt Company Ltd.</text>
Relationship: SPDXRef-Package-qtbase-qt-module-Core CONTAINS SPDXRef-PackagedFile-qt-module-Core

PackageName: BundledFreetype
SPDXID: SPDXRef-Package-qtbase-qt-bundled-3rdparty-module-BundledFreetype
PackageLicenseConcluded: FTL OR GPL-2.0-only
PackageComment: <text>
    Name: Freetype 2
    Information extracted from:
     /src_dir/qtbase/src/3rdparty/freetype/qt_attribution.json
</text>

PackageName: Gui
SPDXID: SPDXRef-Package-qtbase-qt-module-Gui
Relationship: SPDXRef-Package-qtbase-qt-module-Gui DEPENDS_ON SPDXRef-Package-qtbase-qt-module-Core
Relationship: SPDXRef-Package-qtbase-qt-module-Gui DEPENDS_ON SPDXRef-Package-qtbase-qt-bundled-3rdparty-module-BundledFreetype

FileName: ./bin/Qt6Gui.dll
SPDXID: SPDXRef-PackagedFile-qt-module-Gui
Relationship: SPDXRef-Package-qtbase-qt-module-Gui CONTAINS SPDXRef-PackagedFile-qt-module-Gui

PackageName: BundledLibjpeg
SPDXID: SPDXRef-Package-qtbase-qt-bundled-3rdparty-module-BundledLibjpeg
PackageLicenseConcluded: IJG
PackageComment: <text>
    Information extracted from:
     /src_dir/qtbase/src/3rdparty/libjpeg/qt_attribution.json
</text>

PackageName: QJpegPlugin
SPDXID: SPDXRef-Package-qtbase-qt-plugin-QJpegPlugin
Relationship: SPDXRef-Package-qtbase-qt-plugin-QJpegPlugin DEPENDS_ON SPDXRef-Package-qtbase-qt-bundled-3rdparty-module-BundledLibjpeg

FileName: ./plugins/imageformats/qjpeg.dll
SPDXID: SPDXRef-PackagedFile-qt-plugin-QJpegPlugin
Relationship: SPDXRef-Package-qtbase-qt-plugin-QJpegPlugin CONTAINS SPDXRef-PackagedFile-qt-plugin-QJpegPlugin

PackageName: WrapZLIB
SPDXID: SPDXRef-Package-qtbase-system-3rdparty-WrapZLIB
PackageLicenseConcluded: Zlib
"""

ATTRIBUTIONS = {
    # Qt's files break long strings across lines, which strict JSON refuses.
    "src/3rdparty/pcre2/qt_attribution.json": """[
  {"Id": "pcre2", "Name": "PCRE2", "LicenseFile": "LICENCE", "Copyright": "Copyright (c) 1997-2024
University of Cambridge"},
  {"Id": "pcre2-sljit", "Name": "PCRE2 - Stack-less Just-In-Time Compiler",
   "LicenseFile": "LICENCE-SLJIT"}
]""",
    "src/3rdparty/sha3/qt_attribution.json": """[
  {"Id": "sha3_endian", "LicenseFile": "BRG_ENDIAN_LICENSE"},
  {"Id": "sha3_keccak", "Name": "Secure Hash Algorithm SHA-3 - Keccak", "LicenseFile": "CC0_LICENSE"}
]""",
    "src/3rdparty/freetype/qt_attribution.json": """{"Id": "freetype", "Name": "Freetype 2",
  "LicenseFiles": ["LICENSE.txt"]}""",
    "src/3rdparty/libjpeg/qt_attribution.json": """{"Id": "libjpeg", "LicenseFile": "LICENSE"}""",
}
SOURCE_FILES = {
    "src/3rdparty/pcre2/LICENCE": "PCRE2 LICENCE",
    "src/3rdparty/pcre2/LICENCE-SLJIT": "SLJIT LICENCE",
    "src/3rdparty/sha3/BRG_ENDIAN_LICENSE": "BRG",
    "src/3rdparty/sha3/CC0_LICENSE": "CC0 of Keccak",
    "src/3rdparty/freetype/LICENSE.txt": "FreeType: FTL or GPLv2, see FTL.TXT",
    "src/3rdparty/libjpeg/LICENSE": "IJG",
    "LICENSES/FTL.txt": "The FreeType Project LICENSE",
    "LICENSES/GPL-2.0-only.txt": "GNU GPL 2",
    "LICENSES/CC0-1.0.txt": "CC0",
    "LICENSES/BSD-2-Clause.txt": "BSD 2",
    "LICENSES/LicenseRef-BSD-3-Clause-with-PCRE2-Binary-Like-Packages-Exception.txt": "PCRE2 BSD",
}


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


class Notices(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        root = self.work.name
        self.source = os.path.join(root, "qtbase")
        for relative, text in {**ATTRIBUTIONS, **SOURCE_FILES}.items():
            write(os.path.join(self.source, relative), text)
        self.sbom = os.path.join(root, "qtbase.spdx")
        write(self.sbom, SBOM)
        self.docs = os.path.join(root, "doc")
        for package in ("libz-mingw-w64-dev", "gcc-mingw-w64-base", "mingw-w64-common"):
            write(os.path.join(self.docs, package, "copyright"), package + " copyright")
        write(os.path.join(root, "libzip", "LICENSE"), "libzip licence")
        self.stage = os.path.join(root, "stage")

    def tearDown(self):
        self.work.cleanup()

    def ship(self, *names):
        for name in names:
            write(os.path.join(self.stage, name), "MZ")

    def run_notices(self, *extra):
        command = [sys.executable, SCRIPT, self.stage, "--qt-sbom", self.sbom + "=" + self.source,
                   "--source", "libzip=" + os.path.join(self.work.name, "libzip"), *extra]
        return subprocess.run(command, capture_output=True, text=True,
                              env={**os.environ, "TALVINOR_DOC_ROOT": self.docs})

    def index(self):
        with open(os.path.join(self.stage, "licenses", "THIRD-PARTY.txt"), encoding="utf-8") as handle:
            text = handle.read()
        sections, current = {}, None
        for line in text.splitlines():
            if line and not line.startswith(" "):
                current = line
                sections[current] = ""
            elif current:
                sections[current] += line + "\n"
        return sections

    def test_each_binary_gets_the_notices_of_what_it_holds(self):
        self.ship("Qt6Core.dll", "Qt6Gui.dll", "zlib1.dll", "talvinor.exe")
        result = self.run_notices("--link", "talvinor.exe=/prefix/lib/libzip.a",
                                  "--link", "talvinor.exe=/qt/lib/libQt6EntryPoint.a")
        self.assertEqual(result.returncode, 0, result.stderr)
        notices = os.path.join(self.stage, "licenses")
        shipped = sorted(os.path.relpath(os.path.join(folder, name), notices)
                         for folder, _, names in os.walk(notices) for name in names)
        # (binary, what its entry must name, what it must not)
        cases = [
            ("Qt6Core.dll",
             ["qt-third-party/pcre2-LICENCE", "qt-third-party/pcre2-sljit-LICENCE-SLJIT",
              "qt-third-party/sha3_keccak-CC0_LICENSE", "mingw-w64-runtime.txt"],
             ["kwin", "BRG_ENDIAN", "zlib.txt"]),
            ("Qt6Gui.dll",
             ["qt-third-party/freetype-LICENSE.txt", "qt-third-party/FTL.txt",
              "qt-third-party/GPL-2.0-only.txt"],
             ["pcre2", "sha3"]),
            ("talvinor.exe", ["libzip.txt", "gcc-runtime.txt"], ["EntryPoint", "pugixml"]),
            ("zlib1.dll", ["zlib.txt"], []),
        ]
        sections = self.index()
        for binary, present, absent in cases:
            with self.subTest(binary=binary):
                self.assertIn(binary, sections)
                for notice in present:
                    self.assertIn(notice, sections[binary])
                    self.assertIn(notice, shipped)
                for word in absent:
                    self.assertNotIn(word, sections[binary])
        with open(os.path.join(notices, "qt-third-party", "pcre2-LICENCE"), encoding="utf-8") as handle:
            self.assertEqual(handle.read(), "PCRE2 LICENCE")
        # What no shipped binary holds is not in the folder.
        for word in ("libjpeg", "IJG", "kwin", "pugixml", "BRG_ENDIAN"):
            self.assertFalse([name for name in shipped if word in name], word)

    def test_a_folder_the_notices_do_not_cover_is_refused(self):
        # (what is shipped, options, what the refusal names)
        cases = [
            (["Qt6Core.dll", "Qt6Unknown.dll"], [], "Qt6Unknown.dll"),
            (["talvinor.exe"], ["--link", "talvinor.exe=/prefix/lib/libfoo.a"], "libfoo.a"),
            (["imageformats/qjpeg.dll"], [], "LICENSE"),
            (["Qt6Core.dll", "licenses/old-notice.txt"], [], "old-notice.txt"),
        ]
        for shipped, options, named in cases:
            with self.subTest(shipped=shipped):
                self.tearDown()
                self.setUp()
                if "imageformats/qjpeg.dll" in shipped:
                    os.remove(os.path.join(self.source, "src/3rdparty/libjpeg/LICENSE"))
                self.ship(*shipped)
                result = self.run_notices(*options)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn(named, result.stderr)

    def test_notices_written_by_the_packer_are_kept_when_named(self):
        self.ship("Qt6Core.dll", "licenses/Qt-LGPL-3.0.txt")
        result = self.run_notices("--keep", "Qt-LGPL-3.0.txt")
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
