#!/usr/bin/env bash
# The program without a display: it ends at once with a non-zero code and says why on standard
# error (no box is waited for that nobody could see); --help and -h print the usage and exit 0.
# Usage: no_display_e2e.sh KALMO
set -u
kalmo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME="$work/xdg"
export XDG_DATA_HOME="$work/xdg-data"
export XDG_RUNTIME_DIR="$work"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# A generous limit for a loaded machine; a program that waits in an invisible box never ends.
for audio in "" dummy; do
  start=$(date +%s)
  SDL_AUDIODRIVER=$audio timeout -s KILL 30 "$kalmo" > out.txt 2> err.txt
  code=$?
  took=$(( $(date +%s) - start ))
  [ "$code" -eq 137 ] && fail "no display (audio '$audio'): still running after 30 s"
  [ "$code" -eq 0 ] && fail "no display (audio '$audio'): exit code 0"
  grep -q "cannot open the display: " err.txt || { fail "no display (audio '$audio'): no reason on standard error"; cat err.txt; }
  echo "no display (audio '$audio'): exit code $code after ${took} s: $(grep 'cannot open' err.txt)"
done

for switch in --help -h; do
  timeout -s KILL 30 "$kalmo" "$switch" > out.txt 2> err.txt
  code=$?
  [ "$code" -eq 0 ] || fail "$switch: exit code $code"
  grep -q "^Usage: kalmo " out.txt || fail "$switch: no usage on standard output"
  grep -q -- "-autorun FILE.ini" out.txt || fail "$switch: the usage does not name -autorun"
done
[ -e "$work/xdg/Kalmo" ] && fail "--help wrote a configuration"
exit "$failures"
