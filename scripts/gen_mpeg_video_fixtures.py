#!/usr/bin/env python3
"""Copies the MPEG-1 video test streams into tests/data and writes row samples
of their reference decodes.

The whole reference decodes (planar 4:2:0 pictures in display order) are too
big to keep in the repository, so for each stream a `.rows` file keeps, of the
integer-IDCT reference, the rows y of every plane with y % 4 == picture % 4:
each macroblock row of every picture is compared, and every row of the picture
once in four pictures.  Layout, picture after picture: the sampled Y rows
(width bytes each), then the sampled rows of U and of V (width / 2 bytes).

    scripts/gen_mpeg_video_fixtures.py [--corpus DIR]

--corpus defaults to ../shared/corpus next to the repository.
"""
import argparse
import os
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_CORPUS = os.path.join(os.path.dirname(ROOT), 'shared', 'corpus')
OUT = os.path.join(ROOT, 'tests', 'data', 'mpeg_video')

# name, width, height; the streams already in tests/data/mpeg are not copied.
STREAMS = [
    ('i_only_176x144', 176, 144, True),
    ('ip_176x144', 176, 144, True),
    ('ipb_176x144', 176, 144, False),
    ('ipb_200x120', 200, 120, False),
    ('ipb_352x240', 352, 240, True),
    ('matrix_176x144', 176, 144, True),
]


def sample(ref, width, height):
    frame = width * height * 3 // 2
    if len(ref) % frame:
        raise ValueError('reference is not a whole number of pictures')
    out = bytearray()
    for f in range(len(ref) // frame):
        pic = ref[f * frame:(f + 1) * frame]
        planes = [(0, width, height), (width * height, width // 2, height // 2),
                  (width * height * 5 // 4, width // 2, height // 2)]
        for start, w, h in planes:
            for y in range(f % 4, h, 4):
                out += pic[start + y * w:start + (y + 1) * w]
    return bytes(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--corpus', default=DEFAULT_CORPUS)
    args = ap.parse_args()
    src = os.path.join(args.corpus, 'mpeg')
    os.makedirs(OUT, exist_ok=True)
    for name, w, h, copy in STREAMS:
        if copy:
            shutil.copyfile(os.path.join(src, name + '.m1v'), os.path.join(OUT, name + '.m1v'))
        with open(os.path.join(src, name + '.int.yuv'), 'rb') as f:
            rows = sample(f.read(), w, h)
        with open(os.path.join(OUT, name + '.int.rows'), 'wb') as f:
            f.write(rows)
    return 0


if __name__ == '__main__':
    sys.exit(main())
