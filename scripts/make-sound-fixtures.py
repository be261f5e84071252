#!/usr/bin/env python3
"""Makes the sound library's fixtures that the shared corpus does not hold,
with the flac and vorbis-tools programs (scripts/install-deps.sh installs
them).  The outputs are committed; run this again only to change them.

  tests/data/flac/flac_b{4,12,20}_stereo_8000.flac   FLAC streams of 4, 12 and
      20 bits per sample, encoded from a WAVE_FORMAT_EXTENSIBLE file whose valid
      bits are fewer than its container; with the samples the library must
      deliver for them (.s8: signed 8-bit, .s16: signed 16-bit little-endian).
  tests/data/ogg/chained_same_format.ogg   two links, both 11025 Hz stereo,
      with oggdec's decodes of the two links, one after the other, beside it
      (.s16; each link decoded alone, since oggdec itself starts a seekable
      chain at its last link).
  tests/data/ogg/chained_format_change.ogg   a 22050 Hz mono link followed by
      a 44100 Hz stereo link.
"""
import math
import os
import struct
import subprocess
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
data = os.path.join(root, 'tests', 'data')


def signal(n, channels, rate):
    for i in range(n):
        yield [math.sin(2 * math.pi * (300 + 170 * c) * i / rate) * 0.8 + 0.1 * math.sin(i * 0.37 * (c + 1))
               for c in range(channels)]


def extensible_wav(path, container, valid, channels, rate, n):
    """Returns the stored values (valid bits, not shifted)."""
    values, body = [], bytearray()
    full = (1 << (valid - 1)) - 1
    for frame in signal(n, channels, rate):
        for x in frame:
            v = int(round(x * full))
            values.append(v)
            if container == 8:   # 8-bit WAV samples are unsigned
                body += struct.pack('<B', (v << (8 - valid)) + 128)
            else:
                body += struct.pack('<i', v << (container - valid))[:container // 8]
    align = channels * container // 8
    fmt = struct.pack('<HHIIHH', 0xFFFE, channels, rate, rate * align, align, container)
    fmt += struct.pack('<HHI', 22, valid, 3) + bytes.fromhex('0100000000001000800000aa00389b71')
    riff = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(body)) + body
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(riff)) + riff)
    return values


def make_flac(tmp):
    for container, valid in ((8, 4), (16, 12), (24, 20)):
        name = 'flac_b%d_stereo_8000' % valid
        wav = os.path.join(tmp, name + '.wav')
        values = extensible_wav(wav, container, valid, 2, 8000, 3000)
        subprocess.run(['flac', '-s', '-f', '--lax', '-o', os.path.join(data, 'flac', name + '.flac'), wav], check=True)
        if valid < 8:
            ref = b''.join(struct.pack('<b', v << (8 - valid)) for v in values)
            ext = '.s8'
        else:
            shift = valid - 16
            ref = b''.join(struct.pack('<h', v << -shift if shift < 0 else v >> shift) for v in values)
            ext = '.s16'
        with open(os.path.join(data, 'flac', name + ext), 'wb') as f:
            f.write(ref)


def oggenc_raw(path, channels, rate, n, serial):
    raw = path + '.raw'
    with open(raw, 'wb') as f:
        for frame in signal(n, channels, rate):
            f.write(b''.join(struct.pack('<h', int(x * 20000)) for x in frame))
    subprocess.run(['oggenc', '-Q', '-r', '-C', str(channels), '-R', str(rate), '-q', '0', '-s', str(serial),
                    '-o', path, raw], check=True)


def make_ogg(tmp):
    ogg = os.path.join(data, 'ogg')
    second = os.path.join(tmp, 'second.ogg')
    oggenc_raw(second, 2, 11025, 5000, 2001)
    chained = os.path.join(ogg, 'chained_same_format.ogg')
    with open(chained, 'wb') as out:
        for part in (os.path.join(ogg, 'vorbis_stereo_11025_q0.ogg'), second):
            with open(part, 'rb') as f:
                out.write(f.read())
    second_pcm = os.path.join(tmp, 'second.s16')
    subprocess.run(['oggdec', '-Q', '-R', '-o', second_pcm, second], check=True)
    with open(os.path.join(ogg, 'chained_same_format.s16'), 'wb') as out:
        for part in (os.path.join(ogg, 'vorbis_stereo_11025_q0.s16'), second_pcm):
            with open(part, 'rb') as f:
                out.write(f.read())
    with open(os.path.join(ogg, 'chained_format_change.ogg'), 'wb') as out:
        for part in ('vorbis_mono_22050_q2.ogg', 'vorbis_stereo_44100_q4.ogg'):
            with open(os.path.join(ogg, part), 'rb') as f:
                out.write(f.read())


with tempfile.TemporaryDirectory() as tmp:
    make_flac(tmp)
    make_ogg(tmp)
