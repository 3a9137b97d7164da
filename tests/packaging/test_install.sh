#!/usr/bin/env bash
# Installs the build named by $1 into a prefix with a space in it, checks
# what the desktop needs of the install, then starts the installed program
# from an unrelated folder: a first start writes the guides into a new
# library and opens its window; a second, scripted start takes a picture of
# that window and quits by itself.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_e2e: $*" >&2; exit 1; }

prefix="$work/install root"
cmake --install "$build" --prefix "$prefix" >/dev/null
bin="$prefix/bin/velto-md"
entry="$prefix/share/applications/velto-md.desktop"
[ -x "$bin" ] || fail "no program at $bin"
desktop-file-validate "$entry" || fail "desktop-file-validate refused $entry"
grep -qxF "Exec=\"$bin\"" "$entry" || fail "Exec does not name the installed program: $(grep ^Exec "$entry")"
for key in "Icon=velto-md" "Terminal=false" "Categories=Office;" "StartupWMClass=velto-md"; do
  grep -qxF "$key" "$entry" || fail "entry lacks $key"
done
for size in 16 22 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/velto-md.png"
  [ -s "$icon" ] || fail "no ${size}x${size} icon"
  file "$icon" | grep -q "${size} x ${size}" || fail "$icon is not ${size} x ${size}"
done
[ -s "$prefix/share/icons/hicolor/scalable/apps/velto-md.svg" ] || fail "no scalable icon"

mkdir -p "$work/elsewhere" "$work/library" "$work/config" "$work/shots"
cd "$work/elsewhere"
export VELTO_MD_HOME="$work/library" XDG_CONFIG_HOME="$work/config"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# xkbcommon's start-up under xcb reads counted names past their end, which
# strict string checks take for an overflow in a sanitized build.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=0"

# First start: the guides arrive and the window opens on them; SIGTERM
# closes it the way a session's end does.
"$bin" 2>"$work/first.log" &
pid=$!
for _ in $(seq 1 200); do
  [ -s "$work/library/index.json" ] && [ -n "$(ls -A "$work/library/docs" 2>/dev/null)" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/first.log" >&2; fail "the installed program exited at start"; }
  sleep 0.1
done
[ -s "$work/library/index.json" ] || { kill "$pid"; fail "no guides in the new library"; }
sleep 2
kill -0 "$pid" 2>/dev/null || { cat "$work/first.log" >&2; fail "the installed program did not stay open"; }
kill -TERM "$pid"
wait "$pid" || { cat "$work/first.log" >&2; fail "the installed program ended badly on SIGTERM"; }
docs=$(ls "$work/library/docs" | wc -l)
[ "$docs" -ge 12 ] || fail "only $docs guide documents were written"

# Second start, scripted: its window, then its own quit.
printf 'wait 1500\nshot window\nquit\n' >"$work/steps"
KZV_SCRIPT="$work/steps" KZV_SHOTS="$work/shots" KZV_NOBLINK=1 timeout 120 "$bin" 2>"$work/second.log" \
  || { cat "$work/second.log" >&2; fail "the scripted start did not quit cleanly"; }
[ -s "$work/shots/window.png" ] || { cat "$work/second.log" >&2; fail "no picture of the window"; }
echo "install_e2e: installed under '$prefix', started from $work/elsewhere, $docs guides"
