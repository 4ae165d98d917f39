#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop finds there: the program,
# a valid desktop entry, its icon at every size it is drawn at, the help page and the history
# where the Help menu looks for them (the data folder beside bin/).
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/bin/korvane" ] || fail "no program in bin/"
entry=$prefix/share/applications/korvane.desktop
[ -f "$entry" ] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx 'Exec=korvane' "$entry" || fail "the entry does not run korvane"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ "$icon" = korvane ] || fail "the entry names the icon '$icon'"
for size in 16 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  # The PNG header's width and height are the size the file is installed as.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
done
[ -f "$prefix/share/korvane/help/index.html" ] || fail "no help page"
[ -f "$prefix/share/korvane/History.txt" ] || fail "no version history"
echo "installed and found"
