"""Reads the frame count that the vbl_count fixture draws: a white marker block, a black gap,
then 16 blocks for the bits of the count (bit 15 first, white = 1), from a screenshot."""
import subprocess
import sys


def frame_count(path):
    data = subprocess.run(["convert", path, "ppm:-"], capture_output=True, check=True).stdout
    # P6 header: magic, width, height, maximum value, one blank, then the pixels.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    width, height = int(fields[1]), int(fields[2])

    def white(x, y):
        at = pos + 3 * (y * width + x)
        return sum(data[at:at + 3]) > 600

    for y in range(height):
        row = [x for x in range(width) if white(x, y)]
        if row:
            left = row[0]
            block = next(x for x in range(left, width) if not white(x, y)) - left
            value = 0
            for bit in range(16):
                value = value * 2 + (1 if white(left + (bit + 2) * block + block // 2, y + 1) else 0)
            return value
    raise SystemExit("no frame count in " + path)


if __name__ == "__main__":
    print(frame_count(sys.argv[1]))
