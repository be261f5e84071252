#!/usr/bin/env python3
"""Writes the synthesizer's test fixtures into tests/data/midi/: standard MIDI
files (formats 0, 1 and 2, running status, tempo changes, SMPTE time, system
exclusive and long meta events, and broken ones), small GUS patches with known
waveforms, loops and envelopes, a configuration for them, and a small DLS
collection.  The outputs are committed; run this again only to change them.

    scripts/gen_midi_fixtures.py
"""
import math
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'data', 'midi')


def note_freq(n):
    return int(round(440.0 * 2 ** ((n - 69) / 12.0) * 1000))


# ---------------------------------------------------------------- MIDI files

def varlen(v):
    out = [v & 0x7F]
    v >>= 7
    while v:
        out.append(0x80 | (v & 0x7F))
        v >>= 7
    return bytes(reversed(out))


def chunk(tag, body):
    return tag + struct.pack('>I', len(body)) + body


def header(fmt, ntracks, division, smpte=None):
    if smpte:  # (frames per second, ticks per frame)
        div = struct.pack('>bB', -smpte[0], smpte[1])
    else:
        div = struct.pack('>H', division)
    return chunk(b'MThd', struct.pack('>HH', fmt, ntracks) + div)


def track(events, end=True):
    """events: list of (absolute tick, bytes); written in order with deltas."""
    body = b''
    last = 0
    for tick, data in events:
        body += varlen(tick - last) + data
        last = tick
    if end:
        body += varlen(0) + b'\xff\x2f\x00'
    return chunk(b'MTrk', body)


def tempo(us):
    return b'\xff\x51\x03' + struct.pack('>I', us)[1:]


def on(ch, note, vel=127):
    return bytes([0x90 | ch, note, vel])


def off(ch, note):
    return bytes([0x80 | ch, note, 0])


def cc(ch, ctl, val):
    return bytes([0xB0 | ch, ctl, val])


def prog(ch, p):
    return bytes([0xC0 | ch, p])


def write(name, data):
    path = os.path.join(ROOT, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


def midi_files():
    setup = [(0, prog(0, 0)), (0, cc(0, 7, 127)), (0, cc(0, 10, 64))]
    # Format 0, 480 ticks per quarter, default tempo: notes at ticks 0 and 480
    # (22050 samples apart at 44100 Hz); the second pair uses running status.
    f0 = setup + [(0, on(0, 60)), (240, off(0, 60)), (480, on(0, 60)), (720, bytes([60, 0]))]
    write('f0_notes.mid', header(0, 1, 480) + track(f0))

    # Two seconds of rests before the first note: it still sounds at once.
    write('late_start.mid', header(0, 1, 480) + track(
        [(0, prog(0, 0)), (0, cc(0, 7, 127)), (1920, on(0, 60)), (2160, off(0, 60)), (2400, on(0, 60)),
         (2640, off(0, 60))]))

    # Format 1: a tempo track and two note tracks, each with a note at tick 0.
    t0 = [(0, tempo(500000))]
    t1 = [(0, prog(0, 0)), (0, cc(0, 7, 127)), (0, on(0, 60)), (480, off(0, 60))]
    t2 = [(0, prog(1, 1)), (0, cc(1, 7, 127)), (0, on(1, 64)), (480, off(1, 64))]
    write('f1_tracks.mid', header(1, 3, 480) + track(t0) + track(t1) + track(t2))

    # Format 2: two patterns played one after the other.
    p1 = [(0, prog(0, 0)), (0, on(0, 60)), (480, off(0, 60))]
    p2 = [(0, on(0, 62)), (480, off(0, 62))]
    write('f2_patterns.mid', header(2, 2, 480) + track(p1) + track(p2))

    # A tempo change mid-song: quarter = 0.5 s up to tick 480, then 0.25 s.
    # Notes at ticks 0, 480 and 960: samples 0, 22050 and 33075.
    write('tempo_change.mid', header(0, 1, 480) + track(setup + [
        (0, on(0, 60)), (100, off(0, 60)), (480, tempo(250000)), (480, on(0, 60)), (580, off(0, 60)),
        (960, on(0, 60)), (1060, off(0, 60))]))

    # SMPTE: 25 frames of 40 ticks, 1000 ticks a second; the tempo event
    # must not change that.  Notes at ticks 0 and 500: samples 0 and 22050.
    write('smpte.mid', header(0, 1, 0, smpte=(25, 40)) + track(setup + [
        (0, tempo(1000000)), (0, on(0, 60)), (100, off(0, 60)), (500, on(0, 60)), (600, off(0, 60))]))

    # System exclusive, a long text meta event (a two-byte length), an
    # unknown meta and a sequencer-specific event between the notes.
    sysex = b'\xf0' + varlen(6) + b'\x7e\x7f\x09\x01\xf7\x00'
    text = b'\xff\x01' + varlen(300) + b'x' * 300
    seqspec = b'\xff\x7f' + varlen(3) + b'\x00\x00\x41'
    write('sysex_meta.mid', header(0, 1, 480) + track(setup + [
        (0, sysex), (0, text), (0, on(0, 60)), (240, off(0, 60)), (240, seqspec), (480, on(0, 60)),
        (720, off(0, 60))]))

    # A note 40 minutes in (one tick is half a second at division 1).
    write('long_song.mid', header(0, 1, 1) + track(setup + [(0, on(0, 60)), (1, off(0, 60)), (4800, on(0, 60)),
                                                             (4801, off(0, 60))]))

    # Broken files.
    good = header(0, 1, 480) + track(f0)
    write('bad/truncated.mid', good[:len(good) - 7])
    write('bad/no_eot.mid', header(0, 1, 480) + track(f0, end=False))
    write('bad/format3.mid', header(3, 1, 480) + track(f0))
    write('bad/short_header.mid', chunk(b'MThd', b'\x00\x00\x00\x01'))
    write('bad/not_mtrk.mid', header(0, 1, 480) + chunk(b'MTrx', b'\x00\xff\x2f\x00'))
    write('bad/varlen5.mid', header(0, 1, 480) + chunk(b'MTrk', b'\x81\x81\x81\x81\x01\x90\x3c\x7f\x00\xff\x2f\x00'))
    write('bad/zero_division.mid', header(0, 1, 0) + track(f0))
    write('bad/riff.mid', b'RIFF\x04\x00\x00\x00RMID')


def song_files():
    # A song for the freepats set: piano, bass, strings and drums over 16 bars.
    ev = []
    ev += [(0, prog(0, 0)), (0, prog(1, 32)), (0, prog(2, 48)), (0, cc(0, 7, 110)), (0, cc(1, 7, 120)),
           (0, cc(2, 7, 80)), (0, cc(0, 10, 40)), (0, cc(2, 10, 90)), (0, cc(9, 7, 120))]
    chords = [(60, 64, 67), (57, 60, 64), (53, 57, 60), (55, 59, 62)]
    q = 240
    for bar in range(8):
        base = bar * 4 * q
        c = chords[bar % 4]
        for n in c:
            ev.append((base, on(0, n, 90)))
            ev.append((base + 4 * q - 10, off(0, n)))
        ev.append((base, on(2, c[0] + 12, 70)))
        ev.append((base + 4 * q - 10, off(2, c[0] + 12)))
        for beat in range(4):
            t = base + beat * q
            ev.append((t, on(1, c[0] - 24, 100)))
            ev.append((t + q - 20, off(1, c[0] - 24)))
            ev.append((t, on(9, 36 if beat % 2 == 0 else 38, 110)))
            ev.append((t + 60, off(9, 36 if beat % 2 == 0 else 38)))
            ev.append((t, on(9, 42, 80)))
            ev.append((t + 60, off(9, 42)))
    ev.append((bar * 4 * q + 4 * q, cc(0, 64, 0)))
    ev.sort(key=lambda e: e[0])
    write('freepats_song.mid', header(0, 1, q) + track(ev))

    # A dense song: 16 channels, each holding two notes at a time and
    # restriking them every eighth note, so that all 32 voices stay busy.
    ev = []
    programs = [0, 4, 24, 32, 40, 48, 56, 60, 64, 71, 73, 80, 16, 19, 46, 0]
    for ch in range(16):
        ev.append((0, prog(ch, programs[ch])))
        ev.append((0, cc(ch, 7, 100)))
        ev.append((0, cc(ch, 10, (ch * 8) % 128)))
    e = 60
    for step in range(64):
        t = step * e
        for ch in range(16):
            notes = (36 + (step + ch) % 24, 48 + (step * 3 + ch) % 24) if ch != 9 else (36 + step % 12, 42)
            for n in notes:
                ev.append((t, on(ch, n, 100)))
                ev.append((t + e - 1, off(ch, n)))
    ev.sort(key=lambda x: x[0])
    write('dense.mid', header(0, 1, 120) + track(ev))


# ---------------------------------------------------------------- GUS patches

def patch(samples):
    """samples: list of dicts with keys data (bytes), modes, rate, root, low,
    high, loop (start, end bytes), pan, rates, offsets, tremolo, vibrato,
    fractions."""
    h = bytearray(239)
    h[0:22] = b'GF1PATCH110\x00ID#000002\x00'
    h[22:22 + 20] = b'qel test patch'.ljust(20, b'\x00')
    h[82] = 1      # instruments
    h[83] = 14     # voices
    h[84] = 0      # channels
    struct.pack_into('<H', h, 85, len(samples))
    struct.pack_into('<H', h, 87, 127)
    struct.pack_into('<I', h, 89, sum(len(s['data']) for s in samples))
    struct.pack_into('<H', h, 129, 0)
    h[131:131 + 16] = b'test'.ljust(16, b'\x00')
    struct.pack_into('<I', h, 147, sum(96 + len(s['data']) for s in samples))
    h[151] = 1     # layers
    h[192] = 0
    h[193] = 0
    struct.pack_into('<I', h, 194, sum(96 + len(s['data']) for s in samples))
    h[198] = len(samples)
    out = bytes(h)
    for s in samples:
        sh = bytearray(96)
        sh[0:7] = b'wave\x00\x00\x00'
        sh[7] = s.get('fractions', 0)
        ls, le = s.get('loop', (0, len(s['data'])))
        struct.pack_into('<III', sh, 8, len(s['data']), ls, le)
        struct.pack_into('<H', sh, 20, s.get('rate', 44100))
        struct.pack_into('<III', sh, 22, s.get('low', 8176), s.get('high', 12543854), s.get('root', note_freq(60)))
        struct.pack_into('<H', sh, 34, 512)
        sh[36] = s.get('pan', 7)
        sh[37:43] = bytes(s.get('rates', [0x3F] * 6))
        sh[43:49] = bytes(s.get('offsets', [250, 250, 250, 0, 0, 0]))
        sh[49:52] = bytes(s.get('tremolo', (0, 0, 0)))
        sh[52:55] = bytes(s.get('vibrato', (0, 0, 0)))
        sh[55] = s['modes']
        out += bytes(sh) + s['data']
    return out


def s16(values):
    return b''.join(struct.pack('<h', v) for v in values)


def patches():
    d = 'patches/'
    # 1000 frames of 16384 at the output rate, root = middle C: plays unchanged.
    write(d + 'const.pat', patch([dict(data=s16([16384] * 1000), modes=0x01)]))
    # A sine of 100 frames a period over 4000 frames, looped between frames
    # 1000 and 3000, with an envelope: attack to 255, decay to 200 and hold,
    # release to 0.
    sine = [int(12000 * math.sin(2 * math.pi * i / 100)) for i in range(4000)]
    write(d + 'env.pat', patch([dict(data=s16(sine), modes=0x01 | 0x04 | 0x40, loop=(2000, 6000),
                                     rates=[0xC0 | 40, 0xC0 | 20, 0xC0 | 10, 0xC0 | 30, 0xC0 | 63, 0xC0 | 63],
                                     offsets=[255, 200, 200, 0, 0, 0])]))
    # The same sine looped, without an envelope.
    write(d + 'loop.pat', patch([dict(data=s16(sine), modes=0x01 | 0x04, loop=(2000, 6000))]))
    # Back and forth between frames 100 and 200 of a ramp.
    write(d + 'pingpong.pat', patch([dict(data=s16([i * 10 for i in range(400)]), modes=0x01 | 0x04 | 0x08,
                                          loop=(200, 400))]))
    # Reversed, ascending ramp; the loop is mirrored on loading.
    write(d + 'reverse.pat', patch([dict(data=s16([i * 10 for i in range(1000)]), modes=0x01 | 0x10,
                                         loop=(200, 600))]))
    # 8-bit unsigned bytes: 0x80 is 0, 0xFF is 0x7F00, 0x00 is -0x8000.
    write(d + 'u8.pat', patch([dict(data=bytes([0x80, 0xFF, 0x00, 0xC0] * 250), modes=0x02)]))
    # Tremolo and vibrato on a looped constant.
    write(d + 'tremolo.pat', patch([dict(data=s16([16384] * 2000), modes=0x01 | 0x04, loop=(400, 3600),
                                         tremolo=(0, 100, 200), vibrato=(0, 60, 120))]))
    # Two samples split by pitch: below and from middle C.
    write(d + 'split.pat', patch([
        dict(data=s16([4000] * 500), modes=0x01, low=8176, high=note_freq(59), root=note_freq(48)),
        dict(data=s16([8000] * 500), modes=0x01, low=note_freq(60), high=12543854, root=note_freq(72))]))
    # A drum: a short click at 22050 Hz, resampled to the output rate once.
    write(d + 'click.pat', patch([dict(data=s16([20000, -20000] * 200 + [0] * 600), modes=0x01,
                                       rate=22050, root=note_freq(60))]))

    # A configuration over them; the tests run in this folder.
    cfg = """# Fixture configuration: patches of tests/data/midi/patches.
dir patches
bank 0
0 const amp=100 pan=center
1 env amp=100 pan=center keep=env
2 loop amp=100 pan=center
3 pingpong amp=100 pan=center
4 reverse amp=100 pan=center
5 u8 amp=100 pan=center
6 tremolo amp=100 pan=center
7 split amp=100 pan=center
8 const amp=100 pan=left
9 const amp=100 pan=right
10 const amp=100 pan=-50
11 missing_patch
drumset 0
36 click amp=100 pan=center
38 const.pat amp=100 pan=center
"""
    with open(os.path.join(ROOT, 'qelmidi.cfg'), 'w') as f:
        f.write(cfg)


# ---------------------------------------------------------------- DLS

def riff_chunk(tag, body):
    pad = b'\x00' if len(body) & 1 else b''
    return tag + struct.pack('<I', len(body)) + body + pad


def riff_list(kind, tag, children):
    return riff_chunk(kind, tag + b''.join(children))


def dls():
    def art(conns):
        return riff_list(b'LIST', b'lart', [riff_chunk(b'art1', struct.pack('<II', 8, len(conns)) + b''.join(
            struct.pack('<HHHHi', *c) for c in conns))])

    def wsmp(unity, loop=None):
        body = struct.pack('<IHhiII', 20, unity, 0, 0, 0, 1 if loop else 0)
        if loop:
            body += struct.pack('<IIII', 16, 0, loop[0], loop[1])
        return riff_chunk(b'wsmp', body)

    def region(lo, hi, wave, unity, loop=None):
        return riff_list(b'LIST', b'rgn ', [
            riff_chunk(b'rgnh', struct.pack('<HHHHHH', lo, hi, 0, 127, 0, 0)),
            wsmp(unity, loop),
            riff_chunk(b'wlnk', struct.pack('<HHII', 0, 0, 1, wave))])

    def instrument(name, bank, program, regions, conns=None):
        kids = [riff_chunk(b'insh', struct.pack('<III', len(regions), bank, program)),
                riff_list(b'LIST', b'lrgn', regions)]
        if conns:
            kids.append(art(conns))
        kids.append(riff_list(b'LIST', b'INFO', [riff_chunk(b'INAM', name + b'\x00')]))
        return riff_list(b'LIST', b'ins ', kids)

    def wave(samples, rate=22050, junk=b''):
        kids = [riff_chunk(b'fmt ', struct.pack('<HHIIHH', 1, 1, rate, rate * 2, 2, 16)), wsmp(60)]
        if junk:
            kids.append(riff_chunk(b'junk', junk))  # odd-sized: a pad byte follows
        kids.append(riff_chunk(b'data', s16(samples)))
        return riff_list(b'LIST', b'wave', kids)

    # Envelope: attack 10 ms, decay 100 ms, sustain 50 %, release 200 ms.
    def tc(ms):
        return int(round(1200 * math.log2(ms / 1000.0) * 65536))
    conns = [(0, 0, 518, 0, tc(10)), (0, 0, 519, 0, tc(100)), (0, 0, 522, 0, 500 * 65536),
             (0, 0, 521, 0, tc(200)), (0, 0, 4, 0, 0)]
    waves = [wave([int(8000 * math.sin(2 * math.pi * i / 50)) for i in range(2000)]),
             wave([12000 if (i // 25) % 2 else -12000 for i in range(2000)], junk=b'odd'),
             wave([(i * 37) % 20000 - 10000 for i in range(800)], rate=11025)]
    instruments = [
        instrument(b'Sine', 0, 0, [region(0, 59, 0, 60, (1000, 500)), region(60, 127, 1, 72, (100, 50))], conns),
        instrument(b'Other bank', 2 << 8, 5, [region(0, 127, 2, 60)]),
        instrument(b'Kick', 0x80000000 | (5 << 8), 36, [region(0, 127, 2, 60)]),
        instrument(b'Bad wave', 0, 9, [region(0, 127, 7, 60)]),
    ]
    ptbl = riff_chunk(b'ptbl', struct.pack('<II', 8, len(waves)) + b''.join(struct.pack('<I', 0) for _ in waves))
    body = b'DLS ' + riff_chunk(b'colh', struct.pack('<I', len(instruments))) + \
        riff_chunk(b'vers', struct.pack('<II', 1, 0)) + \
        riff_list(b'LIST', b'lins', instruments) + ptbl + \
        riff_list(b'LIST', b'wvpl', waves) + \
        riff_list(b'LIST', b'INFO', [riff_chunk(b'INAM', b'qel test collection\x00'),
                                     riff_chunk(b'ICOP', b'none\x00')])
    write('test.dls', b'RIFF' + struct.pack('<I', len(body)) + body)


if __name__ == '__main__':
    midi_files()
    song_files()
    patches()
    dls()
