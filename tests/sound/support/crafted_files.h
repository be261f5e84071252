/*
 * crafted_files.h - small files made byte by byte for the decoders' tests:
 * headers of WAV (PCM and MS ADPCM), AIFF, AU and VOC with the fields a test
 * wants to vary.
 */
#ifndef TESTS_SOUND_SUPPORT_CRAFTED_FILES_H
#define TESTS_SOUND_SUPPORT_CRAFTED_FILES_H

#include "sound/support/byte_writer.h"
#include "sound/support/sound_test_support.h"

namespace vantu_test {

inline ByteWriter WavHeader(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t block_align, uint16_t bits,
                            uint32_t fmt_size = 16)
{
    ByteWriter w;
    w.tag("RIFF").le32(0).tag("WAVE").tag("fmt ").le32(fmt_size).le16(tag).le16(channels).le32(rate).le32(rate);
    w.le16(block_align).le16(bits);
    return w;
}

inline constexpr int16_t kStandardCoefficients[7][2] = {{256, 0},  {512, -256}, {0, 0},      {192, 64},
                                                        {240, 0}, {460, -208}, {392, -232}};

// An MS ADPCM header: fmt fields, extra size, samples per block, coefficients.
inline ByteWriter AdpcmHeader(uint16_t channels, uint16_t block_align, uint16_t samples_per_block,
                              uint16_t coefficients, uint16_t bits = 4, uint32_t rate = 8000)
{
    ByteWriter w = WavHeader(2, channels, rate, block_align, bits, 22 + 4 * coefficients);
    w.le16(4 + 4 * coefficients).le16(samples_per_block).le16(coefficients);
    for (unsigned i = 0; i < coefficients; ++i)
        w.le16(static_cast<uint16_t>(kStandardCoefficients[i % 7][0]))
            .le16(static_cast<uint16_t>(kStandardCoefficients[i % 7][1]));
    return w;
}

inline ByteWriter &Data(ByteWriter &w, const Bytes &data)
{
    w.tag("data").le32(static_cast<uint32_t>(data.size())).raw(data);
    return w;
}

// One mono MS ADPCM block of 256 bytes with the given predictor and nibbles.
inline Bytes AdpcmBlock(uint8_t predictor, uint8_t nibbles = 0x17)
{
    ByteWriter w;
    w.u8(predictor).le16(16).le16(100).le16(50).fill(256 - 7, nibbles);
    return w.bytes();
}

// An 80-bit extended rate: 44100 is 40 0E AC 44 00 ...
inline void Rate(ByteWriter &w, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    w.u8(b0).u8(b1).u8(b2).u8(b3).fill(6, 0);
}

inline ByteWriter AiffHeader(uint16_t channels, uint16_t bits, bool rate_one = false)
{
    ByteWriter w;
    w.tag("FORM").le32(0).tag("AIFF").tag("COMM").be32(18).be16(channels).be32(4).be16(bits);
    if (rate_one)
        Rate(w, 0x3F, 0xFF, 0x80, 0x00);
    else
        Rate(w, 0x40, 0x0E, 0xAC, 0x44);
    return w;
}

inline ByteWriter AuHeader(uint32_t header_size, uint32_t data_size, uint32_t encoding, uint32_t rate = 8000, uint32_t ch = 1)
{
    ByteWriter w;
    w.tag(".snd").be32(header_size).be32(data_size).be32(encoding).be32(rate).be32(ch);
    return w;
}

inline ByteWriter VocHeader(uint16_t data_offset = 26)
{
    ByteWriter w;
    w.tag("Creative Voice File").u8(0x1A).le16(data_offset).le16(0x010A).le16(0x1129);
    return w;
}

} // namespace vantu_test

#endif
