#!/usr/bin/env bash
# Termination signals in the real window under a virtual X server: SIGTERM and SIGHUP while the
# Quit question box is open, and SIGINT at the menu, each end the program through its ordinary
# shut-down: exit code 0 and the configuration saved. The box is the program's own (no helper
# process holds it).
# Usage: signals_xvfb.sh KALMO
set -u
here=$(cd "$(dirname "$0")" && pwd)
kalmo=$1
. "$here/../pages/xvfb_session.sh"
kalmo_scratch

cat > session.sh <<'INNER'
#!/usr/bin/env bash
set -u
. "$2"
for case in TERM:box HUP:box INT:menu; do
  signal=${case%%:*}
  where=${case##*:}
  printf '[Graphics]\nbAskFullscreen=0\nbFullscreen=0\nbConfirmQuit=1\n' > Kalmo.ini
  kalmo_start "$1" || exit $?
  sleep 1
  if [ "$where" = box ]; then
    # The Quit button of the menu bar; the question box then waits for an answer.
    xdotool mousemove --window "$kalmo_window" 769 32 click 1
    sleep 1.5
    # The box's caption bar runs across the middle of the window (y 244-264).
    import -window "$kalmo_window" box.png
    expectAtLeast "SIG$signal: caption bar of the Quit box" "$(count box.png 200x10+300+248 303070)" 1500
  fi
  helpers=$(ps -o pid= --ppid "$kalmo_pid" | wc -l)
  kill -s "$signal" "$kalmo_pid"
  kalmo_wait_exit
  code=$?
  if [ "$code" -ne 0 ]; then
    echo "FAILED: SIG$signal at the $where: exit code $code"
    failures=$((failures + 1))
  elif ! grep -q '^FrameSkip=' Kalmo.ini; then
    echo "FAILED: SIG$signal at the $where: the configuration was not saved"
    failures=$((failures + 1))
  else
    echo "SIG$signal at the $where: ended with 0, configuration saved"
  fi
  if [ "$helpers" -ne 0 ]; then
    echo "FAILED: SIG$signal at the $where: $helpers helper processes"
    failures=$((failures + 1))
  fi
done
exit "$failures"
INNER
chmod +x session.sh
kalmo_session 1024x768x24 "$kalmo" "$here/../pages/xvfb_session.sh"
