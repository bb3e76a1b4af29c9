#!/usr/bin/env python3
"""The Windows programs' icon, from the menu icon's largest picture: one .ico
with the sizes Explorer and the title bar ask for.

  make_icon.py PNG ICO"""
import sys

from PIL import Image

SIZES = [(16, 16), (24, 24), (32, 32), (48, 48), (64, 64), (128, 128), (256, 256)]

if len(sys.argv) != 3:
    sys.exit(__doc__)
Image.open(sys.argv[1]).convert("RGBA").save(sys.argv[2], format="ICO", sizes=SIZES)
