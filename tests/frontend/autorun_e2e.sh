#!/usr/bin/env bash
# End to end: "kalmo -autorun" with a fixture configuration under a virtual X server. The window
# must appear; F12 then ends the program with exit code 0, and no configuration is written.
# Usage: autorun_e2e.sh KALMO TOS_IMAGE
set -u
kalmo=$1
tos=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME="$work/xdg"
# The system's D-Bus library, loaded by SDL, keeps an allocation to the end.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
printf '[ROMS]\nCount=1\nROM0=%s\nActive0=1\n[Graphics]\nbAskFullscreen=0\n[Machine]\nFullSpeed=1\n' "$tos" > autorun.ini
printf '[Machine]\nYMSound=0\n' > Kalmo.ini
cp autorun.ini autorun.before
cp Kalmo.ini Kalmo.before

cat > session.sh <<'INNER'
#!/usr/bin/env bash
set -u
"$1" -autorun autorun.ini > kalmo.out 2>&1 &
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
  wait "$pid"
  exit 2
fi
echo "window $window"
# Give the start-up its second of timestamp calibration, then hold F12 until the program ends.
sleep 1.5
xdotool windowfocus --sync "$window" 2>/dev/null || true
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  xdotool keydown F12
  sleep 0.1
  xdotool keyup F12
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "kalmo did not quit on F12"
  kill "$pid"
  wait "$pid"
  exit 3
fi
wait "$pid"
code=$?
echo "exit code $code"
exit "$code"
INNER
chmod +x session.sh
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" ./session.sh "$kalmo"
code=$?
cat kalmo.out 2>/dev/null
if [ "$code" -ne 0 ]; then
  echo "FAIL: session ended with $code"
  exit 1
fi
cmp -s autorun.ini autorun.before || { echo "FAIL: the autorun file changed"; exit 1; }
cmp -s Kalmo.ini Kalmo.before || { echo "FAIL: Kalmo.ini changed"; exit 1; }
[ ! -e "$XDG_CONFIG_HOME/Kalmo" ] || { echo "FAIL: the registry file was written"; exit 1; }
echo "PASS"
