#!/usr/bin/env bash
# End to end: "kalmo -debug" under a virtual X server. The Debug button opens the debugger page;
# a screenshot of the window must show the PC's disassembly line in its highlight colour and
# the focused panel's title in its own, and Tab must move that title highlight from the
# disassembly (left) to the memory dump (right). The Quit button then ends the program.
# Usage: debug_page_e2e.sh KALMO TOS_IMAGE
set -u
kalmo=$1
tos=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME="$work/xdg"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
printf '[ROMS]\nCount=1\nROM0=%s\nActive0=1\n[Graphics]\nbAskFullscreen=0\nbConfirmQuit=0\n' "$tos" > Kalmo.ini

cat > session.sh <<'INNER'
#!/usr/bin/env bash
set -u
"$1" -debug > kalmo.out 2>&1 &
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
# The Debug button's picture lies at the left of the menu bar.
xdotool mousemove --window "$window" 278 31 click 1
sleep 2
import -window "$window" page.png
xdotool key --window "$window" Tab
sleep 1
import -window "$window" tabbed.png
xdotool mousemove --window "$window" 769 32 click 1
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
INNER
chmod +x session.sh
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" ./session.sh "$kalmo"
code=$?
if [ "$code" -ne 0 ]; then
  echo "session failed with $code"
  cat kalmo.out
  exit 1
fi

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
