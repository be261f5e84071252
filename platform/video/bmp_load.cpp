// Reading Windows and OS/2 1.x BMP images from a byte stream into a new
// software surface: 1, 4, 8, 15, 16, 24 and 32 bits per pixel, uncompressed or
// with bit-field masks, rows bottom-up or top-down; 1- and 4-bit images become
// 8-bit palettised surfaces.  Run-length compressed files are refused.  Every
// header field is read through a bounds-checked buffer; sizes, colour counts
// and the palette position are validated before anything is allocated.
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/video/pixel_format.h"
#include "qel_error.h"
#include "qel_rwops.h"
#include "qel_video.h"

namespace {

// Little-endian fields of a header read whole into memory.
class FieldReader {
public:
    explicit FieldReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint16_t U16()
    {
        const uint16_t v = static_cast<uint16_t>(At(0) | (At(1) << 8));
        pos_ += 2;
        return v;
    }
    uint32_t U32()
    {
        const uint32_t v = At(0) | (At(1) << 8) | (At(2) << 16) | (static_cast<uint32_t>(At(3)) << 24);
        pos_ += 4;
        return v;
    }
    int32_t S32() { return static_cast<int32_t>(U32()); }

private:
    uint32_t At(size_t i) const { return pos_ + i < bytes_.size() ? bytes_[pos_ + i] : 0; }
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

bool ReadExactly(QEL_RWops *src, void *buf, int n)
{
    return n == 0 || src->read(src, buf, 1, n) == n;
}

// Reads a whole header block; a short one is a read error.
template <size_t N>
bool ReadBlock(QEL_RWops *src, std::array<uint8_t, N> &block)
{
    if (ReadExactly(src, block.data(), static_cast<int>(N)))
        return true;
    QEL_Error(QEL_ERR_READ);
    return false;
}

bool ErrorPending()
{
    return QEL_GetError()[0] != '\0';
}

struct BmpHeader {
    uint32_t data_offset = 0;
    uint32_t header_size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int bit_count = 0;
    uint32_t compression = 0;
    uint32_t colors_used = 0;
    bool top_down = false;
};

constexpr bool BitCountSupported(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Reads the file header and the info header; false (with the error text set)
// when either is cut short or makes no sense.
bool ReadHeaders(QEL_RWops *src, BmpHeader &h)
{
    std::array<uint8_t, 16> file{};
    if (!ReadBlock(src, file))
        return false;
    FieldReader fr(file);
    fr.U32(); // file size
    fr.U16();
    fr.U16();
    h.data_offset = fr.U32();
    h.header_size = fr.U32();
    if (h.header_size == 12) {
        std::array<uint8_t, 8> core{};
        if (!ReadBlock(src, core))
            return false;
        FieldReader cr(core);
        h.width = cr.U16();
        h.height = cr.U16();
        cr.U16(); // planes
        h.bit_count = cr.U16();
    } else {
        if (h.header_size < 40) {
            QEL_SetError("File is not a Windows BMP file");
            return false;
        }
        std::array<uint8_t, 36> info{};
        if (!ReadBlock(src, info))
            return false;
        FieldReader ir(info);
        h.width = ir.S32();
        h.height = ir.S32();
        ir.U16(); // planes
        h.bit_count = ir.U16();
        h.compression = ir.U32();
        ir.U32(); // image size
        ir.U32();
        ir.U32();
        h.colors_used = ir.U32();
        ir.U32(); // colours important
        if (h.height < 0) {
            if (h.height == INT32_MIN) {
                QEL_SetError("Invalid BMP image size");
                return false;
            }
            h.top_down = true;
            h.height = -h.height;
        }
    }
    if (h.width <= 0 || h.height <= 0) {
        QEL_SetError("Invalid BMP image size");
        return false;
    }
    return true;
}

// Masks read from the file for the bit-field layouts, or implied.
bool ReadMasks(QEL_RWops *src, const BmpHeader &h, uint32_t masks[3])
{
    masks[0] = masks[1] = masks[2] = 0;
    const bool packed = h.bit_count == 15 || h.bit_count == 16 || h.bit_count == 32;
    const bool implied = h.compression == 0 && uint64_t{h.data_offset} == 14 + uint64_t{h.header_size};
    if (implied || !packed) {
        if (implied && (h.bit_count == 15 || h.bit_count == 16)) {
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        } else if (implied && (h.bit_count == 24 || h.bit_count == 32)) {
            masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
        }
        return true;
    }
    std::array<uint8_t, 12> raw{};
    if (!ReadBlock(src, raw))
        return false;
    FieldReader mr(raw);
    for (int i = 0; i < 3; ++i)
        masks[i] = mr.U32();
    return true;
}

bool ReadPalette(QEL_RWops *src, const BmpHeader &h, int64_t start, QEL_Palette *pal)
{
    int64_t count = h.colors_used ? h.colors_used : (1 << h.bit_count);
    // The palette has room for 256 colours; a larger count cannot be stored.
    if (count > 256) {
        QEL_SetError("BMP file has too many colors");
        return false;
    }
    // Longer headers (with masks, colour spaces) end before the palette.
    const int64_t at = start + 14 + static_cast<int64_t>(h.header_size);
    if (h.header_size > 40 && (at > INT32_MAX || src->seek(src, static_cast<int>(at), QEL_RW_SEEK_SET) < 0)) {
        QEL_Error(QEL_ERR_SEEK);
        return false;
    }
    const int entry = h.header_size == 12 ? 3 : 4;
    std::array<uint8_t, 256 * 4> raw{};
    if (!ReadExactly(src, raw.data(), static_cast<int>(count) * entry)) {
        QEL_Error(QEL_ERR_READ);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t *e = raw.data() + i * entry;
        pal->colors[i] = QEL_Color{e[2], e[1], e[0], static_cast<uint8_t>(entry == 4 ? e[3] : 0)};
    }
    pal->ncolors = static_cast<int>(count);
    return true;
}

bool ReadPixels(QEL_RWops *src, const BmpHeader &h, QEL_Surface *s)
{
    const int w = s->w;
    const int factor = h.bit_count == 1 || h.bit_count == 4 ? h.bit_count : 0;
    int row_bytes = s->pitch;
    if (factor == 4)
        row_bytes = (w + 1) / 2;
    else if (factor == 1)
        row_bytes = (w + 7) / 8;
    const int pad = (4 - row_bytes % 4) % 4;
    for (int i = 0; i < s->h; ++i) {
        const int y = h.top_down ? i : s->h - 1 - i;
        uint8_t *row = static_cast<uint8_t *>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        if (factor) {
            const int per_byte = 8 / factor;
            uint8_t byte = 0;
            for (int x = 0; x < w; ++x) {
                if (x % per_byte == 0 && src->read(src, &byte, 1, 1) != 1) {
                    QEL_SetError("Error reading from BMP");
                    return false;
                }
                row[x] = static_cast<uint8_t>(byte >> (8 - factor));
                byte = static_cast<uint8_t>(byte << factor);
            }
        } else if (!ReadExactly(src, row, s->pitch)) {
            QEL_Error(QEL_ERR_READ);
            return false;
        }
        uint8_t scratch[3];
        if (pad)
            src->read(src, scratch, 1, pad);
    }
    return true;
}

// A stream that can tell its size must hold every row the header promises
// before a surface of that size is allocated.
bool PixelsFit(QEL_RWops *src, const BmpHeader &h, int64_t start)
{
    const int64_t here = src->seek(src, 0, QEL_RW_SEEK_CUR);
    const int64_t end = src->seek(src, 0, QEL_RW_SEEK_END);
    if (here < 0 || end < 0 || src->seek(src, static_cast<int>(here), QEL_RW_SEEK_SET) < 0) {
        QEL_ClearError(); // not seekable: reading the rows will tell
        return true;
    }
    const int stored_bits = h.bit_count == 15 ? 16 : h.bit_count;
    const int64_t row = ((static_cast<int64_t>(h.width) * stored_bits + 31) / 32) * 4;
    // The last row's padding may be missing.
    const int64_t need = row * (h.height - 1) + (static_cast<int64_t>(h.width) * stored_bits + 7) / 8;
    if (start + static_cast<int64_t>(h.data_offset) + need > end) {
        QEL_Error(QEL_ERR_READ);
        return false;
    }
    return true;
}

} // namespace

extern "C" QEL_EXPORT QEL_Surface *QEL_LoadBMP_RW(QEL_RWops *src, int freesrc)
{
    if (!src)
        return nullptr;
    QEL_Surface *surface = nullptr;
    const int64_t start = src->seek(src, 0, QEL_RW_SEEK_CUR);
    QEL_ClearError();
    const auto fail = [&]() -> QEL_Surface * {
        if (start >= 0)
            src->seek(src, static_cast<int>(start), QEL_RW_SEEK_SET);
        QEL_FreeSurface(surface);
        if (freesrc)
            src->close(src);
        return nullptr;
    };

    char magic[2];
    if (src->read(src, magic, 1, 2) != 2) {
        QEL_Error(QEL_ERR_READ);
        return fail();
    }
    if (magic[0] != 'B' || magic[1] != 'M') {
        QEL_SetError("File is not a Windows BMP file");
        return fail();
    }
    BmpHeader h;
    if (!ReadHeaders(src, h) || ErrorPending())
        return fail();
    if (!BitCountSupported(h.bit_count)) {
        QEL_SetError("%d bpp BMP files not supported", h.bit_count);
        return fail();
    }
    if (h.compression != 0 && h.compression != 3) {
        QEL_SetError("Compressed BMP files not supported");
        return fail();
    }
    uint32_t masks[3];
    if (!ReadMasks(src, h, masks))
        return fail();
    if (!PixelsFit(src, h, start))
        return fail();
    const int bits = h.bit_count < 8 ? 8 : h.bit_count;
    surface = QEL_CreateRGBSurface(0, h.width, h.height, bits, masks[0], masks[1], masks[2], 0);
    if (!surface)
        return fail();
    if (surface->format->palette && !ReadPalette(src, h, start, surface->format->palette))
        return fail();
    const int64_t data_at = start + static_cast<int64_t>(h.data_offset);
    if (data_at > INT32_MAX || src->seek(src, static_cast<int>(data_at), QEL_RW_SEEK_SET) < 0) {
        QEL_Error(QEL_ERR_SEEK);
        return fail();
    }
    if (!ReadPixels(src, h, surface))
        return fail();
    if (freesrc)
        src->close(src);
    return surface;
}
