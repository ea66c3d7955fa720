# Shared by the window tests that drive kalmo under a virtual X server (sourced, not run).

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
