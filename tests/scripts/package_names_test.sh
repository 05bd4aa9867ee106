#!/usr/bin/env bash
# tests/scripts/package_names_test.sh SOURCE_DIR
# scripts/setup.sh picks, for a package the releases name differently, the name this machine
# has installed or its package lists offer. dpkg and apt-cache are stand-ins here that know
# the packages each case names.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cat >"$work/bin/dpkg" <<'STUB'
#!/bin/sh
# dpkg -s NAME: known when NAME is in $INSTALLED.
for p in $INSTALLED; do [ "$p" = "$2" ] && exit 0; done
exit 1
STUB
cat >"$work/bin/apt-cache" <<'STUB'
#!/bin/sh
# apt-cache policy NAME: a candidate when NAME is in $OFFERED.
for p in $OFFERED; do
  if [ "$p" = "$2" ]; then
    printf '%s:\n  Installed: (none)\n  Candidate: 1.0-1\n' "$2"
    # The version table follows, as from the real apt-cache, a moment later.
    sleep 0.2
    printf '  Version table:\n     1.0-1 500\n'
    exit 0
  fi
done
printf '%s:\n  Installed: (none)\n  Candidate: (none)\n' "$2"
STUB
chmod +x "$work/bin/dpkg" "$work/bin/apt-cache"

# entries | installed | offered | names to install
cases=(
  "libclang-rt-dev|libclang-rt-14-dev|||libclang-rt-dev"
  "libclang-rt-dev|libclang-rt-14-dev|libclang-rt-14-dev||"
  "libclang-rt-dev|libclang-rt-14-dev||libclang-rt-14-dev|libclang-rt-14-dev"
  "libclang-rt-dev|libclang-rt-14-dev||libclang-rt-dev libclang-rt-14-dev|libclang-rt-dev"
  "qt6-svg-plugins||||"
  "qt6-svg-plugins|||qt6-svg-plugins|qt6-svg-plugins"
  "qt6-svg-plugins||qt6-svg-plugins|qt6-svg-plugins|"
  "cmake|||cmake"
  "cmake|cmake||"
)
failures=0
for entry in "${cases[@]}"; do
  # The entry itself holds "|": the last three fields are the case's.
  rest=${entry%|*|*|*}
  tail=${entry#"$rest"|}
  IFS='|' read -r installed offered expected <<<"$tail"
  got=$(cd "$source_dir" && PATH="$work/bin:$PATH" INSTALLED="$installed" OFFERED="$offered" \
    bash -c '. scripts/setup.sh && missing_packages "$1"' _ "$rest" | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$expected" ]; then
    echo "FAIL: '$rest' with installed '$installed', offered '$offered': got '$got', want '$expected'" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "package names chosen as the release offers them"
