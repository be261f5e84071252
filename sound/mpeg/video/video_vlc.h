/*
 * video_vlc.h - the lookup tables of the video decoder, built at compile time
 * from the code lists of video_vlc_tables.h.  Each is indexed by the next
 * bits of the stream, unread: an entry gives the value and the length of the
 * code those bits begin with, or length 0 where they begin with no code.
 * Being constant data, the tables are the same for every decoder of the
 * process and need no building at run time.
 */
#ifndef VANTU_MPEG_VIDEO_VLC_H
#define VANTU_MPEG_VIDEO_VLC_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "sound/mpeg/video/video_vlc_tables.h"

namespace mpeg_video {

struct Vlc {
    int8_t value;
    uint8_t length;
};

struct MbType {
    int8_t quant;
    int8_t motion_forward;
    int8_t motion_backward;
    int8_t pattern;
    int8_t intra;
    uint8_t length;
};

// Run/level entry; run values from kRunEscape up are not runs.
struct Coeff {
    uint8_t run;
    uint8_t level;
    uint8_t length;    // without the sign bit
};
inline constexpr uint8_t kRunEscape = 61;
inline constexpr uint8_t kRunEndOfBlock = 62;
inline constexpr uint8_t kRunInvalid = 63;
inline constexpr uint8_t kRunLong = 60;   // first level: look in the second

template <int Bits, size_t N>
constexpr std::array<Vlc, (1 << Bits)> BuildLookup(const ValueCode (&codes)[N])
{
    std::array<Vlc, (1 << Bits)> t{};
    for (auto &e : t)
        e = Vlc{-1, 0};
    for (const ValueCode &c : codes) {
        const int spare = Bits - c.code.length;
        const int first = c.code.bits << spare;
        for (int i = 0; i < (1 << spare); i++)
            t[size_t(first + i)] = Vlc{int8_t(c.value), c.code.length};
    }
    return t;
}

template <size_t N>
constexpr std::array<MbType, 64> BuildTypes(const MacroblockTypeCode (&codes)[N])
{
    std::array<MbType, 64> t{};
    for (auto &e : t)
        e = MbType{-1, -1, -1, -1, -1, 0};
    for (const MacroblockTypeCode &c : codes) {
        const int spare = 6 - c.code.length;
        const int first = c.code.bits << spare;
        for (int i = 0; i < (1 << spare); i++)
            t[size_t(first + i)] = MbType{int8_t(c.quant), int8_t(c.motion_forward), int8_t(c.motion_backward),
                                          int8_t(c.pattern), int8_t(c.intra), c.code.length};
    }
    return t;
}

// Coefficient codes in two levels: the first indexed by the next 10 bits
// (every code of up to 10 bits, the escape, the end of block), the second,
// for bits that begin with seven zeros, by the 9 bits after them.
struct CoeffTables {
    std::array<Coeff, 1024> first_level;
    std::array<Coeff, 512> second_level;
};

// The first coefficient of a predicted block has its own code for run 0,
// level 1 and no end of block.
template <size_t N>
constexpr CoeffTables BuildCoefficients(const RunLevelCode (&codes)[N], bool first)
{
    CoeffTables t{};
    for (auto &e : t.first_level)
        e = Coeff{kRunInvalid, 0, 0};
    for (auto &e : t.second_level)
        e = Coeff{kRunInvalid, 0, 0};
    for (size_t i = 0; i < 8; i++)
        t.first_level[i] = Coeff{kRunLong, 0, 0};
    auto place = [&t](Code code, Coeff entry) {
        if (code.length <= 10) {
            const int spare = 10 - code.length;
            for (int i = 0; i < (1 << spare); i++)
                t.first_level[size_t((code.bits << spare) + i)] = entry;
        } else {
            const int spare = 16 - code.length;
            const int first = (code.bits << spare) & 0x1FF;
            for (int i = 0; i < (1 << spare); i++)
                t.second_level[size_t(first + i)] = entry;
        }
    };
    for (const RunLevelCode &c : codes) {
        const Code code = (first && c.run == 0 && c.level == 1) ? coefficient_first_run0_level1 : c.code;
        place(code, Coeff{c.run, c.level, code.length});
    }
    place(coefficient_escape, Coeff{kRunEscape, 0, coefficient_escape.length});
    if (!first)
        place(coefficient_end_of_block, Coeff{kRunEndOfBlock, 0, coefficient_end_of_block.length});
    return t;
}

inline constexpr auto kIncrementLookup = BuildLookup<11>(address_increment_codes);
inline constexpr auto kMotionLookup = BuildLookup<11>(motion_codes);
inline constexpr auto kPatternLookup = BuildLookup<9>(coded_block_pattern_codes);
inline constexpr auto kDcLumaLookup = BuildLookup<8>(dc_size_luminance_codes);
inline constexpr auto kDcChromaLookup = BuildLookup<8>(dc_size_chrominance_codes);
inline constexpr auto kTypeP = BuildTypes(macroblock_type_P);
inline constexpr auto kTypeB = BuildTypes(macroblock_type_B);
inline constexpr auto kTypeI = BuildTypes(macroblock_type_I);
inline constexpr CoeffTables kCoeffFirst = BuildCoefficients(coefficient_codes, true);
inline constexpr CoeffTables kCoeffNext = BuildCoefficients(coefficient_codes, false);

// The run/level code at the top of a 32-bit window.
inline Coeff LookupCoefficient(const CoeffTables &t, uint32_t window)
{
    const Coeff e = t.first_level[window >> 22];
    return e.run == kRunLong ? t.second_level[(window >> 16) & 0x1FF] : e;
}

} // namespace mpeg_video

#endif
