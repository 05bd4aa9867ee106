#!/usr/bin/env bash
# tests/desktop/open_data_file.sh DESKTOP_ENTRY MIME_XML
# A file manager's double click, as GIO and xdg-open make it: with the desktop entry and the MIME
# type installed into a private data folder (the databases made as the package's triggers make
# them), data files are known by their content whatever their name, other files named *.data
# are not, and opening a data file runs `talvinor --user-folder FILE` (a stand-in program on PATH
# records its arguments). Exits 77 when the desktop tools are missing.
set -euo pipefail
desktop=$(realpath "$1")
mimeXml=$(realpath "$2")
for tool in gio update-mime-database update-desktop-database xdg-open; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
type=application/x-talvinor-data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

export XDG_DATA_HOME="$work/share" XDG_DATA_DIRS=/usr/share XDG_CONFIG_HOME="$work/config"
export XDG_CONFIG_DIRS="$work/config" HOME="$work/home"
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_DATA_HOME/mime/packages" "$XDG_CONFIG_HOME" "$HOME"
cp "$desktop" "$XDG_DATA_HOME/applications/"
cp "$mimeXml" "$XDG_DATA_HOME/mime/packages/org.talvinor.Talvinor.xml"
update-mime-database "$XDG_DATA_HOME/mime"
update-desktop-database "$XDG_DATA_HOME/applications"

# The program is a stand-in on PATH that records what it was started with (GIO offers only
# programs it finds).
mkdir -p "$work/bin"
cat >"$work/bin/talvinor" <<'STUB'
#!/bin/sh
printf '%s\n' "$@" >"$TALVINOR_TEST_RECORD.part"
mv "$TALVINOR_TEST_RECORD.part" "$TALVINOR_TEST_RECORD"
STUB
chmod +x "$work/bin/talvinor"
export PATH="$work/bin:$PATH"
content_type() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }

# name | first bytes (printf format) | ours?
cases=(
  "_12_3_заверитель.data|[TApplication.Form1]\r\nfond_Text=12\r\n|yes"
  "lower.data|[tapplication.form1]\nfond_Text=12\n|yes"
  "upper.data|[TAPPLICATION.FORM1]\n|yes"
  "bom.data|\xef\xbb\xbf[TApplication.Form1]\r\n|yes"
  "no name pattern|[TApplication.Form1]\n|yes"
  "other section.data|[Settings]\nfond_Text=12\n|no"
  "main section later.data|[Settings]\n\n[TApplication.Form1]\n|no"
  "text before.data|x[TApplication.Form1]\n|no"
  "bom other.data|\xef\xbb\xbf[Settings]\n|no"
  "half a bom.data|\xef\xbb[TApplication.Form1]\n|no"
  "binary.data|\x00\x01\x02\x03|no"
)
mkdir -p "$work/Опись №3"
for entry in "${cases[@]}"; do
  IFS='|' read -r name bytes ours <<<"$entry"
  file="$work/Опись №3/$name"
  # shellcheck disable=SC2059
  printf "$bytes" >"$file"
  got=$(content_type "$file")
  if [ "$ours" = yes ] && [ "$got" != "$type" ]; then fail "$name is $got, not $type"; fi
  if [ "$ours" = no ] && [ "$got" = "$type" ]; then fail "$name is taken for $type"; fi
done

handlers=$(gio mime "$type" 2>&1)
grep -q "^Default application for .*: org.talvinor.Talvinor.desktop$" <<<"$handlers" ||
  fail "GIO's default application for $type is not the program's: $handlers"

file="$work/Опись №3/_12_3_заверитель.data"
# The double click.
expected=$(printf '%s\n' --user-folder "$file")
# opener | command (GNOME's xdg-open hands the file to GIO)
openers=(
  "gio open|gio open"
  "xdg-open|env XDG_CURRENT_DESKTOP=GNOME xdg-open"
)
for entry in "${openers[@]}"; do
  IFS='|' read -r opener command <<<"$entry"
  export TALVINOR_TEST_RECORD="$work/record"
  rm -f "$TALVINOR_TEST_RECORD"
  # shellcheck disable=SC2086
  $command "$file" || fail "$opener failed"
  for _ in $(seq 100); do [ -f "$TALVINOR_TEST_RECORD" ] && break; sleep 0.05; done
  if [ ! -f "$TALVINOR_TEST_RECORD" ]; then
    fail "$opener did not start talvinor"
  elif [ "$(cat "$TALVINOR_TEST_RECORD")" != "$expected" ]; then
    fail "$opener started talvinor with: $(tr '\n' ' ' <"$TALVINOR_TEST_RECORD")"
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "data files open in talvinor"
