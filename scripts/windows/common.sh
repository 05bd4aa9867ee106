# Shared by the Windows scripts: where the cache is, how a dependency is fetched and built.
# Sourced after scripts/setup.sh.

# Named by the release the Windows program is built on, apart from the caches of earlier builds.
WINDOWS_CACHE=${TALVINOR_WINDOWS_CACHE:-$HOME/.cache/talvinor-windows-trixie}
WINDOWS_TOOLCHAIN="$root/cmake/mingw-w64-x86_64.cmake"

# The machine is shared: at most six compile jobs.
windows_jobs() {
  local n
  n=$(jobs_count)
  [ "$n" -le 6 ] || n=6
  echo "$n"
}

# The version Debian offers of a source package.
source_version() {
  apt-cache showsrc --only-source "$1" | sed -n 's/^Version: //p' | head -1
}

# stage_key ENTRIES...: names what goes into a prefix (package versions, compiler, toolchain
# file, the build functions with their options), so a change of any of them builds anew.
stage_key() {
  local entry name package versionOf
  {
    for entry in "$@"; do
      read -r name package versionOf <<<"$entry"
      if [ -n "${versionOf:-}" ]; then
        echo "$name $(dpkg-query -W -f '${Version}' "$versionOf")"
      else
        echo "$name $package $(source_version "$package")"
      fi
      declare -f "build_$name"
    done
    declare -f cmake_dependency
    dpkg-query -W -f '${Version}\n' libz-mingw-w64-dev g++-mingw-w64-x86-64-posix
    x86_64-w64-mingw32-g++-posix --version | head -1
    cat "$WINDOWS_TOOLCHAIN"
  } | sha256sum | cut -c1-16
}

# fetch_source PACKAGE: Debian's source package, unpacked with its patches; prints the folder.
fetch_source() {
  local package=$1 version dir
  version=$(source_version "$package")
  [ -n "$version" ] || { echo "no source package $package (deb-src entry missing?)" >&2; return 1; }
  dir="$WINDOWS_CACHE/src/$package-$version"
  if [ ! -f "$dir/.fetched" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq "$package=$version" >"$dir.log" 2>&1) ||
      { cat "$dir.log" >&2; return 1; }
    touch "$dir/.fetched"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1
}

# cmake_dependency NAME SOURCE [cmake options...]: configures, builds and installs one
# CMake project for Windows into $STAGE_PREFIX; the log goes to the cache's logs/.
cmake_dependency() {
  local name=$1 source=$2
  shift 2
  local tree work="$STAGE_PREFIX.work/$name" log="$WINDOWS_CACHE/logs/$name.log" started=$SECONDS
  case $source in
    /*) tree=$source ;;
    *) tree=$(fetch_source "$source") ;;
  esac
  echo "Building $name from $tree (log: $log)"
  if ! {
    cmake -S "$tree" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
      -DTALVINOR_WINDOWS_PREFIX="$STAGE_ROOTS" -DCMAKE_PREFIX_PATH="$STAGE_PREFIX" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$STAGE_PREFIX" "$@" &&
      cmake --build "$work" -j "$jobs" && cmake --install "$work"
  } >"$log" 2>&1; then
    tail -40 "$log" >&2
    echo "Building $name failed; the whole log is $log" >&2
    return 1
  fi
  echo "  $name: $((SECONDS - started)) s"
}
