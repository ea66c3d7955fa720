#!/usr/bin/env bash
# End to end: "kalmo -debug" under a virtual X server. The Debug button opens the debugger page;
# a screenshot of the window must show the PC's disassembly line in its highlight colour and
# the focused panel's title in its own, and Tab must move that title highlight from the
# disassembly (left) to the memory dump (right). The Quit button then ends the program.
# Usage: debug_page_e2e.sh KALMO TOS_IMAGE
set -u
kalmo=$1
tos=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../pages/xvfb_session.sh"
kalmo_scratch
printf '[ROMS]\nCount=1\nROM0=%s\nActive0=1\n[Graphics]\nbAskFullscreen=0\nbConfirmQuit=0\n' "$tos" > Kalmo.ini

cat > session.sh <<'INNER'
#!/usr/bin/env bash
set -u
. "$2"
kalmo_start "$1" -debug || exit $?
# The Debug button's picture lies at the left of the menu bar.
xdotool mousemove --window "$kalmo_window" 278 31 click 1
sleep 2
import -window "$kalmo_window" page.png
xdotool key --window "$kalmo_window" Tab
sleep 1
import -window "$kalmo_window" tabbed.png
xdotool mousemove --window "$kalmo_window" 769 32 click 1
kalmo_wait_exit
exit $?
INNER
chmod +x session.sh
kalmo_session 1024x768x24 "$kalmo" "$here/../pages/xvfb_session.sh"

# Pixels of one colour in a screenshot: their count and mean x.
colour_stats() {
  convert "$1" -depth 8 ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
parts = data.split(maxsplit=4)
width, height = int(parts[1]), int(parts[2])
pixels = parts[4]
want = bytes(int(c) for c in sys.argv[1].split(","))
count = 0
total_x = 0
for i in range(0, width * height * 3, 3):
    if pixels[i:i + 3] == want:
        count += 1
        total_x += (i // 3) % width
print(count, total_x // count if count else -1)
' "$2"
}

read -r pc_count pc_x < <(colour_stats page.png 50,50,127)
read -r title_count title_x < <(colour_stats page.png 255,50,63)
read -r tab_count tab_x < <(colour_stats tabbed.png 255,50,63)
echo "PC line: $pc_count pixels; focused title: $title_count pixels at x $title_x, after Tab at x $tab_x"
[ "$pc_count" -ge 2000 ] || { echo "the PC's disassembly line is not highlighted"; exit 1; }
[ "$title_count" -ge 300 ] || { echo "no focused panel title"; exit 1; }
[ "$title_x" -lt 300 ] || { echo "the disassembly title is not the focused one"; exit 1; }
[ "$tab_count" -ge 300 ] && [ "$tab_x" -gt 400 ] || { echo "Tab did not move the focus to the memory dump"; exit 1; }
echo "debugger page shown"
