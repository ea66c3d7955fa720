#!/usr/bin/env bash
# The menu in full screen on a wide virtual screen (1280 x 720, with a window manager that takes
# the window to full screen): the 800 x 600 pages are drawn scaled to 960 x 720 and centred,
# black bars at the sides; the pointer maps to them (a click on the scaled Quit button opens
# its question box, which lies in the middle of the page, and a click on the scaled Options
# button opens that page).
# Usage: fullscreen_pages_xvfb.sh KALMO
set -u
here=$(cd "$(dirname "$0")" && pwd)
kalmo=$1
. "$here/xvfb_session.sh"
kalmo_scratch
printf '[Graphics]\nbAskFullscreen=0\nbFullscreen=1\nbForceDesktop=1\nbConfirmQuit=1\n' > Kalmo.ini

cat > session.sh <<'INNER'
#!/usr/bin/env bash
set -u
. "$2"
openbox > openbox.out 2>&1 &
wm=$!
sleep 1
# Page pixels to screen pixels: x 160 + 1.2 x, y 1.2 y.
at() { echo "$((160 + $1 * 6 / 5)) $(($2 * 6 / 5))"; }
shot() { sleep 1.5; import -window root "$1"; }

kalmo_start "$1" || { kill "$wm"; exit 2; }
shot menu.png
expect "the screen's size" "$(identify -format %wx%h menu.png)" 1280x720
expect "left bar black" "$(count menu.png 150x720+0+0 000000)" 108000
expect "right bar black" "$(count menu.png 150x720+1130+0 000000)" 108000
expect "menu bar at the page's left edge" "$(colour menu.png 165 5)" 101030
expect "menu bar at the page's right edge" "$(colour menu.png 1115 5)" 101030
expect "black left of the page" "$(colour menu.png 155 5)" 000000

# The Quit button (769, 32 of the page): its box in the middle of the page, caption bar at page
# y 244-264.
xdotool mousemove $(at 769 32) click 1
shot quit.png
expectAtLeast "caption bar of the Quit box" "$(count quit.png 240x10+520+300 303070)" 1500
xdotool key n
sleep 1
kill -0 "$kalmo_pid" 2>/dev/null || { echo "FAILED: N ended the program"; kill "$wm"; exit 4; }

# Options (520, 30 of the page): its button lit.
xdotool mousemove $(at 520 30) click 1
shot options.png
expect "Options button lit" "$(colour options.png $(at 480 24))" 5050b0

kill -TERM "$kalmo_pid"
kalmo_wait_exit || failures=$((failures + 1))
kill "$wm" 2>/dev/null
exit "$failures"
INNER
chmod +x session.sh
kalmo_session 1280x720x24 "$kalmo" "$here/xvfb_session.sh"
echo "full-screen pages scaled, centred and answered"
