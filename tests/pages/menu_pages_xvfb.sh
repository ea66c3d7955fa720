#!/usr/bin/env bash
# The menu pages in the real window under a virtual X server, driven with a real pointer and
# keys and checked on screenshots of the window:
# - Quit with "Confirm Quit" shows the question box in the window (its caption bar drawn); N
#   answers it and the program runs on;
# - the Options page is drawn (its ROM list's column titles, its button lit, round radio buttons
#   and square check boxes);
# - the Disk Menu on a folder of 200 images, scrolled to the end with the End key, shows the
#   last image selected in its last row and the scroll bar's thumb at the bottom;
# - with a 200-character image name in drive A, the name after "Image :" ends inside its control
#   and the drive picture is drawn whole under its caption, with no other control on it;
# - Quit answered Y ends the program normally.
# Usage: menu_pages_xvfb.sh KALMO
set -u
here=$(cd "$(dirname "$0")" && pwd)
kalmo=$1
. "$here/xvfb_session.sh"
kalmo_scratch
mkdir images long
for i in $(seq -w 1 200); do head -c 368640 /dev/zero > "images/game$i.st"; done
long_name=$(printf 'W%.0s' $(seq 1 100))_disk_of_a_very_long_name_$(printf 'M%.0s' $(seq 1 71)).st
[ "${#long_name}" -eq 200 ] || { echo "the long name has ${#long_name} characters"; exit 1; }
head -c 737280 /dev/zero > "long/$long_name"
printf '[Graphics]\nbAskFullscreen=0\nbFullscreen=0\nbConfirmQuit=1\n[Disks]\nDirectory=%s/\nDriveA=%s\nAutoInsertDiskA=0\nAutoAskReset=0\n' \
  "$work/images" "$work/long/$long_name" > Kalmo.ini

cat > session.sh <<'INNER'
#!/usr/bin/env bash
set -u
. "$2"
kalmo_start "$1" || exit $?
pid=$kalmo_pid
window=$kalmo_window
failures=0

shot() { sleep 1; import -window "$window" "$1"; }
# How many pixels of a region (w x h + x + y) are not black.
lit() { convert "$1" -crop "$2" +repage -format %c histogram:info:- | grep -vi "#000000" | awk '{s += $1} END {print s + 0}'; }

# The Quit button's picture lies at (496, 11) dialog units of the menu bar, 51 x 28 pixels.
xdotool mousemove --window "$window" 769 32 click 1
shot quit.png
# The box lies in the middle of the window: its caption bar runs across y 244-264.
expectAtLeast "caption bar of the Quit box" "$(count quit.png 200x10+300+248 303070)" 1500
xdotool key n
shot after_no.png
expect "the box is gone after N" "$(count after_no.png 200x10+300+248 303070)" 0
kill -0 "$pid" 2>/dev/null || { echo "FAILED: N ended the program"; exit 4; }

# Options.
xdotool mousemove --window "$window" 520 30 click 1
shot options.png
expect "Options button lit" "$(colour options.png 480 24)" 5050b0
# The ROM list's column titles at (5, 210) units of the page.
expect "ROM list column titles" "$(colour options.png 100 407)" 202040
# Radio buttons are round, check boxes square: the corner of the ticked "STFM" radio's square
# (18, 90) stays background, the corner of the ticked "YM2149" box (198, 90) is its frame; both
# show their tick in the middle.
expect "radio button round" "$(colour options.png 18 90)" 000000
expect "radio button ticked" "$(colour options.png 23 95)" c8c8ff
expect "check box square" "$(colour options.png 198 90)" a0a0d0
expect "check box ticked" "$(colour options.png 203 95)" c8c8ff

# Disk Menu: a click in the image list, then End.
xdotool mousemove --window "$window" 396 30 click 1
sleep 1
xdotool mousemove --window "$window" 420 130 click 1
sleep 0.5
xdotool key End
shot disk.png
# The list shows 25 rows under its titles from y 122; the last one (y 506-522) is selected.
expect "last row selected and shown" "$(colour disk.png 540 514)" 303070
expect "scroll bar thumb at the bottom" "$(colour disk.png 563 500)" 404080
expect "scroll bar thumb left the top" "$(colour disk.png 563 140)" 101020
# Drive A holds the image of 200 characters. "Image :" and its name lie on the row y 313-325,
# the name's control ending at x 780. The picture spans x 585-784, y 105-310, its caption band
# the first 22 rows; the disk's body (303090) is 80 pixels high.
expectAtLeast "the name row is drawn" "$(lit disk.png 200x13+585+313)" 100
expect "nothing right of the name's control" "$(lit disk.png 19x13+781+313)" 0
expect "the disk's body in the caption band" "$(count disk.png 198x22+586+106 303090)" 0
expectAtLeast "the disk's body drawn whole" "$(count disk.png 198x204+586+106 303090)" 3000
expect "nothing on the picture's top right corner" "$(lit disk.png 24x18+758+108)" 0

# Quit, answered Y.
xdotool mousemove --window "$window" 769 32 click 1
sleep 1
xdotool key y
kalmo_wait_exit
code=$?
[ "$code" -eq 0 ] || { echo "FAILED: quitting on Y: exit code $code"; exit 5; }
exit "$failures"
INNER
chmod +x session.sh
kalmo_session 1024x768x24 "$kalmo" "$here/xvfb_session.sh"
echo "menu pages drawn, scrolled and answered"
