#!/usr/bin/env bash
# The tools as `cmake --install` lays them out: pbq-play and pbq-make-album run from
# the prefix (beside the library); without the window, `pbq-play --window` says what
# to install. When the window was built (component window), it runs from there as
# `pbq-play --window`, and its desktop entry opens audio files, playlists and folders
# with it from the menus, with its own icon.
#   tests/player/install.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: install.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

for component in runtime tools; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done
for tool in pbq-play pbq-make-album; do
  [ -x "$prefix/bin/$tool" ] || fail "$tool is not installed in bin/"
done
entry="$prefix/share/applications/pbq-play.desktop"
[ ! -e "$entry" ] || fail "the tools install the desktop entry: it opens the window, which is not theirs"

# Run from the prefix, away from the build tree.
"$prefix/bin/pbq-play" --help | head -1 | grep -q '^Usage: pbq-play' || fail "pbq-play --help"
"$prefix/bin/pbq-play" --version | grep -q '^pbq-play ' || fail "pbq-play --version"
"$prefix/bin/pbq-make-album" --help | grep -q '^usage: pbq-make-album' || fail "pbq-make-album --help"
if [ ! -x "$(sed -n 's|^CMAKE_INSTALL_PREFIX:[A-Z]*=||p' "$build/CMakeCache.txt")/bin/pbq-play-window" ]; then
  status=0
  message=$("$prefix/bin/pbq-play" --window 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "pbq-play --window without the window: status $status"
  grep -q 'not installed (the pbq-window package)' <<<"$message" || fail "pbq-play --window: $message"
fi

if [ ! -x "$build/player/pbq-play-window" ]; then
  [ "${CI:-}" != true ] || fail "the window was not built (GTK 4's development files, libgtk-4-dev)"
  echo "installed (no window built): $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
  exit 0
fi
cmake --install "$build" --prefix "$prefix" --component window >/dev/null
[ -x "$prefix/bin/pbq-play-window" ] || fail "pbq-play-window is not installed in bin/"
[ -f "$entry" ] || fail "no desktop entry in share/applications/"
# Handed over from the installed pbq-play to the installed window (no display needed for --help).
"$prefix/bin/pbq-play" --window --help | head -2 | grep -q '^       pbq-play-window' || fail "pbq-play --window --help"

# The entry names the installed program and what a file manager may hand it.
value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value Type)" = Application ] || fail "Type"
[ "$(value Exec)" = "pbq-play --window %F" ] || fail "Exec: $(value Exec)"
[ "$(value Terminal)" = false ] || fail "Terminal: $(value Terminal)"
! grep -q '^NoDisplay=' "$entry" || fail "the entry is hidden from menus (NoDisplay)"
! grep -q 'ConsoleOnly' "$entry" || fail "the entry is for consoles only"
icon=$(value Icon)
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
[ -f "$prefix/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "no 48x48 icon $icon"
[ -x "$prefix/bin/$(value TryExec)" ] || fail "TryExec names no installed program"
for type in audio/mpeg audio/flac audio/ogg audio/x-wav audio/x-mpegurl inode/directory; do
  value MimeType | tr ';' '\n' | grep -qx "$type" || fail "MimeType lacks $type"
done
# The bus's DesktopEntry property names this file.
[ "$(basename "$entry" .desktop)" = pbq-play ] || fail "the entry's name"
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
