#!/usr/bin/env bash
# Shared set-up of ./run.sh and ./test.sh: installs the Debian packages the build
# and the tests need (only those missing), then configures a build folder.
set -euo pipefail

# A package entry is a name, or names separated by "|" where Debian's releases name the same thing
# differently: the first one installed, else the first one apt-cache offers, is used. An entry
# ending in "|" is optional: a release that offers none of its names does without it.

# The one clang-format the format check calls, by name, so that its verdict is the same on every
# release that offers it.
CLANG_FORMAT=clang-format-19

# The Windows program's tests, where the suite runs: the cross compiler that checks the
# Windows-only sources (the posix thread variant: GCC 12's win32 one has no std::thread), Wine to
# run what the Windows build made, the X tools that drive the program under Xvfb in its smoke
# test, and the MSI tools of its installer test.
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev wine wine64 xvfb xauth x11-utils x11-apps xdotool dpkg-dev libgtest-dev
  qt6-translations-l10n zip unzip msitools wixl
)

# What building and running the program needs (./run.sh). Debian 13 ships Qt's SVG image plugin
# (the menu icons) in a package of its own; in Debian 12 libqt6svg6 holds it.
PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-svg-dev "qt6-svg-plugins|" qt6-translations-l10n libgl-dev
  libzip-dev zlib1g-dev libpugixml-dev
  fonts-dejavu-core fonts-liberation2
)
# What the suite adds on Linux: test and benchmark libraries, the independent Python readers,
# the peer writer and compressor, the locale and display of some tests, the fuzzers' clang, the
# Debian package's tools (shlibdeps needs file and dpkg-dev; the metainfo, the manual pages, the
# MIME type and the desktop entry are checked with the tools a desktop uses).
LINUX_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev libxlsxwriter-dev pigz
  python3 python3-openpyxl python3-docx
  locales xvfb xauth
  clang "libclang-rt-dev|libclang-rt-14-dev"
  file dpkg-dev appstream man-db shared-mime-info desktop-file-utils libglib2.0-bin xdg-utils
)
# ./test.sh adds the formatter, the Windows cross build and debootstrap, which makes the fresh
# Debian 13 root the suite also runs in.
TEST_PACKAGES=(
  "${LINUX_TEST_PACKAGES[@]}" "$CLANG_FORMAT" g++-mingw-w64-x86-64 debootstrap
  "${WINDOWS_PACKAGES[@]}"
)

package_installed() { dpkg -s "$1" >/dev/null 2>&1; }
# The whole answer first: grep -q leaving early would fail the pipe (pipefail) under apt-cache.
package_offered() {
  local policy
  policy=$(apt-cache policy "$1" 2>/dev/null) || return 1
  grep -q '^ *Candidate: [^(]' <<<"$policy"
}

# missing_packages ENTRY...: the name to install for each entry that no installed package meets.
missing_packages() {
  local entry p
  local -a names
  for entry in "$@"; do
    if [ "${entry#*|}" = "$entry" ]; then
      package_installed "$entry" || printf '%s\n' "$entry"
      continue
    fi
    IFS='|' read -r -a names <<<"$entry"
    for p in "${names[@]}"; do
      if package_installed "$p"; then continue 2; fi
    done
    for p in "${names[@]}"; do
      if package_offered "$p"; then
        printf '%s\n' "$p"
        continue 2
      fi
    done
    # Nothing offered (or no package lists yet): optional entries wait, the others ask for the
    # first name.
    [ "${entry%|}" != "$entry" ] || printf '%s\n' "${names[0]}"
  done
}

# install_packages [test|linux-test]: the packages to build and run the program; with "test",
# the whole suite's too, with "linux-test" those of its Linux part; both make the locale one of
# its tests reads.
install_packages() {
  local wanted=("${PACKAGES[@]}")
  case ${1:-} in
    test) wanted+=("${TEST_PACKAGES[@]}") ;;
    linux-test) wanted+=("${LINUX_TEST_PACKAGES[@]}") ;;
  esac
  local missing
  mapfile -t missing < <(missing_packages "${wanted[@]}")
  if [ "${#missing[@]}" -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
      export DEBIAN_FRONTEND=noninteractive
      apt-get update -qq
      # Fresh package lists may name what the old ones (or none, in a fresh root) did not.
      mapfile -t missing < <(missing_packages "${wanted[@]}")
      echo "Installing: ${missing[*]}"
      apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
      echo "Missing Debian packages. Run as root:"
      echo "  apt-get update && apt-get install -y ${missing[*]}"
      exit 1
    fi
  fi
  [ -n "${1:-}" ] || return 0
  # The locale test needs a locale whose decimal separator is a comma.
  if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
    if [ "$(id -u)" -eq 0 ]; then
      sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen 2>/dev/null || true
      grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'ru_RU.UTF-8 UTF-8' >>/etc/locale.gen
      locale-gen >/dev/null
    else
      echo "Locale ru_RU.UTF-8 is missing; the locale test will skip itself."
    fi
  fi
}

# configure DIR [cmake options...]: configures once, reconfigures only when the options change.
configure() {
  local dir=$1
  shift
  local stamp="$dir/.configure-args"
  local args="$*"
  if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$args" ]; then
    cmake -S . -B "$dir" -G Ninja "$@"
    printf '%s' "$args" >"$stamp"
  fi
}

# TALVINOR_JOBS overrides the core count (the Debian 13 stage hands its own count on).
jobs_count() { echo "${TALVINOR_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

# The release this system runs (its codename), e.g. trixie.
os_codename() { (. /etc/os-release && echo "${VERSION_CODENAME:-}"); }

# The Windows program is cross-built on Debian 13 only (on another release, in the Debian 13 root
# of scripts/debian13-root), from that release's source packages, so that it is the same whoever
# builds it. What the build needs there: the cross compilers and the MinGW zlib, the host Qt
# tools of the Qt it builds (QT_HOST_PATH=/usr), dpkg-dev and xz-utils for the source packages,
# GoogleTest's sources, Qt's Russian translations, zip, the MSI tools, and Python for the
# licence notices.
WINDOWS_BUILD_PACKAGES=(
  cmake ninja-build pkg-config dpkg-dev xz-utils ca-certificates
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgtest-dev
  qt6-translations-l10n zip unzip msitools wixl python3
)
WINDOWS_BUILD_RELEASE=trixie

# The source packages come from the release's deb-src lists, an entry of our own.
windows_sources_file() { echo "/etc/apt/sources.list.d/talvinor-$(os_codename)-src.sources"; }

windows_sources_ready() {
  [ -f "$(windows_sources_file)" ] && apt-cache showsrc qt6-base 2>/dev/null | grep -c '^Package:' >/dev/null
}

install_windows_build_packages() {
  local missing sources codename
  sources=$(windows_sources_file)
  codename=$(os_codename)
  mapfile -t missing < <(missing_packages "${WINDOWS_BUILD_PACKAGES[@]}")
  if [ "${#missing[@]}" -eq 0 ] && windows_sources_ready; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "The Windows build needs, as root: a deb-src entry for $codename in $sources"
    [ "${#missing[@]}" -eq 0 ] || echo "  and: apt-get install -y ${missing[*]}"
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if [ ! -f "$sources" ]; then
    cat >"$sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  fi
  apt-get update -qq
  mapfile -t missing < <(missing_packages "${WINDOWS_BUILD_PACKAGES[@]}")
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
