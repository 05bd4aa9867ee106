#!/bin/sh
# Runs a test program on a virtual X server whose keyboard has a US and a Russian group, so
# that the keys a test sends go through a real layout. Status 77 (skipped) when a tool is
# missing.
for tool in xvfb-run xauth setxkbmap xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done
exec xvfb-run -a -s "-screen 0 1920x1080x24" \
  sh -c 'setxkbmap -layout us,ru && exec "$@"' run_with_keyboard_groups "$@"
