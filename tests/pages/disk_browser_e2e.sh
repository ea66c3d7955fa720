#!/usr/bin/env bash
# End to end: kalmo opens on the disk browser (the menu's first page) under a virtual X server,
# reopening the fixture folder; a click on the list's second row (double.st) inserts it into
# drive A; the Quit button ends the program, and the configuration written at exit names the
# image as drive A.
# Usage: disk_browser_e2e.sh KALMO FIXTURE_FOLDER
set -u
kalmo=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME="$work/xdg"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
printf '[Graphics]\nbAskFullscreen=0\nbConfirmQuit=0\n[Disks]\nDirectory=%s/\nAutoInsertDiskA=1\nAutoAskReset=0\n' \
  "$fixtures" > Kalmo.ini

cat > session.sh <<'INNER'
#!/usr/bin/env bash
set -u
"$1" > kalmo.out 2>&1 &
pid=$!
window=""
for _ in $(seq 1 300); do
  window=$(xdotool search --name '^Kalmo' 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "no Kalmo window appeared"
  kill "$pid" 2>/dev/null
  exit 2
fi
sleep 2
# The list view starts at (255, 25) dialog units of the page, which lies 39 units under the
# menu bar: its second row (under the 18-pixel column titles, 16 pixels a row) is near y 146.
xdotool mousemove --window "$window" 420 146 click 1
sleep 2
# The Quit button's picture lies at (496, 11) dialog units of the menu bar, 51 x 28 pixels.
xdotool mousemove --window "$window" 769 32 click 1
# A loaded machine may take a while to write the configuration and close.
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "kalmo did not quit"
  kill "$pid"
  exit 3
fi
wait "$pid"
exit $?
INNER
chmod +x session.sh
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" ./session.sh "$kalmo"
code=$?
if [ "$code" -ne 0 ]; then
  echo "session failed with $code"
  cat kalmo.out
  exit 1
fi
expected="DriveA=$fixtures/double.st"
if ! grep -qx "$expected" Kalmo.ini; then
  echo "drive A not written as expected ($expected):"
  cat Kalmo.ini
  exit 1
fi
echo "drive A holds double.st"
