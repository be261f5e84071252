/*
 * pixel_convert.cpp - one row converter per pair of encodings, made from a
 * reader and a writer per encoding.
 */
#include "desktop/pixel_convert.h"

#include <cstring>
#include <utility>
#include <vector>

namespace os2emu::desktop {
namespace {

// Widens a field of `bits` bits to 8 by repeating its top bits, so that the
// brightest value reads back as 0xFF.
template <int Bits>
uint32_t Widen(uint32_t v)
{
    // Bits must be 4 to 8, or a shift count would be negative. A 5-bit 16 becomes 128 | 4 = 132.
    return (v << (8 - Bits)) | (v >> (2 * Bits - 8));
}

// 16-bit little-endian words: red, green and blue fields from the top down.
template <int RedBits, int GreenBits, int BlueBits>
struct WordCodec {
    static constexpr size_t kBytes = 2;
    // Each field starts where the ones below it end: green at 5 and red at 11 for R565, green at 5
    // and red at 10 for R555.
    static constexpr int kGreenShift = BlueBits, kRedShift = BlueBits + GreenBits;
    static uint32_t Read(const uint8_t *p, const ConvertContext &)
    {
        // Joining single bytes works for unaligned rows and for either byte order of the host.
        const uint32_t v = p[0] | static_cast<uint32_t>(p[1]) << 8;
        return Widen<RedBits>((v >> kRedShift) & ((1u << RedBits) - 1)) << 16 |
               Widen<GreenBits>((v >> kGreenShift) & ((1u << GreenBits) - 1)) << 8 |
               Widen<BlueBits>(v & ((1u << BlueBits) - 1));
    }
    static void Write(uint8_t *p, uint32_t rgb, ConvertContext &)
    {
        // Each shift brings the top bits of one colour byte down to bit 0 before the mask: for 5
        // red bits it is 24 - 5 = 19, for 6 green bits 16 - 6 = 10. The lower bits are dropped,
        // which gives the same result as Pack.
        const uint32_t v = ((rgb >> (24 - RedBits)) & ((1u << RedBits) - 1)) << kRedShift |
                           ((rgb >> (16 - GreenBits)) & ((1u << GreenBits) - 1)) << kGreenShift |
                           ((rgb >> (8 - BlueBits)) & ((1u << BlueBits) - 1));
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
};

// Bytes of 8-bit fields: red first (RGB3) or blue first (BGR3, and BGR4 with
// its unused fourth byte written 0).
template <size_t Bytes, bool RedFirst>
struct ByteCodec {
    static constexpr size_t kBytes = Bytes;
    // Only red and blue change places; green is byte 1 in both orders.
    static constexpr size_t kRed = RedFirst ? 0 : 2, kBlue = RedFirst ? 2 : 0;
    static uint32_t Read(const uint8_t *p, const ConvertContext &)
    {
        return static_cast<uint32_t>(p[kRed]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[kBlue];
    }
    static void Write(uint8_t *p, uint32_t rgb, ConvertContext &)
    {
        p[kRed] = static_cast<uint8_t>(rgb >> 16);
        p[1] = static_cast<uint8_t>(rgb >> 8);
        p[kBlue] = static_cast<uint8_t>(rgb);
        if constexpr (Bytes == 4)
            p[3] = 0;
    }
};

// Works on the context's palette snapshot, so no lock is taken per pixel. Writing needs a context
// that is not const because Index stores what it finds.
struct IndexCodec {
    static constexpr size_t kBytes = 1;
    static uint32_t Read(const uint8_t *p, const ConvertContext &c) { return c.Colour(p[0]); }
    static void Write(uint8_t *p, uint32_t rgb, ConvertContext &c) { p[0] = c.Index(rgb); }
};

// Declared without a body, so an encoding added to kAll without its own specialisation fails to
// compile.
template <Encoding E>
struct Codec;
template <>
struct Codec<Encoding::LUT8> : IndexCodec {};
template <>
struct Codec<Encoding::R555> : WordCodec<5, 5, 5> {};
template <>
struct Codec<Encoding::R565> : WordCodec<5, 6, 5> {};
template <>
struct Codec<Encoding::RGB3> : ByteCodec<3, true> {};
template <>
struct Codec<Encoding::BGR3> : ByteCodec<3, false> {};
template <>
struct Codec<Encoding::BGR4> : ByteCodec<4, false> {};

// The columns are pixel positions counted from src and are not checked here; the caller must keep
// them inside the row and give dst room for n pixels. Repeated columns stretch and skipped ones
// shrink: 0, 0, 1, 1 doubles the width.
template <Encoding From, Encoding To>
void ConvertRow(const uint8_t *src, const uint32_t *columns, size_t n, uint8_t *dst, ConvertContext &context)
{
    using S = Codec<From>;
    using D = Codec<To>;
    for (size_t i = 0; i < n; ++i, dst += D::kBytes) {
        const uint8_t *p = src + static_cast<size_t>(columns[i]) * S::kBytes;
        if constexpr (From == To)
            std::memcpy(dst, p, S::kBytes);
        else
            D::Write(dst, S::Read(p, context), context);
    }
}

// The order here fixes the rows and columns of kTable. IndexOf searches this same list, so it need
// not follow the order of the enum.
constexpr Encoding kAll[] = {Encoding::LUT8, Encoding::R555, Encoding::R565,
                             Encoding::RGB3, Encoding::BGR3, Encoding::BGR4};
constexpr size_t kCount = sizeof kAll / sizeof kAll[0];

template <size_t F, size_t T>
constexpr RowConverter Entry()
{
    return &ConvertRow<kAll[F], kAll[T]>;
}

template <size_t F, size_t... T>
constexpr std::array<RowConverter, kCount> RowOf(std::index_sequence<T...>)
{
    return {Entry<F, T>()...};
}

// The outer index is the source encoding and the inner one the destination; swapping them would
// still compile, as all converters share one type.
template <size_t... F>
constexpr std::array<std::array<RowConverter, kCount>, kCount> Table(std::index_sequence<F...>)
{
    return {RowOf<F>(std::make_index_sequence<kCount>())...};
}

constexpr auto kTable = Table(std::make_index_sequence<kCount>());

size_t IndexOf(Encoding e)
{
    for (size_t i = 0; i < kCount; ++i)
        if (kAll[i] == e)
            return i;
    // A value that is not in the list falls back to the last entry, BGR4, which keeps the table
    // index in range.
    return kCount - 1;
}

} // namespace

ConvertContext::ConvertContext()
{
    // The palette's lock is held only while this copy is made, so a palette change during a blit
    // does not affect it.
    const std::vector<uint32_t> colours = Palette();
    for (size_t i = 0; i < palette_.size() && i < colours.size(); ++i)
        palette_[i] = colours[i];
}

uint8_t ConvertContext::Index(uint32_t rgb)
{
    // Without the mask, colours that differ only in the unused top byte would take separate cache
    // entries.
    rgb &= 0xFFFFFF;
    auto it = nearest_.find(rgb);
    if (it != nearest_.end())
        return it->second;
    const uint8_t index = NearestIndex(palette_.data(), rgb);
    // A remembered index stays right because palette_ does not change after construction.
    nearest_.emplace(rgb, index);
    return index;
}

// Looked up once before the pixel loops, which then need no choice by encoding.
RowConverter ConverterFor(Encoding from, Encoding to) { return kTable[IndexOf(from)][IndexOf(to)]; }

} // namespace os2emu::desktop
