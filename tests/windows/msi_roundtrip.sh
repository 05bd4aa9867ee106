#!/usr/bin/env bash
# tests/windows/msi_roundtrip.sh BUILD_DIR DATA_FILE
# The installer under Wine, in a fresh prefix of its own: a silent install puts the program
# into Program Files\Тальвинор with a Start-menu entry «Тальвинор» (with --user-folder) and an
# Apps & features entry; the installed program writes its reports in the per-user folder; a
# package of a higher version replaces it in place (the user's files stay); a silent uninstall
# leaves no file of the package.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(realpath "$1")
data=$(realpath "$2")
work=$(mktemp -d /tmp/talvinor-msi.XXXXXX)
# Wine links the user's Documents to the home's: a home of the test's own.
mkdir -p "$work/home"
export HOME="$work/home" WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all LANG=C.UTF-8
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
windowsPath() { printf 'Z:%s' "${1//\//\\}"; }

msi=$(find "$build" -maxdepth 1 -name 'talvinor-1.5.*-win64.msi' | head -1)
[ -n "$msi" ] || fail "no installer in $build"
stage=$(find "$build/package" -mindepth 1 -maxdepth 1 -type d -name 'talvinor-*-win64' | head -1)
release=$(basename "$msi" | sed 's/^talvinor-1\.5\.\([0-9]*\)-win64\.msi$/\1/')
mkdir -p "$work/next"
"$root/scripts/windows/msi" "$stage" "$work/next" --release $((release + 1)) >/dev/null
next=$(find "$work/next" -name '*.msi')

WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >/dev/null 2>&1
wineserver -w
drive="$WINEPREFIX/drive_c"
installed="$drive/Program Files/Тальвинор"
entries() { find "$drive" -name 'Тальвинор.lnk' 2>/dev/null; }
uninstallEntries() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | grep -c 'DisplayVersion.*1\.5\.' || true
}
displayVersion() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | sed -n 's/.*DisplayVersion[[:space:]]*REG_SZ[[:space:]]*//p' | grep '^1\.5\.' | head -1
}

wine msiexec /i "$(windowsPath "$msi")" /qn || fail "the silent install failed"
wineserver -w
[ -f "$installed/talvinor.exe" ] && [ -f "$installed/talvinor.com" ] ||
  fail "nothing in Program Files: $(ls "$drive/Program Files")"
[ -n "$(entries)" ] || fail "no Start-menu entry «Тальвинор»: $(find "$drive" -name '*.lnk' | grep -v Wine)"
strings -el "$(entries | head -1)" | grep -q -- '--user-folder' ||
  fail "the Start-menu entry does not start the program with --user-folder"
[ "$(displayVersion)" = "1.5.$release" ] || fail "no Apps & features entry of 1.5.$release"
# The extension's default program stays whoever's it was (here nobody's).
wine reg query 'HKLM\Software\Classes\.data' /ve 2>/dev/null | tr -d '\r' |
  grep -E 'REG_SZ[[:space:]]+[^[:space:]]' | grep -qv 'value not set' &&
  fail "the installer took the .data extension over"
wine reg query 'HKLM\Software\Classes\.data\OpenWithList\talvinor.exe' >/dev/null 2>&1 ||
  fail "no «Открыть с помощью» entry for .data"
echo "msi: installed silently into Program Files, Start-menu entry, Apps & features 1.5.$release"

# The installed program, as the Start-menu entry starts it, writes into the user's folder.
(cd "$installed" && wine ./talvinor.com --user-folder --report --xlsx "$(windowsPath "$data")") \
  >"$work/report.log" 2>&1 || fail "the installed program failed: $(cat "$work/report.log")"
report=$(find -L "$drive/users" -path '*/Тальвинор/_12_3_заверитель.xlsx' | head -1)
[ -n "$report" ] || fail "no report in the per-user folder: $(cat "$work/report.log")"
[ ! -e "$installed/_12_3_заверитель.xlsx" ] || fail "a report landed in Program Files"
echo "msi: the installed program writes its reports in $(dirname "${report#"$drive/"}")"

# The installed window with a 16 px menu font (Wine's default fits the designed bar): the bar
# grows and both titles are drawn in it.
python3 - >"$work/menufont" <<'PY'
import struct
face = "Tahoma".encode("utf-16-le")
print((struct.pack("<iiiii", -16, 0, 0, 0, 400) + bytes([0, 0, 0, 1, 0, 0, 0, 0]) + face +
       bytes(64 - len(face))).hex())
PY
wine reg add 'HKCU\Control Panel\Desktop\WindowMetrics' /v MenuFont /t REG_BINARY \
  /d "$(cat "$work/menufont")" /f >/dev/null 2>&1
wineserver -w
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
(cd "$installed" && exec wine ./talvinor.exe --user-folder >"$work/window.log" 2>&1) &
disown
window=
for _ in $(seq 240); do
  window=$(xdotool search --onlyvisible --name 'тальвинор$' 2>/dev/null | head -1) || true
  [ -z "$window" ] || break
  sleep 0.25
done
[ -n "$window" ] || fail "the installed program shows no window: $(cat "$work/window.log")"
sleep 3
xwd -id "$window" -silent >"$work/window.xwd"
eval "$(xdotool getwindowgeometry --shell "$window")"
for title in "Файл 6" "Справка 70"; do
  ink=$(python3 "$here/xwd_to_png.py" --dark "$work/window.xwd" "${title#* }" 2 24 16)
  [ "$ink" -ge 15 ] || fail "with a 16 px menu font the title «${title% *}» is not drawn ($ink)"
done
[ "$HEIGHT" -gt 570 ] || fail "with a 16 px menu font the window did not grow: $HEIGHT"
xdotool windowclose "$window" 2>/dev/null || true
wineserver -k 2>/dev/null || true
wineserver -w
kill "$server" 2>/dev/null || true
server=
echo "msi: with a 16 px menu font both titles are drawn, the window $HEIGHT px tall"

wine msiexec /i "$(windowsPath "$next")" /qn || fail "the upgrade failed"
wineserver -w
[ "$(displayVersion)" = "1.5.$((release + 1))" ] || fail "the upgrade did not replace 1.5.$release"
[ "$(uninstallEntries)" -eq 1 ] || fail "two versions are installed side by side"
[ -f "$installed/talvinor.exe" ] || fail "the upgrade left no program"
[ -f "$report" ] || fail "the upgrade lost the user's report"
echo "msi: 1.5.$((release + 1)) replaced 1.5.$release in place; the user's files stay"

wine msiexec /x "$(windowsPath "$next")" /qn || fail "the silent uninstall failed"
wineserver -w
[ ! -e "$installed" ] || fail "files of the package stay: $(find "$installed" | head)"
[ -z "$(entries)" ] || fail "the Start-menu entry stays"
[ "$(uninstallEntries)" -eq 0 ] || fail "the Apps & features entry stays"
[ -f "$report" ] || fail "the uninstall removed the user's report"
echo "PASS: msi install, per-user reports, upgrade in place, uninstall without a trace"
