/*
 * video_stream_writer.h - hand-made MPEG-1 video streams for the decoder's
 * tests: headers, slices and macroblocks written bit by bit with the codes
 * of the standard's tables, so that a test can build exactly the picture it
 * needs (flat or patterned intra blocks, chosen motion vectors, skipped
 * macroblocks) or exactly the fault it wants (a bad code, a missing end of
 * block, a forbidden field).
 */
#ifndef TESTS_SOUND_MPEG_VIDEO_VIDEO_STREAM_WRITER_H
#define TESTS_SOUND_MPEG_VIDEO_VIDEO_STREAM_WRITER_H

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "sound/mpeg/video/video_vlc_tables.h"

namespace video_test {

class StreamWriter {
public:
    void Bits(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; i--) {
            if (fill_ == 0)
                bytes_.push_back(0);
            if ((value >> i) & 1)
                bytes_.back() |= uint8_t(0x80 >> fill_);
            fill_ = (fill_ + 1) & 7;
        }
    }
    void Code(mpeg_video::Code c) { Bits(c.bits, c.length); }
    void Align()
    {
        while (fill_ != 0)
            Bits(0, 1);
    }
    void StartCode(uint32_t code)
    {
        Align();
        Bits(code, 32);
    }
    void Raw(std::initializer_list<int> bytes)
    {
        Align();
        for (int b : bytes)
            Bits(uint32_t(b), 8);
    }

    // Sequence header; matrices in natural order, written in zigzag order.
    void Sequence(int width, int height, int rate_code = 3, const uint8_t *intra = nullptr,
                  const uint8_t *non_intra = nullptr)
    {
        StartCode(0x1B3);
        Bits(uint32_t(width), 12);
        Bits(uint32_t(height), 12);
        Bits(1, 4);            // square pixels
        Bits(uint32_t(rate_code), 4);
        Bits(0x3FFFF, 18);     // variable bit rate
        Bits(1, 1);
        Bits(20, 10);
        Bits(0, 1);
        for (const uint8_t *m : {intra, non_intra}) {
            Bits(m ? 1 : 0, 1);
            if (m)
                for (int i = 0; i < 64; i++)
                    Bits(m[mpeg_video::zigzag_natural[i]], 8);
        }
    }
    void Gop(bool closed, int hours = 0, int minutes = 0, int seconds = 0, int pictures = 0)
    {
        StartCode(0x1B8);
        Bits(0, 1);
        Bits(uint32_t(hours), 5);
        Bits(uint32_t(minutes), 6);
        Bits(1, 1);
        Bits(uint32_t(seconds), 6);
        Bits(uint32_t(pictures), 6);
        Bits(closed ? 1 : 0, 1);
        Bits(0, 1);
    }
    // type 1 I, 2 P, 3 B, 4 D; f codes 1 to 7 (0 is forbidden, for tests).
    void Picture(int type, int temporal_reference = 0, int forward_f_code = 1, int backward_f_code = 1,
                 bool full_pel = false)
    {
        StartCode(0x100);
        Bits(uint32_t(temporal_reference), 10);
        Bits(uint32_t(type), 3);
        Bits(0xFFFF, 16);
        if (type == 2 || type == 3) {
            Bits(full_pel, 1);
            Bits(uint32_t(forward_f_code), 3);
        }
        if (type == 3) {
            Bits(full_pel, 1);
            Bits(uint32_t(backward_f_code), 3);
        }
        Bits(0, 1);            // no extra information
    }
    void Slice(int vertical_position, int quantiser)
    {
        StartCode(0x100 + uint32_t(vertical_position));
        Bits(uint32_t(quantiser), 5);
        Bits(0, 1);
    }
    void End() { StartCode(0x1B7); }

    void Increment(int n)
    {
        while (n > 33) {
            Code(Find(mpeg_video::address_increment_codes, mpeg_video::kIncrementEscape));
            n -= 33;
        }
        Code(Find(mpeg_video::address_increment_codes, n));
    }
    // The code of a macroblock type with these flags in a picture of `type`.
    void Type(int type, bool quant, bool forward, bool backward, bool pattern, bool intra)
    {
        auto pick = [&](const auto &table) {
            for (const auto &t : table)
                if (t.quant == quant && t.motion_forward == forward && t.motion_backward == backward &&
                    t.pattern == pattern && t.intra == intra) {
                    Code(t.code);
                    return;
                }
            throw std::runtime_error("no such macroblock type");
        };
        switch (type) {
        case 1: pick(mpeg_video::macroblock_type_I); break;
        case 2: pick(mpeg_video::macroblock_type_P); break;
        case 3: pick(mpeg_video::macroblock_type_B); break;
        default: pick(mpeg_video::macroblock_type_D); break;
        }
    }
    // A motion code for f = 1 (no residual bits).
    void Motion(int code) { Code(Find(mpeg_video::motion_codes, code)); }
    void Pattern(int cbp) { Code(Find(mpeg_video::coded_block_pattern_codes, cbp)); }

    // An intra DC differential for block b (0 to 3 luminance).
    void Dc(int b, int differential)
    {
        int size = 0;
        while ((std::abs(differential) >> size) != 0)
            size++;
        Code(Find(b < 4 ? mpeg_video::dc_size_luminance_codes : mpeg_video::dc_size_chrominance_codes, size));
        if (size)
            Bits(uint32_t(differential > 0 ? differential : differential + (1 << size) - 1), size);
    }
    // A run/level, by its table code when it has one, else by escape.
    void Coefficient(int run, int level, bool first = false)
    {
        if (first && run == 0 && std::abs(level) == 1) {
            Code(mpeg_video::coefficient_first_run0_level1);
            Bits(level < 0, 1);
            return;
        }
        for (const auto &c : mpeg_video::coefficient_codes)
            if (c.run == run && c.level == std::abs(level)) {
                Code(c.code);
                Bits(level < 0, 1);
                return;
            }
        Escape(run, level);
    }
    void Escape(int run, int level)
    {
        Code(mpeg_video::coefficient_escape);
        Bits(uint32_t(run), 6);
        if (level >= 128) {
            Bits(0, 8);
            Bits(uint32_t(level), 8);
        } else if (level <= -128) {
            Bits(0x80, 8);
            Bits(uint32_t(level + 256), 8);
        } else {
            Bits(uint32_t(level) & 0xFF, 8);
        }
    }
    void EndOfBlock() { Code(mpeg_video::coefficient_end_of_block); }

    std::vector<uint8_t> Bytes() const { return bytes_; }
    void Append(const std::vector<uint8_t> &more)
    {
        Align();
        bytes_.insert(bytes_.end(), more.begin(), more.end());
    }

private:
    template <size_t N>
    static mpeg_video::Code Find(const mpeg_video::ValueCode (&table)[N], int value)
    {
        for (const auto &e : table)
            if (e.value == value)
                return e.code;
        throw std::runtime_error("no code for the value");
    }

    std::vector<uint8_t> bytes_;
    int fill_ = 0;
};

// An intra macroblock of flat blocks: luminance `y`, chrominance 128.  The
// DC predictor restarts at 128 with each slice and then follows the last DC
// of its component.
inline void FlatIntraMacroblock(StreamWriter &w, int picture_type, int y, bool first_in_slice, int increment = 1)
{
    w.Increment(increment);
    w.Type(picture_type, false, false, false, false, true);
    for (int b = 0; b < 6; b++) {
        w.Dc(b, (b == 0 && first_in_slice) ? y - 128 : 0);
        w.EndOfBlock();
    }
}

// An I picture of flat macroblocks, one slice per macroblock row.
inline void FlatIntraPicture(StreamWriter &w, int mb_width, int mb_height, int y, int temporal_reference = 0)
{
    w.Picture(1, temporal_reference);
    for (int row = 0; row < mb_height; row++) {
        w.Slice(row + 1, 8);
        for (int col = 0; col < mb_width; col++)
            FlatIntraMacroblock(w, 1, y, col == 0);
    }
}

} // namespace video_test

#endif
