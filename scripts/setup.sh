#!/usr/bin/env bash
# Shared set-up of ./run.sh and ./test.sh: installs the Debian packages the build
# and the tests need (only those missing), then configures a build folder.
set -euo pipefail

# The Windows program: cross compilers (the posix thread variant: GCC 12's win32 one has no
# std::thread), Wine to run what they build, dpkg-dev for Debian's source packages, and the X
# tools that drive the program under Xvfb in its smoke test.
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev wine wine64 xvfb xauth x11-utils x11-apps xdotool dpkg-dev libgtest-dev
  qt6-translations-l10n zip unzip msitools wixl
)

# What building and running the program needs (./run.sh).
PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-svg-dev qt6-translations-l10n libgl-dev
  libzip-dev zlib1g-dev libpugixml-dev
  fonts-dejavu-core fonts-liberation2
)
# What the suite adds (./test.sh): test and benchmark libraries, the independent Python readers,
# the peer writer, the locale and display of some tests, the fuzzers' clang, the Windows cross
# compiler, and the Debian package's tools (shlibdeps needs file and dpkg-dev).
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev libxlsxwriter-dev
  python3 python3-openpyxl python3-docx
  locales xvfb xauth
  clang clang-format libclang-rt-14-dev g++-mingw-w64-x86-64
  file dpkg-dev appstream
  "${WINDOWS_PACKAGES[@]}"
)

missing_packages() {
  local p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || printf '%s\n' "$p"
  done
}

# install_packages [test]: the packages to build and run the program; with "test", the suite's
# too, and the locale one of its tests reads.
install_packages() {
  local wanted=("${PACKAGES[@]}")
  if [ "${1:-}" = test ]; then
    wanted+=("${TEST_PACKAGES[@]}")
  fi
  local missing
  mapfile -t missing < <(missing_packages "${wanted[@]}")
  if [ "${#missing[@]}" -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
      echo "Installing: ${missing[*]}"
      export DEBIAN_FRONTEND=noninteractive
      apt-get update -qq
      apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
      echo "Missing Debian packages. Run as root:"
      echo "  apt-get update && apt-get install -y ${missing[*]}"
      exit 1
    fi
  fi
  [ "${1:-}" = test ] || return 0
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

jobs_count() { nproc 2>/dev/null || echo 2; }

WINDOWS_SOURCES_FILE=/etc/apt/sources.list.d/talvinor-bookworm-src.sources

windows_missing_packages() {
  local p
  for p in "${WINDOWS_PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || printf '%s\n' "$p"
  done
}

# The source packages come from bookworm's deb-src lists, an entry of our own.
windows_sources_ready() {
  [ -f "$WINDOWS_SOURCES_FILE" ] && apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:'
}

install_windows_packages() {
  local missing
  mapfile -t missing < <(windows_missing_packages)
  if [ "${#missing[@]}" -eq 0 ] && windows_sources_ready; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "The Windows build needs, as root: a deb-src entry for bookworm in $WINDOWS_SOURCES_FILE"
    [ "${#missing[@]}" -eq 0 ] || echo "  and: apt-get install -y ${missing[*]}"
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if [ ! -f "$WINDOWS_SOURCES_FILE" ]; then
    cat >"$WINDOWS_SOURCES_FILE" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  fi
  apt-get update -qq
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
