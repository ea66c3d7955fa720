#!/usr/bin/env bash
# Full screen with "ForceVBLSync" and FrameSkip 1 on a virtual X server, whose display gives no
# vertical blank: the machine still runs at its own 50 frames a second. The fixture ROM draws
# its frame count on the screen; Pause (tapped) saves a screenshot, once, then again a few
# seconds later, and the count's rise over the host time between them is the rate.
# Usage: fullscreen_pacing_xvfb.sh KALMO FIXTURE_ROM
set -u
here=$(cd "$(dirname "$0")" && pwd)
kalmo=$1
rom=$2
. "$here/../pages/xvfb_session.sh"
kalmo_scratch
printf '[ROMS]\nCount=1\nROM0=%s\nActive0=1\n[Graphics]\nbAskFullscreen=0\nbFullscreen=1\nForceVBLSync=1\nFrameSkip=1\n' \
  "$rom" > autorun.ini

cat > session.sh <<'INNER'
#!/usr/bin/env bash
set -u
. "$2"
kalmo_start "$1" -autorun autorun.ini || exit $?
xdotool windowfocus --sync "$kalmo_window" 2>/dev/null || true
# The start-up goes on for a while after the window appears (a second of clock calibration,
# more on a loaded machine).
sleep 4
xdotool key Pause
date +%s.%N > t0
sleep 4
xdotool key Pause
date +%s.%N > t1
sleep 1
kill -TERM "$kalmo_pid"
kalmo_wait_exit
INNER
chmod +x session.sh
# A 16-bit 800 x 600 screen: the full-screen mode is the desktop's, drawn by the CPU renderer.
kalmo_session 800x600x16 "$kalmo" "$here/../pages/xvfb_session.sh"
shots=$(find "$work/xdg-data" -name 'KalmoDefault_*.gif' | sort)
set -- $shots
if [ $# -ne 2 ]; then
  echo "FAILED: expected two screenshots, found: $shots"
  exit 1
fi
first=$(python3 "$here/read_frame_count.py" "$1") || exit 1
second=$(python3 "$here/read_frame_count.py" "$2") || exit 1
python3 - "$first" "$second" "$(cat t0)" "$(cat t1)" <<'CHECK'
import sys
first, second, t0, t1 = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
rate = (second - first) / (t1 - t0)
print("frames %d -> %d over %.2f s: %.1f a second" % (first, second, t1 - t0, rate))
sys.exit(0 if 45 <= rate <= 55 else 1)
CHECK
