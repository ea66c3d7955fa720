# Shared by the window tests that drive kalmo under a virtual X server (sourced, not run): by
# the test scripts for their folder and session, and by the sessions to drive the program.

# kalmo_scratch: makes the test's own folder (removed at exit) and goes there; the program's
# configuration and data folders lie inside it. The window runs check no leaks (X and SDL keep
# their own).
kalmo_scratch() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work" || exit 1
  export XDG_CONFIG_HOME="$work/xdg"
  export XDG_DATA_HOME="$work/xdg-data"
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
}

# kalmo_session SCREEN ARGUMENT...: runs ./session.sh with the arguments under a virtual X server
# of its own whose screen is SCREEN (WxHxDEPTH), without a sound device. When the session fails
# it prints its exit code and the program's output, keeps the screenshots in KALMO_SHOT_DIR when
# that is set, and ends the test with 1.
kalmo_session() {
  local screen=$1
  shift
  SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 $screen" ./session.sh "$@"
  local code=$?
  if [ "$code" -ne 0 ]; then
    echo "session failed with $code"
    cat kalmo.out 2>/dev/null
    if [ -n "${KALMO_SHOT_DIR:-}" ]; then cp ./*.png "$KALMO_SHOT_DIR"/ 2>/dev/null; fi
    exit 1
  fi
}

# kalmo_start KALMO [ARGUMENT...]: starts the program in the current folder (its output in
# kalmo.out) and waits for its window; sets kalmo_pid and kalmo_window. Answers 2 when no window
# appears.
kalmo_start() {
  "$@" > kalmo.out 2>&1 &
  kalmo_pid=$!
  kalmo_window=""
  for _ in $(seq 1 300); do
    kalmo_window=$(xdotool search --name '^Kalmo' 2>/dev/null | head -n 1)
    [ -n "$kalmo_window" ] && break
    kill -0 "$kalmo_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$kalmo_window" ]; then
    echo "no Kalmo window appeared"
    kill "$kalmo_pid" 2>/dev/null
    return 2
  fi
  sleep 2
}

# kalmo_wait_exit: waits for the program to end (a loaded machine may take a while to write
# the configuration and close); answers its exit code, or 3 when it does not end.
kalmo_wait_exit() {
  for _ in $(seq 1 100); do
    kill -0 "$kalmo_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$kalmo_pid" 2>/dev/null; then
    echo "kalmo did not quit"
    kill "$kalmo_pid"
    return 3
  fi
  wait "$kalmo_pid"
}

# Checks on screenshots; expect and expectAtLeast count their failures in failures.
failures=0
# The colour at (x, y) of a screenshot, as RRGGBB.
colour() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6 | tr "A-F" "a-f"; }
# How many pixels of a region (w x h + x + y) have the colour.
count() { convert "$1" -crop "$2" +repage -format %c histogram:info:- | grep -i "#$3" | awk '{s += $1} END {print s + 0}'; }
expect() {
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1: $2, expected $3"
    failures=$((failures + 1))
  fi
}
expectAtLeast() {
  if [ "$2" -lt "$3" ]; then
    echo "FAILED: $1: $2, expected at least $3"
    failures=$((failures + 1))
  fi
}
