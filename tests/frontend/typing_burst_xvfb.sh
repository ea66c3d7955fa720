#!/usr/bin/env bash
# Fast typing in the real window under a virtual X server: a burst typed with
# "xdotool type --delay 12" (each key pressed and released at once, 12 ms apart, so several keys
# fall into one 20 ms frame) reaches the emulated machine whole and in the typed order, and so
# do three instant clicks 30 ms apart (as the mouse's packets). The
# fixture ROM records every byte the keyboard processor sends; Pause (tapped, also shorter than a
# frame) takes a grab, so that the shut-down after F12 (tapped as well; with -autorun it ends the
# program) saves the default snapshot, whose RAM the headless runner then reads back.
# Usage: typing_burst_xvfb.sh KALMO KALMO_HEADLESS FIXTURE_ROM
set -u
here=$(cd "$(dirname "$0")" && pwd)
kalmo=$1
headless=$2
rom=$3
. "$here/../pages/xvfb_session.sh"
kalmo_scratch
printf '[ROMS]\nCount=1\nROM0=%s\nActive0=1\n[Graphics]\nbAskFullscreen=0\nbFullscreen=0\n' "$rom" > autorun.ini
text=thequickbrownfox

cat > session.sh <<'INNER'
#!/usr/bin/env bash
set -u
. "$2"
kalmo_start "$1" -autorun autorun.ini || exit $?
xdotool windowfocus --sync "$kalmo_window" 2>/dev/null || true
# The start-up goes on for a while after the window appears (a second of clock calibration,
# more on a loaded machine); keys typed before the machine runs are not the machine's.
sleep 4
xdotool type --delay 12 "$3"
xdotool click --repeat 3 --delay 30 1
# The burst drains at one key a frame; then Pause for the grab.
sleep 2
xdotool key Pause
sleep 1
xdotool key F12
kalmo_wait_exit
INNER
chmod +x session.sh
# The session ends with 3 when the program did not quit on the F12 tap.
kalmo_session 1024x768x24 "$kalmo" "$here/../pages/xvfb_session.sh" "$text"
snapshot=$(find "$work" -name DefaultSnapshot.Kalmo | head -n 1)
if [ -z "$snapshot" ]; then
  echo "FAILED: no default snapshot was saved (Pause missed)"
  cat kalmo.out
  exit 1
fi
peeks=(--peek 0xFFC)
for offset in $(seq 0 4 124); do peeks+=(--peek $((0x1000 + offset))); done
"$headless" --rom "$rom" --load "$snapshot" --frames 1 "${peeks[@]}" > peeks.txt || { echo "FAILED: headless read-back"; exit 1; }
python3 - "$text" peeks.txt <<'CHECK'
import sys
text, path = sys.argv[1], sys.argv[2]
# ST scan codes of the letters (the ST's keyboard is laid out as the PC's).
codes = dict(zip("qwertyuiopasdfghjklzxcvbnm",
                 [0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23,
                  0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32]))
values = [int(line.split("=")[1], 16) for line in open(path) if line.startswith("peek")]
count, words = values[0], values[1:]
received = b"".join(w.to_bytes(4, "big") for w in words)[:min(count, 128)]
# Key codes (bit 7 set for a release) and relative mouse packets: a header 0xF8-0xFB whose
# bit 1 is the left button, then the two motion bytes.
makes, breaks, left, clicks = [], [], 0, 0
i = 0
while i < len(received):
    b = received[i]
    if 0xF8 <= b <= 0xFB:
        down = (b >> 1) & 1
        clicks += 1 if down and not left else 0
        left = down
        i += 3
        continue
    if b < 0x80:
        makes.append(b)
    elif b < 0xF0:
        breaks.append(b & 0x7F)
    i += 1
expected = [codes[c] for c in text]
print("received", received.hex(" "))
ok = True
if clicks != 3 or left != 0:
    print("FAILED: %d clicks seen (left button %s at the end), expected 3" % (clicks, "down" if left else "up"))
    ok = False
if makes != expected:
    print("FAILED: key presses", [hex(b) for b in makes], "expected", [hex(b) for b in expected])
    ok = False
if sorted(breaks) != sorted(expected):
    print("FAILED: key releases", [hex(b) for b in breaks])
    ok = False
sys.exit(0 if ok else 1)
CHECK
