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

uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }

template <Encoding E>
struct Codec;

template <>
struct Codec<Encoding::LUT8> {
    static constexpr size_t kBytes = 1;
    static uint32_t Read(const uint8_t *p, const ConvertContext &c) { return c.Colour(p[0]); }
    static void Write(uint8_t *p, uint32_t rgb, ConvertContext &c) { p[0] = c.Index(rgb); }
};

template <>
struct Codec<Encoding::R555> {
    static constexpr size_t kBytes = 2;
    static uint32_t Read(const uint8_t *p, const ConvertContext &)
    {
        const uint32_t v = p[0] | static_cast<uint32_t>(p[1]) << 8;
        return Widen5((v >> 10) & 0x1F) << 16 | Widen5((v >> 5) & 0x1F) << 8 | Widen5(v & 0x1F);
    }
    static void Write(uint8_t *p, uint32_t rgb, ConvertContext &)
    {
        const uint32_t v = ((rgb >> 19) & 0x1F) << 10 | ((rgb >> 11) & 0x1F) << 5 | ((rgb >> 3) & 0x1F);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
};

template <>
struct Codec<Encoding::R565> {
    static constexpr size_t kBytes = 2;
    static uint32_t Read(const uint8_t *p, const ConvertContext &)
    {
        const uint32_t v = p[0] | static_cast<uint32_t>(p[1]) << 8;
        return Widen5((v >> 11) & 0x1F) << 16 | Widen6((v >> 5) & 0x3F) << 8 | Widen5(v & 0x1F);
    }
    static void Write(uint8_t *p, uint32_t rgb, ConvertContext &)
    {
        const uint32_t v = ((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
};

template <>
struct Codec<Encoding::RGB3> {
    static constexpr size_t kBytes = 3;
    static uint32_t Read(const uint8_t *p, const ConvertContext &)
    {
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    static void Write(uint8_t *p, uint32_t rgb, ConvertContext &)
    {
        p[0] = static_cast<uint8_t>(rgb >> 16);
        p[1] = static_cast<uint8_t>(rgb >> 8);
        p[2] = static_cast<uint8_t>(rgb);
    }
};

template <>
struct Codec<Encoding::BGR3> {
    static constexpr size_t kBytes = 3;
    static uint32_t Read(const uint8_t *p, const ConvertContext &)
    {
        return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
    static void Write(uint8_t *p, uint32_t rgb, ConvertContext &)
    {
        p[0] = static_cast<uint8_t>(rgb);
        p[1] = static_cast<uint8_t>(rgb >> 8);
        p[2] = static_cast<uint8_t>(rgb >> 16);
    }
};

template <>
struct Codec<Encoding::BGR4> {
    static constexpr size_t kBytes = 4;
    static uint32_t Read(const uint8_t *p, const ConvertContext &)
    {
        return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
    static void Write(uint8_t *p, uint32_t rgb, ConvertContext &)
    {
        p[0] = static_cast<uint8_t>(rgb);
        p[1] = static_cast<uint8_t>(rgb >> 8);
        p[2] = static_cast<uint8_t>(rgb >> 16);
        p[3] = 0;
    }
};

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
    return kCount - 1;
}

} // namespace

ConvertContext::ConvertContext()
{
    const std::vector<uint32_t> colours = Palette();
    for (size_t i = 0; i < palette_.size() && i < colours.size(); ++i)
        palette_[i] = colours[i];
}

uint8_t ConvertContext::Index(uint32_t rgb)
{
    rgb &= 0xFFFFFF;
    auto it = nearest_.find(rgb);
    if (it != nearest_.end())
        return it->second;
    const uint8_t index = NearestIndex(palette_.data(), rgb);
    nearest_.emplace(rgb, index);
    return index;
}

RowConverter ConverterFor(Encoding from, Encoding to) { return kTable[IndexOf(from)][IndexOf(to)]; }

} // namespace os2emu::desktop
