#!/usr/bin/env bash
# Builds the Debian package from a plain Release build in build-package/ (no sanitizers, or
# shlibdeps would put their runtimes into Depends; warnings as errors, so the Release build
# stays free of them), then checks its metadata and contents with dpkg-deb, validates the
# AppStream metainfo offline, renders both manual pages, opens a data file from the installed
# desktop entry and MIME type as a file manager does, and runs the packaged program without a
# display.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

dir=build-package
configure "$dir" -DCMAKE_BUILD_TYPE=Release -DTALVINOR_WERROR=ON -DTALVINOR_BUILD_TESTS=OFF -DTALVINOR_BUILD_BENCH=OFF
cmake --build "$dir" -j "$(jobs_count)"
rm -f "$dir"/talvinor_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)

version=$(sed -n 's/^project(talvinor VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
app_id=$(sed -n 's/.*desktopFileName = QStringLiteral("\([^"]*\)").*/\1/p' app/application.h)
deb="$dir/talvinor_${version}_$(dpkg --print-architecture).deb"
failures=0
fail() {
  echo "package check: $*" >&2
  failures=$((failures + 1))
}
[ -f "$deb" ] || { echo "package check: $deb was not made" >&2; exit 1; }
[ -n "$app_id" ] || fail "no application id in app/application.h"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = talvinor ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Description | wc -l)" -ge 3 ] || fail "the description has no long text"
depends=$(field Depends)
# The libraries by the names of their packages, whose version suffix differs between releases.
for need in 'libqt6widgets6(t64)?' 'libqt6svg6(t64)?' 'libzip[0-9]+(t64)?' qt6-translations-l10n fonts-liberation2 fonts-dejavu-core; do
  grep -Eq "(^|, )$need( |,|$)" <<<"$depends" || fail "Depends lacks $need: $depends"
done
if grep -Eq 'libasan|libubsan|libtsan' <<<"$depends"; then fail "Depends names a sanitizer runtime: $depends"; fi
# The menu icons need Qt's SVG image plugin, wherever this release keeps it.
svgPlugin=$(find /usr/lib -path '*/qt6/plugins/imageformats/libqsvg.so' -print -quit)
svgPackage=$(dpkg-query -S "$svgPlugin" 2>/dev/null | sed 's/[:,].*//')
if [ -z "$svgPackage" ]; then
  fail "no package here holds Qt's SVG image plugin"
elif ! grep -Eq "(^|, )$svgPackage( |,|$)" <<<"$depends"; then
  fail "Depends lacks $svgPackage, which holds Qt's SVG image plugin: $depends"
fi

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ./usr/bin/talvinor \
  "./usr/share/applications/$app_id.desktop" \
  "./usr/share/metainfo/$app_id.metainfo.xml" \
  "./usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  ./usr/share/man/man1/talvinor.1.gz \
  ./usr/share/man/ru/man1/talvinor.1.gz \
  "./usr/share/mime/packages/$app_id.xml" \
  ./usr/share/doc/talvinor/README.md \
  ./usr/share/doc/talvinor/copyright \
  ./usr/share/doc/talvinor/guide-ru.md \
  ./usr/share/doc/talvinor/LICENSE; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
share="$root/usr/share"
shown=$(scripts/validate-metainfo "$share/metainfo/$app_id.metainfo.xml" 2>&1) ||
  fail "appstreamcli refuses the metainfo: $shown"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo does not launch $app_id.desktop"
grep -qx "Exec=talvinor --user-folder %f" "$share/applications/$app_id.desktop" ||
  fail "the desktop entry does not pass --user-folder and the file"
desktop-file-validate "$share/applications/$app_id.desktop" || fail "desktop-file-validate refuses the desktop entry"
tests/desktop/open_data_file.sh "$share/applications/$app_id.desktop" "$share/mime/packages/$app_id.xml" ||
  fail "a data file does not open in the program from the installed desktop entry"
grep -qx "Icon=$app_id" "$share/applications/$app_id.desktop" || fail "the desktop entry's icon is not $app_id"
file -b "$root/usr/bin/talvinor" | grep -q '^ELF 64-bit' || fail "usr/bin/talvinor is $(file -b "$root/usr/bin/talvinor")"
gzip -t "$share/man/man1/talvinor.1.gz" || fail "the man page is no gzip file"
zcat "$share/man/man1/talvinor.1.gz" | grep -qF -- '\-\-report' || fail "the man page does not name --report"
# `man talvinor` as a user sees it, from the package's manual folder: English under C.UTF-8
# with its Cyrillic names intact, Russian under a Russian locale, and the Russian page asked for
# by language under C.UTF-8 rendered with its letters (troff warns of none it cannot set).
# environment | man option | a line the page shows
manPages=(
  "LC_ALL=C.UTF-8||talvinor - closing record of an archival inventory"
  "LC_ALL=C.UTF-8||Work in the folder «Тальвинор» in the user's documents folder"
  "LC_ALL=ru_RU.UTF-8||talvinor - заверительная надпись архивной описи"
  "LANG=ru_RU.UTF-8||Работать в папке «Тальвинор» в папке документов пользователя"
  "LC_ALL=C.UTF-8|-Lru|talvinor - заверительная надпись архивной описи"
  "LC_ALL=C.UTF-8|-Lru|Код выхода 1, если какой-то файл не удался"
)
for entry in "${manPages[@]}"; do
  IFS='|' read -r environment option line <<<"$entry"
  status=0
  shown=$(env -i PATH="$PATH" "$environment" MANPATH="$share/man" MANWIDTH=200 \
    man ${option:+"$option"} talvinor 2>"$root/man.err" | sed 's/^ *//') || status=$?
  if [ "$status" -ne 0 ] || [ -s "$root/man.err" ] || ! grep -qF "$line" <<<"$shown"; then
    fail "man $option talvinor under $environment lacks «$line»: $(cat "$root/man.err"; head -5 <<<"$shown")"
  fi
done
grep -q 'Copyright the Talvinor developers' "$share/doc/talvinor/LICENSE" || fail "LICENSE lacks its copyright line"
# The guide as installed is the one the window shows, byte for byte.
cmp -s "$share/doc/talvinor/guide-ru.md" resources/guide/guide-ru.md ||
  fail "usr/share/doc/talvinor/guide-ru.md differs from resources/guide/guide-ru.md"
for library in 'Qt 6' libzip zlib; do
  grep -q "$library" "$share/doc/talvinor/copyright" || fail "the copyright file lacks the notice of $library"
done
# The packaged program answers without any display.
shown=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/usr/bin/talvinor" --version)
[ "$shown" = "Тальвинор $version" ] || fail "the packaged program says '$shown'"

if [ "$failures" -ne 0 ]; then
  echo "package check: $failures failure(s) in $deb" >&2
  exit 1
fi
echo "package check: $deb is sound"
