#!/usr/bin/python3
"""Makes the small fonts that the font library's tests need and that no
installed package provides, into tests/data/font/:

  krt-bitmap.ttf  a face made only of bitmaps: four strikes of 8, 10, 12 and 16
                  pixels, stored with 1, 2, 4 and 8 bits per pixel.  Every glyph
                  fills its strike's whole cell height.  "A" holds a ramp whose
                  pixel (row r, column c) has level (r * 8 + c) mod 2**depth,
                  "B" is solid at the highest level, "g" is inked only in its
                  lowest rows.
  krt-pair.ttc    a collection of two outline faces, "KrtPair" Regular and Bold,
                  whose glyphs are plain boxes of different widths, with one
                  kerning pair (A, V) of -100 units in a 1000-unit em.

Run with Debian's fontTools:  /usr/bin/python3 scripts/gen_test_fonts.py
The output is committed, so the tests never need fontTools themselves.
"""

import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.ttCollection import TTCollection
from fontTools.ttLib.tables import E_B_D_T_, E_B_L_C_
from fontTools.ttLib.tables.BitmapGlyphMetrics import BigGlyphMetrics
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "font")

UPEM = 1000
# Fixed dates keep the output the same from run to run (seconds since 1904).
TIMESTAMP = 3786825600
# (ppem, bits per pixel) of each strike, in strike order.
STRIKES = [(8, 1), (10, 2), (12, 4), (16, 8)]
BITMAP_GLYPHS = [".notdef", "space", "A", "B", "g"]
BITMAP_CMAP = {0x20: "space", 0x41: "A", 0x42: "B", 0x67: "g"}


def fixed_dates(font):
    font["head"].created = TIMESTAMP
    font["head"].modified = TIMESTAMP
    font.recalcTimestamp = False


def cell_ascent(ppem):
    return (ppem * 3 + 2) // 4


def bitmap_levels(name, ppem, depth):
    """The glyph's pixel levels as rows of integers, and its advance."""
    top = (1 << depth) - 1
    rows = ppem
    if name == "A":
        width = 8
        levels = [[(r * 8 + c) % (1 << depth) for c in range(width)] for r in range(rows)]
        return levels, width + 1
    if name == "B":
        width = max(2, ppem // 2)
        return [[top] * width for _ in range(rows)], width + 1
    if name == "g":
        width = max(3, ppem // 2)
        inked = ppem - cell_ascent(ppem) + 1
        return [[top if r >= rows - inked else 0] * width for r in range(rows)], width + 1
    if name == "space":
        return [[0] for _ in range(rows)], max(2, ppem // 3)
    # .notdef: a hollow box.
    width = max(3, ppem // 2)
    levels = [[top if r in (0, rows - 1) or c in (0, width - 1) else 0 for c in range(width)]
              for r in range(rows)]
    return levels, width + 1


def pack_rows(levels, depth):
    """Byte-aligned rows, most significant bits first."""
    data = bytearray()
    for row in levels:
        bits = 0
        count = 0
        for level in row:
            bits = (bits << depth) | level
            count += depth
            if count == 8:
                data.append(bits)
                bits = count = 0
        if count:
            data.append(bits << (8 - count))
    return bytes(data)


def line_metrics(ppem, width_max):
    m = E_B_L_C_.SbitLineMetrics()
    m.ascender = cell_ascent(ppem)
    m.descender = cell_ascent(ppem) - ppem
    m.widthMax = width_max
    m.caretSlopeNumerator = 1
    m.caretSlopeDenominator = 0
    m.caretOffset = 0
    m.minOriginSB = 0
    m.minAdvanceSB = 0
    m.maxBeforeBL = cell_ascent(ppem)
    m.minAfterBL = cell_ascent(ppem) - ppem
    m.pad1 = 0
    m.pad2 = 0
    return m


def build_bitmap_font(path):
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(BITMAP_GLYPHS)
    fb.setupCharacterMap(BITMAP_CMAP)
    advances = {name: bitmap_levels(name, 16, 8)[1] * UPEM // 16 for name in BITMAP_GLYPHS}
    fb.setupHorizontalMetrics({name: (advances[name], 0) for name in BITMAP_GLYPHS})
    fb.setupHorizontalHeader(ascent=750, descent=-250)
    fb.setupNameTable({"familyName": "KrtBitmap", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=750, sTypoDescender=-250, usWinAscent=750, usWinDescent=250)
    fb.setupPost(underlinePosition=-128, underlineThickness=64)
    fb.setupMaxp()

    ebdt = newTable("EBDT")
    ebdt.version = 2.0
    ebdt.strikeData = []
    eblc = newTable("EBLC")
    eblc.version = 2.0
    eblc.strikes = []
    glyph_ids = list(range(len(BITMAP_GLYPHS)))
    for ppem, depth in STRIKES:
        glyphs = {}
        width_max = 0
        for name in BITMAP_GLYPHS:
            levels, advance = bitmap_levels(name, ppem, depth)
            glyph = E_B_D_T_.ebdt_bitmap_format_6(None, None)
            metrics = BigGlyphMetrics()
            metrics.height = len(levels)
            metrics.width = len(levels[0])
            metrics.horiBearingX = 0
            metrics.horiBearingY = cell_ascent(ppem)
            metrics.horiAdvance = advance
            metrics.vertBearingX = 0
            metrics.vertBearingY = 0
            metrics.vertAdvance = ppem
            glyph.metrics = metrics
            glyph.imageData = pack_rows(levels, depth)
            glyphs[name] = glyph
            width_max = max(width_max, advance)
        ebdt.strikeData.append(glyphs)

        strike = E_B_L_C_.Strike()
        size = strike.bitmapSizeTable
        size.colorRef = 0
        size.hori = line_metrics(ppem, width_max)
        size.vert = line_metrics(ppem, width_max)
        size.startGlyphIndex = glyph_ids[0]
        size.endGlyphIndex = glyph_ids[-1]
        size.ppemX = ppem
        size.ppemY = ppem
        size.bitDepth = depth
        size.flags = 1  # horizontal metrics
        index = E_B_L_C_.eblc_index_sub_table_1(None, None)
        index.indexFormat = 1
        index.imageFormat = 6
        index.firstGlyphIndex = glyph_ids[0]
        index.lastGlyphIndex = glyph_ids[-1]
        index.names = list(BITMAP_GLYPHS)
        strike.indexSubTables = [index]
        eblc.strikes.append(strike)
    fb.font["EBDT"] = ebdt
    fb.font["EBLC"] = eblc
    fixed_dates(fb.font)
    fb.font.save(path)


def box(width, height, left=50):
    pen = TTGlyphPen(None)
    pen.moveTo((left, 0))
    pen.lineTo((left, height))
    pen.lineTo((left + width, height))
    pen.lineTo((left + width, 0))
    pen.closePath()
    return pen.glyph()


def build_pair_face(style, bold):
    # Bold faces are wider: tests tell the two faces apart by their advances.
    widen = 200 if bold else 0
    names = [".notdef", "space", "A", "V"]
    shapes = {
        ".notdef": box(400, 700),
        "space": TTGlyphPen(None).glyph(),
        "A": box(500 + widen, 700),
        "V": box(500 + widen, 700),
    }
    advances = {".notdef": 500, "space": 300, "A": 600 + widen, "V": 600 + widen}
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x20: "space", 0x41: "A", 0x56: "V"})
    fb.setupGlyf(shapes)
    fb.setupHorizontalMetrics({n: (advances[n], shapes[n].xMin if hasattr(shapes[n], "xMin") else 0)
                               for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "KrtPair", "styleName": style})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                usWeightClass=700 if bold else 400, fsSelection=0x20 if bold else 0x40)
    fb.setupPost(underlinePosition=-100, underlineThickness=50)
    fb.font["head"].macStyle = 1 if bold else 0
    kern = newTable("kern")
    kern.version = 0
    pairs = KernTable_format_0()
    pairs.coverage = 1
    pairs.kernTable = {("A", "V"): -100}
    kern.kernTables = [pairs]
    fb.font["kern"] = kern
    fixed_dates(fb.font)
    return fb.font


def main():
    os.makedirs(OUT, exist_ok=True)
    build_bitmap_font(os.path.join(OUT, "krt-bitmap.ttf"))
    collection = TTCollection()
    collection.fonts = [build_pair_face("Regular", False), build_pair_face("Bold", True)]
    collection.save(os.path.join(OUT, "krt-pair.ttc"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
