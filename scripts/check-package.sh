#!/usr/bin/env bash
# Builds the Debian package from a plain Release build in build-package/ (no sanitizers, or
# shlibdeps would put their runtimes into Depends; warnings as errors, so the Release build
# stays free of them), then checks its metadata and contents with dpkg-deb, validates the
# AppStream metainfo offline, and runs the packaged program without a display.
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
for need in libqt6widgets6 libqt6svg6 libzip4 qt6-translations-l10n fonts-liberation2 fonts-dejavu-core; do
  grep -Eq "(^|, )$need( |,|$)" <<<"$depends" || fail "Depends lacks $need: $depends"
done
if grep -Eq 'libasan|libubsan|libtsan' <<<"$depends"; then fail "Depends names a sanitizer runtime: $depends"; fi

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ./usr/bin/talvinor \
  "./usr/share/applications/$app_id.desktop" \
  "./usr/share/metainfo/$app_id.metainfo.xml" \
  "./usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  ./usr/share/man/man1/talvinor.1.gz \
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
appstreamcli validate --no-net "$share/metainfo/$app_id.metainfo.xml" >/dev/null ||
  fail "appstreamcli refuses the metainfo: $(appstreamcli validate --no-net "$share/metainfo/$app_id.metainfo.xml" 2>&1)"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo does not launch $app_id.desktop"
grep -qx "Exec=talvinor --user-folder" "$share/applications/$app_id.desktop" || fail "the desktop entry does not pass --user-folder"
grep -qx "Icon=$app_id" "$share/applications/$app_id.desktop" || fail "the desktop entry's icon is not $app_id"
file -b "$root/usr/bin/talvinor" | grep -q '^ELF 64-bit' || fail "usr/bin/talvinor is $(file -b "$root/usr/bin/talvinor")"
gzip -t "$share/man/man1/talvinor.1.gz" || fail "the man page is no gzip file"
zcat "$share/man/man1/talvinor.1.gz" | grep -qF -- '\-\-report' || fail "the man page does not name --report"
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
