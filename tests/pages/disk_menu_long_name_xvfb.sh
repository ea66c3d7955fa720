#!/usr/bin/env bash
# The Disk Menu in the real window under a virtual X server with a 200-character image name in
# drive A, checked on a screenshot of the window:
# - the name after "Image :" ends inside its control (nothing is drawn between the control's
#   right edge and the window's);
# - the drive picture is drawn whole under its caption: the disk's body lies below the caption
#   band and shows in full, and no other control lies on the picture (its top right corner, where
#   the write-protect box once sat, is empty).
# Usage: disk_menu_long_name_xvfb.sh KALMO
set -u
here=$(cd "$(dirname "$0")" && pwd)
kalmo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME="$work/xdg"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
mkdir images
name=$(printf 'W%.0s' $(seq 1 100))_disk_of_a_very_long_name_$(printf 'M%.0s' $(seq 1 71)).st
[ "${#name}" -eq 200 ] || { echo "the name has ${#name} characters"; exit 1; }
head -c 737280 /dev/zero > "images/$name"
printf '[Graphics]\nbAskFullscreen=0\nbFullscreen=0\nbConfirmQuit=0\n[Disks]\nDirectory=%s/\nDriveA=%s\nAutoInsertDiskA=0\nAutoAskReset=0\n' \
  "$work/images" "$work/images/$name" > Kalmo.ini

cat > session.sh <<'INNER'
#!/usr/bin/env bash
set -u
. "$2"
kalmo_start "$1" || exit $?
xdotool mousemove --window "$kalmo_window" 396 30 click 1
sleep 1
import -window "$kalmo_window" disk.png
xdotool mousemove --window "$kalmo_window" 769 32 click 1
kalmo_wait_exit
exit $?
INNER
chmod +x session.sh
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" ./session.sh "$kalmo" "$here/xvfb_session.sh"
code=$?
if [ "$code" -ne 0 ]; then
  echo "session failed with $code"
  cat kalmo.out
  exit 1
fi
if [ -n "${KALMO_SHOT_DIR:-}" ]; then cp disk.png "$KALMO_SHOT_DIR"/disk_menu_long_name.png; fi

# Pixels of a region (w x h + x + y) that are not black, and those of one colour.
lit() { convert disk.png -crop "$1" +repage -format %c histogram:info:- | grep -vi "#000000" | awk '{s += $1} END {print s + 0}'; }
count() { convert disk.png -crop "$1" +repage -format %c histogram:info:- | grep -i "#$2" | awk '{s += $1} END {print s + 0}'; }
failures=0
expect() {
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1: $2, expected $3"
    failures=$((failures + 1))
  fi
}
# The page lies 63 pixels down. "Image :" and the name are on the row y 313-325; the name's
# control ends at x 780. The picture spans x 585-784, y 105-310, its caption band the first 22
# rows; the disk's body (303090) is 80 pixels high.
name_row=$(lit 200x13+585+313)
expect "the name row is drawn" "$([ "$name_row" -gt 100 ] && echo yes)" yes
expect "nothing right of the name's control" "$(lit 19x13+781+313)" 0
expect "the disk's body in the caption band" "$(count 198x22+586+106 303090)" 0
body=$(count 198x204+586+106 303090)
expect "the disk's body drawn whole" "$([ "$body" -gt 3000 ] && echo yes)" yes
expect "nothing on the picture's top right corner" "$(lit 24x18+758+108)" 0
[ "$failures" -eq 0 ] || exit 1
echo "the Disk Menu keeps a 200-character name inside its control and draws its picture whole"
