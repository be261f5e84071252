#!/usr/bin/env python3
"""Generates sound/mp3/tables/mpeg_audio_tables.h from the MPEG audio table files.

The tables of the audio standards (Huffman codes, synthesis window, bit rates,
sampling frequencies, layer I/II allocation and quantisation, layer III band
and scale-factor tables) are kept as plain data in a folder of text files; this
script turns them into one constexpr C++ header that every MPEG audio decoder
of the library includes.  It checks what it reads (counts, prefix-free codes,
bands that tile their lines) and refuses to write a header from bad data.

    scripts/gen_mpeg_audio_tables.py [--iso DIR] [--out FILE] [--check]

--iso defaults to ../shared/iso next to the repository; --check compares the
header it would write with the committed one and exits 1 when they differ.
"""
import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_ISO = os.path.join(os.path.dirname(ROOT), 'shared', 'iso')
DEFAULT_OUT = os.path.join(ROOT, 'sound', 'mp3', 'tables', 'mpeg_audio_tables.h')

RATES = [44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000]
VERSIONS = ['mpeg1', 'mpeg2', 'mpeg25']
ALLOC_TABLES = ['B.2a', 'B.2b', 'B.2c', 'B.2d', 'LSF']


class DataError(Exception):
    pass


def need(cond, what):
    if not cond:
        raise DataError(what)


def read_sections(path):
    """{name: {'attrs': {}, 'cols': [], 'rows': [[...]]}} in file order."""
    sections = {}
    cur = None
    with open(path, encoding='utf-8') as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith('#'):
                continue
            if line.startswith('[') and line.endswith(']'):
                name = line[1:-1]
                need(name not in sections, f'{path}:{lineno}: section {name} twice')
                cur = sections[name] = {'attrs': {}, 'cols': [], 'rows': []}
                continue
            need(cur is not None, f'{path}:{lineno}: data before any section')
            if line.startswith('@'):
                key, _, value = line[1:].partition(' ')
                cur['attrs'][key] = value.strip()
            elif line.startswith('%'):
                cur['cols'] = line[1:].split()
            else:
                fields = line.split()
                cols = cur['cols']
                need(cols, f'{path}:{lineno}: row without column names')
                if cols[-1].endswith('...'):
                    need(len(fields) >= len(cols) - 1, f'{path}:{lineno}: short row')
                else:
                    need(len(fields) == len(cols), f'{path}:{lineno}: {len(fields)} fields, {len(cols)} columns')
                cur['rows'].append(fields)
    return sections


def section(secs, name):
    need(name in secs, f'missing section [{name}]')
    return secs[name]


def column_rows(sec, *names):
    idx = [sec['cols'].index(n) for n in names]
    return [[row[i] for i in idx] for row in sec['rows']]


# ----------------------------------------------------------------------------- Huffman

def check_prefix_free(codes, what):
    seen = sorted(codes)
    for a, b in zip(seen, seen[1:]):
        need(not b.startswith(a), f'{what}: {a} is a prefix of {b}')
    kraft = sum(2.0 ** -len(c) for c in codes)
    need(abs(kraft - 1.0) < 1e-12, f'{what}: Kraft sum {kraft}, the code is not complete')


def huffman(path):
    secs = read_sections(path)
    pairs = []
    code_sets = {}      # table number with listed codes -> [(x, y, len, code)]
    for n in range(32):
        sec = section(secs, f'pair {n}')
        a = sec['attrs']
        status = a['status']
        linbits = int(a['linbits'])
        codes = a['codes']
        entry = {'n': n, 'status': status, 'xlen': int(a['xlen']), 'ylen': int(a['ylen']),
                 'linbits': linbits, 'source': -1}
        if codes == 'listed':
            rows = []
            for x, y, hlen, hcode in column_rows(sec, 'x', 'y', 'hlen', 'hcode'):
                need(set(hcode) <= {'0', '1'} and len(hcode) == int(hlen), f'pair {n}: bad code {hcode}')
                need(len(hcode) <= 19, f'pair {n}: code longer than 19 bits')
                rows.append((int(x), int(y), int(hlen), int(hcode, 2)))
            need(len(rows) == entry['xlen'] * entry['ylen'], f'pair {n}: {len(rows)} codes')
            need(len({(r[0], r[1]) for r in rows}) == len(rows), f'pair {n}: a value pair twice')
            check_prefix_free([format(r[3], f'0{r[2]}b') for r in rows], f'pair {n}')
            code_sets[n] = rows
            entry['source'] = n
        elif codes.startswith('table '):
            entry['source'] = int(codes.split()[1])
        else:
            need(codes == 'none' and status in ('all-zero', 'unused'), f'pair {n}: codes {codes}')
        need(linbits == 0 or entry['xlen'] == 16, f'pair {n}: linbits without 16 values per axis')
        pairs.append(entry)
    for e in pairs:
        if e['source'] >= 0:
            need(e['source'] in code_sets, f"pair {e['n']}: codes of table {e['source']} are not listed")
    quads = {}
    for name in ('A', 'B'):
        sec = section(secs, f'quad {name}')
        rows = []
        for v, w, x, y, hlen, hcode in column_rows(sec, 'v', 'w', 'x', 'y', 'hlen', 'hcode'):
            need(len(hcode) == int(hlen), f'quad {name}: bad code {hcode}')
            value = int(v) << 3 | int(w) << 2 | int(x) << 1 | int(y)
            rows.append((value, int(hlen), int(hcode, 2)))
        need(len(rows) == 16, f'quad {name}: {len(rows)} codes')
        check_prefix_free([format(r[2], f'0{r[1]}b') for r in rows], f'quad {name}')
        quads[name] = rows
    return pairs, code_sets, quads


# ----------------------------------------------------------------------------- window

def window(path):
    secs = read_sections(path)
    sec = section(secs, 'synthesis_window')
    d = {}
    for i, dx, exact in column_rows(sec, 'i', 'D_x65536', 'D'):
        need(abs(int(dx) / 65536.0 - float(exact)) < 1e-15, f'window {i}: D_x65536 and D disagree')
        d[int(i)] = int(dx)
    need(sorted(d) == list(range(512)), 'synthesis window: not 512 coefficients')
    return [d[i] for i in range(512)]


# ----------------------------------------------------------------------------- misc

def misc(path):
    secs = read_sections(path)
    out = {}

    br = {(v, l): [None] * 16 for v in VERSIONS for l in (1, 2, 3)}
    for v, l, i, k in column_rows(section(secs, 'bitrate_kbps'), 'version', 'layer', 'index', 'kbps'):
        br[(v, int(l))][int(i)] = int(k)
    for key, row in br.items():
        need(None not in row, f'bitrate {key}: incomplete')
    out['bitrate'] = br

    fs = {v: [None] * 4 for v in VERSIONS}
    for v, i, hz in column_rows(section(secs, 'sampling_frequency_hz'), 'version', 'index', 'hz'):
        fs[v][int(i)] = int(hz)
    need([fs[v][i] for v in VERSIONS for i in range(3)] == RATES, 'sampling frequencies out of order')
    out['fs'] = fs

    sf = {int(i): v for i, v in column_rows(section(secs, 'layer12_scalefactor'), 'index', 'value')}
    need(sorted(sf) == list(range(63)), 'layer I/II scale factors: not 63')
    out['l12_scalefactor'] = [sf[i] for i in range(63)]

    classes = []
    for row in column_rows(section(secs, 'layer2_quantisation_class'),
                           'nlevels', 'grouped', 'codeword_bits', 'C_num', 'C_den', 'D_num', 'D_den'):
        classes.append([int(x) for x in row])
    need(len(classes) == 17, 'layer II classes: not 17')
    out['l2_classes'] = classes
    class_of = {c[0]: k for k, c in enumerate(classes)}

    alloc = []
    for name in ALLOC_TABLES:
        sec = section(secs, f'layer2_allocation {name}')
        sblimit = int(sec['attrs']['sblimit'])
        rows = sec['rows']
        need(len(rows) == sblimit, f'allocation {name}: {len(rows)} subbands')
        nbal = []
        levels = []
        for k, row in enumerate(rows):
            need(int(row[0]) == k, f'allocation {name}: subbands out of order')
            nb = int(row[1])
            lv = [int(x) for x in row[2:]]
            need(len(lv) == (1 << nb) - 1, f'allocation {name} subband {k}: {len(lv)} levels')
            for x in lv:
                need(x in class_of, f'allocation {name}: no class with {x} levels')
            nbal.append(nb)
            levels.append([class_of[x] for x in lv])
        need(sum(nbal) == int(sec['attrs']['nbal_sum']), f'allocation {name}: nbal sum')
        alloc.append((name, sblimit, nbal, levels))
    out['l2_alloc'] = alloc

    sel = {}
    for fsz, ch, bi, _tot, _per, table, allowed in column_rows(
            section(secs, 'layer2_table_selection'), 'fs_hz', 'channels', 'bitrate_index',
            'total_kbps', 'per_channel_kbps', 'table', 'allowed'):
        need(table in ALLOC_TABLES, f'table selection: unknown table {table}')
        sel[(int(fsz), int(ch), int(bi))] = (ALLOC_TABLES.index(table), int(allowed))
    for fsz in RATES[:3]:
        for ch in (1, 2):
            for bi in range(15):
                need((fsz, ch, bi) in sel, f'table selection: {fsz} Hz, {ch} ch, index {bi} missing')
    out['l2_select'] = sel

    for kind, lines, bands in (('long', 576, 22), ('short', 192, 13)):
        table = []
        for hz in RATES:
            sec = section(secs, f'layer3_sfb_{kind} {hz}')
            starts = []
            expect = 0
            for b, start, end, width in column_rows(sec, 'sfb', 'start', 'end', 'width'):
                start, end, width = int(start), int(end), int(width)
                need(start == expect and end - start + 1 == width and width > 0,
                     f'{kind} bands {hz}: band {b} does not follow on')
                starts.append(start)
                expect = end + 1
            need(len(starts) == bands and expect == lines, f'{kind} bands {hz}: do not cover {lines} lines')
            table.append(starts + [lines])
        out[f'sfb_{kind}'] = table

    slen = sorted((int(a), int(b), int(c)) for a, b, c in
                  column_rows(section(secs, 'layer3_slen'), 'scalefac_compress', 'slen1', 'slen2'))
    need([s[0] for s in slen] == list(range(16)), 'slen: not 16 rows')
    out['slen'] = [(s[1], s[2]) for s in slen]

    kinds = ['long', 'short', 'mixed']
    nr = [[None] * 3 for _ in range(6)]
    for t, bt, n1, n2, n3, n4 in column_rows(section(secs, 'layer3_lsf_nr_of_sfb'),
                                             'table', 'block_type', 'n1', 'n2', 'n3', 'n4'):
        nr[int(t)][kinds.index(bt)] = [int(n1), int(n2), int(n3), int(n4)]
    for t in range(6):
        need(None not in nr[t], f'partition table {t}: incomplete')
        need([sum(nr[t][k]) for k in range(3)] == [21, 36, 33], f'partition table {t}: band counts')
    out['lsf_nr'] = nr

    comp = [[None] * 512 for _ in range(2)]
    for ir, sfc, t, s1, s2, s3, s4, pre in column_rows(
            section(secs, 'layer3_lsf_scalefac_compress'), 'intensity_right', 'scalefac_compress',
            'table', 'slen1', 'slen2', 'slen3', 'slen4', 'preflag'):
        comp[int(ir)][int(sfc)] = (int(t), int(s1), int(s2), int(s3), int(s4), int(pre))
    for ir in range(2):
        need(None not in comp[ir], f'scalefac_compress expansion {ir}: incomplete')
        for e in comp[ir]:
            need(0 <= e[0] < 6 and all(0 <= s <= 5 for s in e[1:5]), 'scalefac_compress expansion: range')
    out['lsf_comp'] = comp

    pre = {int(b): int(p) for b, p in column_rows(section(secs, 'layer3_pretab'), 'sfb', 'pretab')}
    need(sorted(pre) == list(range(22)), 'pretab: not 22 bands')
    out['pretab'] = [pre[i] for i in range(22)]

    ci = {int(i): v for i, v in column_rows(section(secs, 'layer3_alias_ci'), 'i', 'ci')}
    need(sorted(ci) == list(range(8)), 'alias coefficients: not 8')
    out['alias_ci'] = [ci[i] for i in range(8)]
    return out


# ----------------------------------------------------------------------------- output

def rows_of(values, per_line, indent='    '):
    values = list(values)
    lines = []
    for i in range(0, len(values), per_line):
        lines.append(indent + ', '.join(values[i:i + per_line]) + ',')
    return '\n'.join(lines)


def emit(pairs, code_sets, quads, dwin, m):
    o = []
    w = o.append
    w('/*')
    w(' * mpeg_audio_tables.h - the tables of the MPEG audio standards as constant data:')
    w(' * header bit rates and sampling frequencies, the synthesis window, layer I/II')
    w(' * scale factors, quantisation classes and allocation tables, and the layer III')
    w(' * Huffman codes, scale-factor bands, bit lengths, partitions, pre-emphasis and')
    w(' * alias coefficients.  Raw data only: decoders derive their own lookup forms.')
    w(' *')
    w(' * GENERATED by scripts/gen_mpeg_audio_tables.py; do not edit by hand.')
    w(' */')
    w('#ifndef MPEG_AUDIO_TABLES_H')
    w('#define MPEG_AUDIO_TABLES_H')
    w('')
    w('#include <array>')
    w('#include <cstdint>')
    w('')
    w('namespace mpeg_audio {')
    w('')
    w('// Version rows: 0 MPEG-1, 1 MPEG-2 lower sampling frequencies, 2 MPEG 2.5.')
    w('// Bit rates in kbit/s by version, layer - 1 and index; 0 free format, -1 forbidden.')
    w('inline constexpr int16_t bitrate_kbps[3][3][16] = {')
    for v in VERSIONS:
        w('    {')
        for layer in (1, 2, 3):
            w('        {' + ', '.join(str(x) for x in m['bitrate'][(v, layer)]) + '},')
        w('    },')
    w('};')
    w('')
    w('// Sampling frequencies in Hz by version and index; -1 reserved.')
    w('inline constexpr int32_t sampling_hz[3][4] = {')
    for v in VERSIONS:
        w('    {' + ', '.join(str(x) for x in m['fs'][v]) + '},')
    w('};')
    w('')
    w('// Synthesis window D[i] in units of 2^-16 (exact), i = 0..511.')
    w('inline constexpr std::array<int32_t, 512> synthesis_window_x65536 = {{')
    w(rows_of((str(x) for x in dwin), 12))
    w('}};')
    w('')
    w('// Layer I/II scale factor multipliers 2^(1 - index/3), index 0..62.')
    w('inline constexpr std::array<double, 63> layer12_scalefactor = {{')
    w(rows_of(m['l12_scalefactor'], 4))
    w('}};')
    w('')
    w('// Layer II quantisation classes: C = c_num / c_den, D = d_num / d_den.')
    w('struct Layer2Class {')
    w('    int32_t nlevels;')
    w('    int8_t grouped;')
    w('    int8_t codeword_bits;')
    w('    int32_t c_num, c_den, d_num, d_den;')
    w('};')
    w('inline constexpr std::array<Layer2Class, 17> layer2_classes = {{')
    for c in m['l2_classes']:
        w('    {' + ', '.join(str(x) for x in c) + '},')
    w('}};')
    w('')
    w('// Layer II allocation tables B.2a, B.2b, B.2c, B.2d and the lower-sampling-frequency')
    w('// table: per subband the allocation field width and, for allocation values')
    w('// 1 .. 2^nbal - 1, the index of the quantisation class.')
    w('struct Layer2Allocation {')
    w('    int32_t sblimit;')
    w('    int8_t nbal[32];')
    w('    int8_t cls[32][15];')
    w('};')
    w('inline constexpr std::array<Layer2Allocation, 5> layer2_allocation = {{')
    for name, sblimit, nbal, levels in m['l2_alloc']:
        w(f'    {{{sblimit},  // {name}')
        w('     {' + ', '.join(str(x) for x in nbal) + '},')
        w('     {')
        for lv in levels:
            w('      {' + ', '.join(str(x) for x in lv) + '},')
        w('     }},')
    w('}};')
    w('')
    w('// MPEG-1 layer II table choice by sampling-frequency index, channels - 1 and bit-rate')
    w('// index 0..14: the allocation table (index above) and whether the rate is allowed.')
    w('struct Layer2Selection {')
    w('    int8_t table;')
    w('    int8_t allowed;')
    w('};')
    w('inline constexpr Layer2Selection layer2_selection[3][2][15] = {')
    for hz in RATES[:3]:
        w('    {')
        for ch in (1, 2):
            cells = ['{%d, %d}' % m['l2_select'][(hz, ch, bi)] for bi in range(15)]
            w('        {' + ', '.join(cells) + '},')
        w('    },')
    w('};')
    w('')
    w('// Layer III Huffman code words, first-transmitted bit most significant.')
    w('struct PairCode {')
    w('    uint8_t x, y, length;')
    w('    uint32_t code;')
    w('};')
    w('struct QuadCode {')
    w('    uint8_t vwxy, length;  // v in bit 3 .. y in bit 0')
    w('    uint32_t code;')
    w('};')
    order = sorted(code_sets)
    offset = {}
    flat = []
    for n in order:
        offset[n] = len(flat)
        flat.extend(code_sets[n])
    w(f'inline constexpr std::array<PairCode, {len(flat)}> pair_codes = {{{{')
    w(rows_of(('{%d, %d, %d, 0x%x}' % r for r in flat), 6))
    w('}};')
    w('')
    w('// Big-value tables 0..31: status 0 normal, 1 all zero (no bits), 2 not defined.')
    w('// first/count select the code words in pair_codes (shared by 16..23 and 24..31).')
    w('struct PairTable {')
    w('    int8_t status;')
    w('    int8_t xlen, ylen;')
    w('    int8_t linbits;')
    w('    int16_t first, count;')
    w('};')
    w('inline constexpr std::array<PairTable, 32> pair_tables = {{')
    st = {'normal': 0, 'all-zero': 1, 'unused': 2}
    for e in pairs:
        src = e['source']
        first = offset[src] if src >= 0 else 0
        count = len(code_sets[src]) if src >= 0 else 0
        xlen = e['xlen'] if src >= 0 else 0
        w('    {%d, %d, %d, %d, %d, %d},  // %d' % (st[e['status']], xlen, e['ylen'] if src >= 0 else 0,
                                                 e['linbits'], first, count, e['n']))
    w('}};')
    w('')
    w('// Count1 tables A and B.')
    w('inline constexpr QuadCode quad_codes[2][16] = {')
    for name in ('A', 'B'):
        w('    {' + ', '.join('{%d, %d, 0x%x}' % r for r in quads[name]) + '},')
    w('};')
    w('')
    w('// Scale-factor band starts by sampling-frequency index 0..8 (44100, 48000, 32000,')
    w('// 22050, 24000, 16000, 11025, 12000, 8000 Hz), ending with the line count.')
    w('inline constexpr int16_t sfb_long[9][23] = {')
    for row in m['sfb_long']:
        w('    {' + ', '.join(str(x) for x in row) + '},')
    w('};')
    w('inline constexpr int16_t sfb_short[9][14] = {')
    for row in m['sfb_short']:
        w('    {' + ', '.join(str(x) for x in row) + '},')
    w('};')
    w('')
    w('// MPEG-1 scalefac_compress -> slen1, slen2.')
    w('inline constexpr int8_t slen[16][2] = {')
    w(rows_of(('{%d, %d}' % s for s in m['slen']), 8))
    w('};')
    w('')
    w('// Lower sampling frequencies: scale factor bands per partition, by partition table')
    w('// (0..2 plain channels, 3..5 intensity-stereo right channel) and block kind')
    w('// (0 long, 1 short, 2 mixed).')
    w('inline constexpr int8_t lsf_partition_bands[6][3][4] = {')
    for t in m['lsf_nr']:
        w('    {' + ', '.join('{%d, %d, %d, %d}' % tuple(k) for k in t) + '},')
    w('};')
    w('')
    w('// Lower sampling frequencies: the 9-bit scalefac_compress expanded, for plain')
    w('// channels [0] and the intensity-stereo right channel [1].')
    w('struct LsfCompress {')
    w('    int8_t table;')
    w('    int8_t slen[4];')
    w('    int8_t preflag;')
    w('};')
    w('inline constexpr LsfCompress lsf_compress[2][512] = {')
    for ir in range(2):
        w('    {')
        w(rows_of(('{%d, {%d, %d, %d, %d}, %d}' % e for e in m['lsf_comp'][ir]), 6, '        '))
        w('    },')
    w('};')
    w('')
    w('// Pre-emphasis of the long bands.')
    w('inline constexpr int8_t pretab[22] = {' + ', '.join(str(x) for x in m['pretab']) + '};')
    w('')
    w('// Alias reduction coefficients c_i.')
    w('inline constexpr double alias_ci[8] = {' + ', '.join(m['alias_ci']) + '};')
    w('')
    w('}  // namespace mpeg_audio')
    w('')
    w('#endif')
    return '\n'.join(o) + '\n'


def write_output(text, out, check, name):
    """Writes the header, or with check compares it with the committed one;
    the exit status."""
    if check:
        try:
            with open(out, encoding='utf-8') as f:
                same = f.read() == text
        except OSError:
            same = False
        if not same:
            print(f'{name}: {out} is out of date', file=sys.stderr)
            return 1
        return 0
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, 'w', encoding='utf-8') as f:
        f.write(text)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--iso', default=DEFAULT_ISO)
    ap.add_argument('--out', default=DEFAULT_OUT)
    ap.add_argument('--check', action='store_true')
    args = ap.parse_args()
    try:
        pairs, code_sets, quads = huffman(os.path.join(args.iso, 'audio-huffman.txt'))
        dwin = window(os.path.join(args.iso, 'audio-synthesis-window.txt'))
        m = misc(os.path.join(args.iso, 'audio-misc.txt'))
    except (DataError, OSError, ValueError, KeyError) as e:
        print(f'gen_mpeg_audio_tables: {e}', file=sys.stderr)
        return 1
    return write_output(emit(pairs, code_sets, quads, dwin, m), args.out, args.check, 'gen_mpeg_audio_tables')


if __name__ == '__main__':
    sys.exit(main())
