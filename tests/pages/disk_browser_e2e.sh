#!/usr/bin/env bash
# End to end: kalmo opens on the disk browser (the menu's first page) under a virtual X server,
# reopening the fixture folder; a click on the list's second row (double.st) inserts it into
# drive A; the Quit button ends the program, and the configuration written at exit names the
# image as drive A.
# Usage: disk_browser_e2e.sh KALMO FIXTURE_FOLDER
set -u
here=$(cd "$(dirname "$0")" && pwd)
kalmo=$1
fixtures=$2
. "$here/xvfb_session.sh"
kalmo_scratch
printf '[Graphics]\nbAskFullscreen=0\nbConfirmQuit=0\n[Disks]\nDirectory=%s/\nAutoInsertDiskA=1\nAutoAskReset=0\n' \
  "$fixtures" > Kalmo.ini

cat > session.sh <<'INNER'
#!/usr/bin/env bash
set -u
. "$2"
kalmo_start "$1" || exit $?
# The list view starts at (255, 25) dialog units of the page, which lies 39 units under the
# menu bar: its second row (under the 18-pixel column titles, 16 pixels a row) is near y 146.
xdotool mousemove --window "$kalmo_window" 420 146 click 1
sleep 2
# The Quit button's picture lies at (496, 11) dialog units of the menu bar, 51 x 28 pixels.
xdotool mousemove --window "$kalmo_window" 769 32 click 1
kalmo_wait_exit
exit $?
INNER
chmod +x session.sh
kalmo_session 1024x768x24 "$kalmo" "$here/xvfb_session.sh"
expected="DriveA=$fixtures/double.st"
if ! grep -qx "$expected" Kalmo.ini; then
  echo "drive A not written as expected ($expected):"
  cat Kalmo.ini
  exit 1
fi
echo "drive A holds double.st"
