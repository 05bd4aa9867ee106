#!/usr/bin/env bash
# tests/windows/compare_reports.sh LINUX_WRITER WINDOWS_WRITER.exe
# Both builds of tests/report/write_worked_example write the worked example's reports (the
# Windows one under Wine, in a folder with a Cyrillic name, its .docx by the built-in document
# server because Word is missing): the .xlsx must be the same bytes, the notices must name the
# files by their Windows paths, and Debian's Python readers must read the Windows files as they
# read the Linux ones.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linuxWriter=$(realpath "$1")
windowsWriter=$(realpath "$2")
work=$(mktemp -d /tmp/talvinor-reports.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mkdir -p "$work/linux" "$work/windows"
"$linuxWriter" "$work/linux" >"$work/linux.notices"
# The DLLs of the build the writer comes from: the bin/ folders of its prefixes (the MinGW
# runtime of the compiler that built it among them).
build=$(dirname "$windowsWriter")
while [ "$build" != / ] && [ ! -f "$build/.windows-prefixes" ]; do build=$(dirname "$build"); done
dlls=
IFS=';' read -r -a prefixes <<<"$(cat "$build/.windows-prefixes" 2>/dev/null)"
for prefix in "${prefixes[@]}"; do dlls="$dlls$prefix/bin:"; done
"$root/scripts/windows/wine-run" --dlls "$dlls" "$windowsWriter" "Z:${work//\//\\}\\windows" |
  tr -d '\r' >"$work/windows.notices"
linux="$work/linux/Опись №3"
windows="$work/windows/Опись №3"

cmp "$windows/_12_3_заверитель.xlsx" "$linux/_12_3_заверитель.xlsx" ||
  fail "the Windows .xlsx differs from the Linux one"
cmp "$windows/data/_12_3_заверитель.data" "$linux/data/_12_3_заверитель.data" ||
  fail "the snapshots differ"
windowsFolder="Z:${work//\//\\}\\windows\\Опись №3"
for extension in xlsx docx; do
  grep -qxF "$windowsFolder\\_12_3_заверитель.$extension" "$work/windows.notices" ||
    fail "no notice names $windowsFolder\\_12_3_заверитель.$extension: $(cat "$work/windows.notices")"
done
for side in linux windows; do
  folder="$work/$side/Опись №3"
  /usr/bin/python3 "$root/tests/support/read_xlsx.py" workbook "$folder/_12_3_заверитель.xlsx" \
    >"$work/$side.workbook" || fail "openpyxl cannot read the $side .xlsx"
  /usr/bin/python3 "$root/tests/support/read_docx.py" paragraphs "$folder/_12_3_заверитель.docx" \
    >"$work/$side.paragraphs" || fail "python-docx cannot read the $side .docx"
done
diff "$work/linux.workbook" "$work/windows.workbook" || fail "openpyxl reads the workbooks apart"
diff "$work/linux.paragraphs" "$work/windows.paragraphs" || fail "python-docx reads the documents apart"
grep -q "Всего в опись внесена 20 (двадцать) ед.хр. с № 1 по № 25" "$work/windows.paragraphs" ||
  fail "the Windows .docx lacks the total"
echo "PASS: the Windows build's .xlsx is the Linux one byte for byte; both documents read the same"
