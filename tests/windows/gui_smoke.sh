#!/usr/bin/env bash
# tests/windows/gui_smoke.sh ZIP LINUX_PROGRAM [SCREENSHOT.png]
# The Windows program, unpacked from its zip alone (no build folder on Wine's search path), run
# under Wine and Xvfb and driven like a user on the worked example in a folder with a Cyrillic
# name: the window comes up with its title and both menu titles; «Подготовка» fills the preview; «Сформировать отчет»
# writes both documents, each announced by its notice; closing the window saves talvinor.ini.
# The Linux program is driven the same way: the two .xlsx files must be the same bytes and the
# two .docx the same paragraphs, as the Python readers (Debian's interpreter) see them. With SCREENSHOT, the window after
# the preparation is saved there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
zip=$(realpath "$1")
linuxProgram=$(realpath "$2")
screenshot=${3:-}
cache=${TALVINOR_WINDOWS_CACHE:-$HOME/.cache/talvinor-windows-trixie}
work=$(mktemp -d /tmp/talvinor-smoke.XXXXXX)
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# The folder's Cyrillic name reaches Wine only through a UTF-8 locale; a minimal install sets none.
case $(locale charmap 2>/dev/null) in
  UTF-8) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac

# A display of our own; Xvfb picks a free number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
server=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

# wait_window PATTERN [SECONDS] [NOT-ID]: the id of a visible window whose name matches.
wait_window() {
  local id
  for _ in $(seq $((${2:-30} * 4))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "${3:-none}" | head -1) || true
    [ -z "$id" ] || { echo "$id"; return 0; }
    sleep 0.25
  done
  return 1
}
# dismiss ID: Return in the dialog (it has the focus once we give it), then waits for it to go.
dismiss() {
  xdotool windowfocus "$1" 2>/dev/null || true
  sleep 0.3
  xdotool key Return
  for _ in $(seq 40); do
    xdotool search --onlyvisible --name '^Информация$' 2>/dev/null | grep -qx "$1" || return 0
    sleep 0.25
  done
  fail "the dialog $1 stays"
}
capture() { xwd -id "$1" -silent >"$work/capture.xwd"; }
# Dark pixels in the preview (below the menu bar, the captions and the lists).
previewInk() {
  capture "$1"
  python3 "$here/xwd_to_png.py" --dark "$work/capture.xwd" 12 300 750 190
}

# drive NAME COMMAND...: the whole session in $work/NAME/Опись №3; leaves the program running.
drive() {
  local name=$1
  shift
  local folder="$work/$name/Опись №3"
  mkdir -p "$folder/data"
  cp "$here/worked_example.ini" "$folder/talvinor.ini"
  (cd "$folder" && exec "$@" >"$work/$name.log" 2>&1) &
  program=$!
  window=$(wait_window 'тальвинор$' 90) || fail "$name: no main window ($(cat "$work/$name.log"))"
  local title
  title=$(xdotool getwindowname "$window")
  [ "$title" = "ВЕСМАР(+) - тальвинор" ] || fail "$name: the window is called \"$title\""
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # Painted, with an empty preview (a window not yet painted is black).
  local ink=
  for _ in $(seq 80); do
    ink=$(previewInk "$window")
    [ "$ink" -ge 1000 ] || break
    sleep 0.25
  done
  [ "$ink" -lt 1000 ] || fail "$name: the window is not painted, or the preview is not empty"
  # Both menu titles drawn in the bar, none moved into its extension button: ink where «Файл»
  # and where «Справка» begin, at any menu font from the designed one to 16 px.
  for title in "Файл 6" "Справка 70"; do
    ink=$(python3 "$here/xwd_to_png.py" --dark "$work/capture.xwd" "${title#* }" 2 24 14)
    [ "$ink" -ge 15 ] || fail "$name: the menu title «${title% *}» is not drawn (dark pixels: $ink)"
  done

  # «Подготовка»: 10 stands in two lists, so a warning comes first; then the preview.
  xdotool mousemove --window "$window" 47 $((HEIGHT - 25)) click 1
  dismiss "$(wait_window '^Информация$' 30)" || fail "$name: no warning after «Подготовка»"
  sleep 1
  ink=$(previewInk "$window")
  # Lines of text, not an unpainted or a white area.
  [ "$ink" -gt 2000 ] && [ "$ink" -lt 40000 ] || fail "$name: no preview (dark pixels: $ink)"
  if [ -n "$screenshot" ] && [ "$name" = windows ]; then
    python3 "$here/xwd_to_png.py" "$work/capture.xwd" "$screenshot"
  fi

  # «Сформировать отчет»: a notice after each document.
  xdotool mousemove --window "$window" 230 $((HEIGHT - 25)) click 1
  local notice
  notice=$(wait_window '^Информация$' 60) || fail "$name: no notice after the .xlsx"
  [ -f "$folder/_12_3_заверитель.xlsx" ] || fail "$name: no .xlsx"
  dismiss "$notice"
  notice=$(wait_window '^Информация$' 60 "$notice") || fail "$name: no notice after the .docx"
  [ -f "$folder/_12_3_заверитель.docx" ] || fail "$name: no .docx"
  [ -f "$folder/data/_12_3_заверитель.data" ] || fail "$name: no snapshot in data"
  dismiss "$notice"
}

# ---- Windows: the zip alone, in Wine's prefix of the build (made by wine-run).
mkdir -p "$work/zip"
(cd "$work/zip" && unzip -q "$zip")
exe=$(find "$work/zip" -maxdepth 2 -name talvinor.exe | head -1)
cmp -s "$(dirname "$exe")/README.txt" "$root/resources/guide/guide-ru.md" ||
  fail "the zip's README.txt is not the guide resources/guide/guide-ru.md"
"$root/scripts/windows/wine-run" cmd.exe /c exit 0
export WINEPREFIX=${TALVINOR_WINEPREFIX:-$cache/wine} WINEDEBUG=-all
# The Linux settings of the calling shell are not the Windows program's (Wine passes them on).
drive windows env -u QT_QPA_PLATFORM -u QT_PLUGIN_PATH wine "$exe"
windowsFolder="$work/windows/Опись №3"
rm "$windowsFolder/talvinor.ini"
xdotool windowfocus "$window" 2>/dev/null || true
sleep 0.3
xdotool key alt+F4
for _ in $(seq 120); do kill -0 "$program" 2>/dev/null || break; sleep 0.25; done
! kill -0 "$program" 2>/dev/null || fail "windows: the program does not end on Alt+F4"
grep -q '^fond_Text=12' "$windowsFolder/talvinor.ini" || fail "windows: closing did not save talvinor.ini"
echo "windows: window, preview, both documents, talvinor.ini saved on close"
# Qt's platform starts DPI-unaware, as the manifest declares: Windows refuses nothing.
! grep -q 'SetProcessDpiAwareness' "$work/windows.log" ||
  fail "windows: Qt asked for a DPI awareness the manifest refuses: $(cat "$work/windows.log")"

# ---- The console: talvinor.com from a console, as cmd runs it (it prefers .com to .exe).
tools="$(dirname "$zip")/tests/console"
windowsPath() { printf 'Z:%s' "${1//\//\\}"; }
# console MODE NAME ARGS...: talvinor.com with ARGS, started by the launcher in a terminal;
# $work/NAME.txt gets the console, its exit code and code page ("file": output in NAME.txt.bytes).
console() {
  local mode=$1 name=$2
  shift 2
  printf '%q ' wine "$(windowsPath "$tools/console_launcher.exe")" "$mode" \
    "$(windowsPath "$work/$name.txt")" "$(windowsPath "$(dirname "$exe")/talvinor.com")" "$@" \
    >"$work/$name.run"
  script -qec "bash $work/$name.run" /dev/null </dev/null >"$work/$name.terminal" 2>&1 || true
  [ -f "$work/$name.txt" ] || fail "console $name: nothing written ($(cat "$work/$name.terminal"))"
}
console console version --version
grep -qxF "Тальвинор $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$(dirname "$zip")/CMakeCache.txt")" \
  "$work/version.txt" || fail "talvinor.com --version: $(cat "$work/version.txt")"
grep -qx 'exit=0' "$work/version.txt" || fail "talvinor.com --version: $(cat "$work/version.txt")"
grep -qx 'codepage=866' "$work/version.txt" || fail "talvinor.com changed the console's code page"
console console help '/?'
grep -q '^Использование: talvinor' "$work/help.txt" || fail "talvinor.com /?: $(cat "$work/help.txt")"
grep -qF 'DATA\_12_3_заверитель.data' "$work/help.txt" || fail "the help's examples are not Windows paths"
console console missing --report 'нет такого.data'
grep -qx 'exit=1' "$work/missing.txt" || fail "a failed report does not end talvinor.com with 1: $(cat "$work/missing.txt")"
echo "windows: talvinor.com prints Russian on the console, keeps its code page, returns the exit code"

# ---- A report open in Excel: the file is held with reading shared only; the words say so.
(cd "$windowsFolder" && exec wine "$tools/hold_file.exe" '_12_3_заверитель.xlsx' 30 >"$work/held" 2>&1) &
holder=$!
for _ in $(seq 80); do grep -q held "$work/held" 2>/dev/null && break; sleep 0.25; done
grep -q held "$work/held" || fail "the file could not be held: $(cat "$work/held")"
console file held --report --xlsx --folder "$(windowsPath "$windowsFolder")" \
  "$(windowsPath "$windowsFolder/data/_12_3_заверитель.data")"
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
grep -q 'открыт в другой программе (например, в Excel). Закройте его и повторите.' "$work/held.txt.bytes" ||
  fail "a held report is not told as held: $(cat "$work/held.txt.bytes")"
! grep -q 'Нет прав' "$work/held.txt.bytes" || fail "a held report is told as a refused right"
echo "windows: a report held open as Excel holds it is told as open in another program"

# ---- Paths longer than Windows takes: refused before anything is written, with the length.
# A folder of 230 characters as Windows sees it (Z: and the path): it can be entered, but the
# temporary file in its DATA is longer than 259.
long=$(python3 -c '
import sys
path = sys.argv[1] + "/long/Опись №3"
while len(path) < 228:
    path += "/" + "д" * min(100, 227 - len(path))
print(path)' "$work")
mkdir -p "$long"
cp "$windowsFolder/data/_12_3_заверитель.data" "$work/long.data"
console file long --report --xlsx --folder "$(windowsPath "$long")" "$(windowsPath "$work/long.data")"
grep -q 'слишком длинный: при записи он займёт [0-9]* символов, а Windows допускает не больше 259' \
  "$work/long.txt.bytes" || fail "a long path is not refused: $(cat "$work/long.txt.bytes")"
[ -z "$(ls -A "$long")" ] || fail "something was written into the long folder: $(ls -A "$long")"
longer="$long/$(printf 'г%.0s' $(seq 45))" # 276: no working folder
mkdir -p "$longer"
console file longer --report --xlsx --folder "$(windowsPath "$longer")" "$(windowsPath "$work/long.data")"
# Windows refuses to work in the folder; Wine enters it, and the report refuses its paths.
grep -Eq 'её путь длиной [0-9]+ символов длиннее 258|слишком длинный: при записи он займёт [0-9]+' \
  "$work/longer.txt.bytes" ||
  fail "a folder longer than Windows takes is not told: $(cat "$work/longer.txt.bytes")"
[ -z "$(ls -A "$longer")" ] || fail "something was written into the longer folder"
echo "windows: paths longer than Windows takes are refused before anything is written"

# ---- The installer: install, per-user reports, upgrade, uninstall, in a prefix of its own.
"$here/msi_roundtrip.sh" "$(dirname "$zip")" "$windowsFolder/data/_12_3_заверитель.data"

# ---- Linux: the same session.
ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb drive linux "$linuxProgram"
kill "$program" 2>/dev/null || true
linuxFolder="$work/linux/Опись №3"

cmp "$windowsFolder/_12_3_заверитель.xlsx" "$linuxFolder/_12_3_заверитель.xlsx" ||
  fail "the .xlsx of the Windows program differs from the Linux one"
/usr/bin/python3 "$root/tests/support/read_xlsx.py" cells "$windowsFolder/_12_3_заверитель.xlsx" >"$work/cells" ||
  fail "openpyxl cannot read the Windows .xlsx"
grep -q "Всего в опись внесена 20 (двадцать) ед.хр." "$work/cells" || fail "the .xlsx lacks the total"
for side in windows linux; do
  /usr/bin/python3 "$root/tests/support/read_docx.py" paragraphs "$work/$side/Опись №3/_12_3_заверитель.docx" \
    >"$work/$side.paragraphs" || fail "python-docx cannot read the $side .docx"
done
diff "$work/windows.paragraphs" "$work/linux.paragraphs" || fail "the .docx paragraphs differ"
grep -q "Всего в опись внесена 20 (двадцать) ед.хр. с № 1 по № 25" "$work/windows.paragraphs" ||
  fail "the .docx lacks the total"
echo "PASS: the .xlsx is the Linux one byte for byte; the .docx reads the same"
