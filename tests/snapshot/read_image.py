#!/usr/bin/env python3
"""Reads a picture file with Pillow and writes what a test compares.

usage: read_image.py IMAGE RGB_OUT
Prints "FORMAT WIDTH HEIGHT MODE" and writes the decoded picture as RGB bytes, rows from the
top, to RGB_OUT. Exit code 3 when Pillow is missing, 1 when the file does not decode.
"""
import sys

try:
    from PIL import Image
except ImportError:
    sys.exit(3)

try:
    with Image.open(sys.argv[1]) as image:
        image.load()
        print(image.format, image.width, image.height, image.mode)
        with open(sys.argv[2], "wb") as out:
            out.write(image.convert("RGB").tobytes())
except Exception as error:  # any decoder complaint fails the test
    print("error:", error)
    sys.exit(1)
