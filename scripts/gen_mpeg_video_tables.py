#!/usr/bin/env python3
"""Generates sound/mpeg/video/video_vlc_tables.h from the MPEG-1 video table file.

The variable-length codes of the video standard (macroblock address increment,
macroblock types, coded block pattern, motion codes, DC sizes, run/level
coefficient codes), the default intra quantiser matrix and the zigzag scan are
kept as plain data beside the audio tables; this script turns them into code
lists in one constexpr C++ header, from which the decoder builds its lookup
tables at compile time (video_vlc.h).  It checks what it reads (counts,
prefix-free codes, the escape level format, a zigzag permutation) and refuses
to write a header from bad data.

    scripts/gen_mpeg_video_tables.py [--iso DIR] [--out FILE] [--check]

--iso defaults to ../shared/iso next to the repository; --check compares the
header it would write with the committed one and exits 1 when they differ.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_mpeg_audio_tables import (DEFAULT_ISO, ROOT, DataError, column_rows, need, read_sections,  # noqa: E402
                                   section, write_output)

DEFAULT_OUT = os.path.join(ROOT, 'sound', 'mpeg', 'video', 'video_vlc_tables.h')

# The decoder's own values for the two address-increment codes that are not
# increments.
STUFFING = 34
ESCAPE = 35


def bits(code, what):
    need(code and set(code) <= {'0', '1'}, f'{what}: {code!r} is not a bit string')
    return code


def prefix_free(codes, what):
    ordered = sorted(codes)
    for a, b in zip(ordered, ordered[1:]):
        need(not b.startswith(a), f'{what}: {a} is a prefix of {b}')


def code_table(secs, name, value_col, count, lo, hi):
    rows = column_rows(section(secs, name), value_col, 'code')
    out = []
    for value, code in rows:
        out.append((int(value), bits(code, name)))
    need(len(out) == count, f'[{name}]: {len(out)} codes, expected {count}')
    need(sorted(v for v, _ in out) == list(range(lo, hi + 1)), f'[{name}]: values are not {lo}..{hi}')
    prefix_free([c for _, c in out], name)
    return out


def address_increment(secs):
    rows = column_rows(section(secs, 'macroblock_address_increment'), 'value', 'code')
    out = []
    for value, code in rows:
        v = {'stuffing': STUFFING, 'escape': ESCAPE}.get(value)
        out.append((int(value) if v is None else v, bits(code, 'increment')))
    need(sorted(v for v, _ in out) == list(range(1, 36)), 'increments are not 1..33, stuffing and escape')
    need(max(len(c) for _, c in out) == 11, 'the longest increment code is not 11 bits')
    prefix_free([c for _, c in out], 'macroblock_address_increment')
    return out


def mb_types(secs, kind, count):
    name = f'macroblock_type {kind}'
    rows = column_rows(section(secs, name), 'code', 'quant', 'motion_forward', 'motion_backward', 'pattern', 'intra')
    out = []
    for code, *flags in rows:
        f = [int(x) for x in flags]
        need(all(x in (0, 1) for x in f), f'[{name}]: flags must be 0 or 1')
        out.append((bits(code, name), f))
    need(len(out) == count, f'[{name}]: {len(out)} types, expected {count}')
    need(max(len(c) for c, _ in out) <= 6, f'[{name}]: a code longer than 6 bits')
    prefix_free([c for c, _ in out], name)
    return out


def coefficients(secs, name, has_eob):
    sec = section(secs, name)
    rows = column_rows(sec, 'run', 'level', 'code')
    out = [(int(r), int(l), bits(c, name)) for r, l, c in rows]
    need(len(out) == 111, f'[{name}]: {len(out)} run/level codes, expected 111')
    need(all(0 <= r <= 31 and 1 <= l <= 40 for r, l, _ in out), f'[{name}]: run or level out of range')
    need(sec['attrs'].get('escape') == '000001', f'[{name}]: escape is not 000001')
    eob = sec['attrs'].get('eob')
    need((eob == '10') if has_eob else (eob == 'none'), f'[{name}]: unexpected end of block {eob!r}')
    specials = ['000001'] + (['10'] if has_eob else [])
    prefix_free([c for _, _, c in out] + specials, name)
    need(max(len(c) for _, _, c in out) == 16, f'[{name}]: the longest code is not 16 bits')
    return out


def check_escape(secs):
    runs = code_table(secs, 'dct_escape_run', 'run', 64, 0, 63)
    need(all(len(c) == 6 and int(c, 2) == r for r, c in runs), 'escape runs are not their own 6-bit values')
    # The decoder reads the level by rule; the rule must accept exactly the
    # listed codes and give their levels.
    rows = column_rows(section(secs, 'dct_escape_level'), 'level', 'code')
    listed = {bits(c, 'escape level'): int(l) for l, c in rows}
    need(len(listed) == 510, f'{len(listed)} escape levels, expected 510')

    def by_rule(code):
        first = int(code[:8], 2)
        if first == 0x00:
            n = int(code[8:], 2) if len(code) == 16 else -1
            return n if n >= 128 else None
        if first == 0x80:
            n = int(code[8:], 2) if len(code) == 16 else -1
            return n - 256 if -255 <= n - 256 <= -128 else None
        return (first - 256 if first >= 128 else first) if len(code) == 8 else None

    for code, level in listed.items():
        need(by_rule(code) == level, f'escape level {code} is {level}, the rule gives {by_rule(code)}')
    accepted = 0
    for first in range(256):
        if first in (0x00, 0x80):
            accepted += sum(1 for n in range(256) if by_rule(format(first, '08b') + format(n, '08b')) is not None)
        else:
            accepted += 1
    need(accepted == len(listed), 'the escape level rule accepts codes that are not listed')


def matrix(secs):
    rows = column_rows(section(secs, 'default_intra_quantiser_matrix'), 'row', 'c0', 'c1', 'c2', 'c3', 'c4', 'c5', 'c6', 'c7')
    need([int(r[0]) for r in rows] == list(range(8)), 'intra matrix rows are not 0..7')
    m = [int(x) for r in rows for x in r[1:]]
    need(all(1 <= x <= 255 for x in m), 'intra matrix values out of range')
    return m


def zigzag(secs):
    rows = column_rows(section(secs, 'zigzag_scan'), 'scan_index', 'natural', 'row', 'col')
    need([int(r[0]) for r in rows] == list(range(64)), 'zigzag scan indexes are not 0..63')
    nat = [int(r[1]) for r in rows]
    need(all(int(r[1]) == 8 * int(r[2]) + int(r[3]) for r in rows), 'zigzag natural positions disagree with rows and columns')
    need(sorted(nat) == list(range(64)), 'the zigzag scan is not a permutation')
    return nat


def read_all(path):
    secs = read_sections(path)
    t = {
        'increment': address_increment(secs),
        'mb_I': mb_types(secs, 'I', 2),
        'mb_P': mb_types(secs, 'P', 7),
        'mb_B': mb_types(secs, 'B', 11),
        'mb_D': mb_types(secs, 'D', 1),
        'cbp': code_table(secs, 'coded_block_pattern', 'cbp', 63, 1, 63),
        'motion': code_table(secs, 'motion_code', 'value', 33, -16, 16),
        'dc_luma': code_table(secs, 'dct_dc_size_luminance', 'size', 9, 0, 8),
        'dc_chroma': code_table(secs, 'dct_dc_size_chrominance', 'size', 9, 0, 8),
        'first': coefficients(secs, 'dct_coeff_first', False),
        'next': coefficients(secs, 'dct_coeff_next', True),
        'intra': matrix(secs),
        'zigzag': zigzag(secs),
    }
    need(max(len(c) for _, c in t['motion']) == 11, 'the longest motion code is not 11 bits')
    need(max(len(c) for _, c in t['cbp']) == 9, 'the longest coded block pattern is not 9 bits')
    check_escape(secs)
    # The decoder keeps one list and the first coefficient's own code for
    # run 0, level 1; nothing else may differ.
    first = {(r, l): c for r, l, c in t['first']}
    nxt = {(r, l): c for r, l, c in t['next']}
    need(first.keys() == nxt.keys(), 'dct_coeff_first and dct_coeff_next have different run/levels')
    differ = [k for k in first if first[k] != nxt[k]]
    need(differ == [(0, 1)], f'dct_coeff_first differs from dct_coeff_next at {differ}, not only at run 0 level 1')
    t['first_run0_level1'] = first[(0, 1)]
    return t


def code(c):
    return f'{{0x{int(c, 2):04X}, {len(c)}}}'


def emit(t):
    o = []
    w = o.append
    w('/*')
    w(' * video_vlc_tables.h - the code tables of the MPEG-1 video standard as')
    w(' * constant data: macroblock address increment, macroblock types, coded block')
    w(' * pattern, motion codes, DC sizes and run/level coefficient codes, each as')
    w(' * (value, code) with the code\'s bits right-aligned, plus the default intra')
    w(' * quantiser matrix and the zigzag scan.  Code lists only: video_vlc.h builds')
    w(' * the lookup tables the decoder indexes.')
    w(' *')
    w(' * GENERATED by scripts/gen_mpeg_video_tables.py; do not edit by hand.')
    w(' */')
    w('#ifndef VANTU_MPEG_VIDEO_VLC_TABLES_H')
    w('#define VANTU_MPEG_VIDEO_VLC_TABLES_H')
    w('')
    w('#include <cstdint>')
    w('')
    w('namespace mpeg_video {')
    w('')
    w('// A code: its bits, first transmitted bit highest, and its length.')
    w('struct Code {')
    w('    uint16_t bits;')
    w('    uint8_t length;')
    w('};')
    w('')
    w('struct ValueCode {')
    w('    int16_t value;')
    w('    Code code;')
    w('};')
    w('')
    w('// Macroblock address increments 1 to 33; 34 is stuffing, 35 the escape')
    w('// that adds 33 to the increment after it.')
    w(f'inline constexpr int kIncrementStuffing = {STUFFING};')
    w(f'inline constexpr int kIncrementEscape = {ESCAPE};')
    w(f'inline constexpr ValueCode address_increment_codes[{len(t["increment"])}] = {{')
    for v, c in t['increment']:
        w(f'    {{{v}, {code(c)}}},')
    w('};')
    w('')
    w('struct MacroblockTypeCode {')
    w('    Code code;')
    w('    uint8_t quant, motion_forward, motion_backward, pattern, intra;')
    w('};')
    for kind in 'IPBD':
        rows = t[f'mb_{kind}']
        w(f'inline constexpr MacroblockTypeCode macroblock_type_{kind}[{len(rows)}] = {{')
        for c, f in rows:
            w(f'    {{{code(c)}, ' + ', '.join(str(x) for x in f) + '},')
        w('};')
    w('')
    w('// Coded block pattern 1 to 63: 32 is luminance block 0 ... 4 block 3, 2 Cb, 1 Cr.')
    w(f'inline constexpr ValueCode coded_block_pattern_codes[{len(t["cbp"])}] = {{')
    for v, c in t['cbp']:
        w(f'    {{{v}, {code(c)}}},')
    w('};')
    w('')
    w('// Motion codes -16 to 16, sign bit included.')
    w(f'inline constexpr ValueCode motion_codes[{len(t["motion"])}] = {{')
    for v, c in t['motion']:
        w(f'    {{{v}, {code(c)}}},')
    w('};')
    w('')
    w('// DC size of intra blocks, 0 to 8.')
    for name in ('dc_luma', 'dc_chroma'):
        full = 'luminance' if name == 'dc_luma' else 'chrominance'
        w(f'inline constexpr ValueCode dc_size_{full}_codes[{len(t[name])}] = {{')
        for v, c in t[name]:
            w(f'    {{{v}, {code(c)}}},')
        w('};')
    w('')
    w('// Run/level codes, without the sign bit that follows each of them.  The')
    w('// escape (then 6 bits of run and 8 or 16 of level) and the end of block')
    w('// are codes of their own.  The first coefficient of a predicted block has')
    w('// a shorter code for run 0, level 1, and no end of block.')
    w('struct RunLevelCode {')
    w('    uint8_t run;')
    w('    uint8_t level;')
    w('    Code code;')
    w('};')
    w("inline constexpr Code coefficient_escape = {0x01, 6};")
    w("inline constexpr Code coefficient_end_of_block = {0x02, 2};")
    w(f"inline constexpr Code coefficient_first_run0_level1 = {code(t['first_run0_level1'])};")
    w(f'inline constexpr RunLevelCode coefficient_codes[{len(t["next"])}] = {{')
    for r, l, c in t['next']:
        w(f'    {{{r}, {l}, {code(c)}}},')
    w('};')
    w('')
    w('// Default intra quantiser matrix, natural (row-major) order.')
    w('inline constexpr uint8_t default_intra_matrix[64] = {')
    for i in range(0, 64, 8):
        w('    ' + ', '.join(str(x) for x in t['intra'][i:i + 8]) + ',')
    w('};')
    w('')
    w('// Natural position of each position of the transmitted (zigzag) order.')
    w('inline constexpr uint8_t zigzag_natural[64] = {')
    for i in range(0, 64, 16):
        w('    ' + ', '.join(str(x) for x in t['zigzag'][i:i + 16]) + ',')
    w('};')
    w('')
    w('}  // namespace mpeg_video')
    w('')
    w('#endif')
    return '\n'.join(o) + '\n'


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--iso', default=DEFAULT_ISO)
    ap.add_argument('--out', default=DEFAULT_OUT)
    ap.add_argument('--check', action='store_true')
    args = ap.parse_args()
    try:
        t = read_all(os.path.join(args.iso, 'video-vlc.txt'))
    except (DataError, OSError, ValueError, KeyError) as e:
        print(f'gen_mpeg_video_tables: {e}', file=sys.stderr)
        return 1
    return write_output(emit(t), args.out, args.check, 'gen_mpeg_video_tables')


if __name__ == '__main__':
    sys.exit(main())
