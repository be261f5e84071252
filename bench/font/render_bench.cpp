/*
 * render_bench.cpp - rendering one 60-character line, blended at 16 pt, beside
 * a plain FreeType loop that loads, renders and copies the same glyphs.
 *
 *   Warm: the font stays open, its glyph cache filled by an earlier render.
 *   Cold: a new font (from the same bytes in memory) for every line.
 *   Peer: FreeType alone on a face opened once: per character, look up the
 *         glyph, load it, render it and copy its coverage into a line buffer;
 *         PeerWithOpen also opens and closes the face for every line.
 * One line is Latin-1; the other is mostly above U+00FF (Greek, Cyrillic and
 * symbols), which all share the cache's one entry for such codes.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "krt.h"
#include "qel.h"

namespace {

constexpr int kPointSize = 16;

// 60 characters each; the second has 47 above U+00FF.
const char kLatin1Utf8[] =
    "The quick brown fox jumps over the lazy dog; \xC3\xA9t\xC3\xA9 \xC3\xA0 Z\xC3\xBCrich 1.";
const char kWideUtf8[] =
    "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 "
    "\xE2\x82\xAC\xE2\x84\xA2 \xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\xCE\xB5 "
    "\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4 \xCE\xA9\xCE\xA3\xCE\xA6 \xD0\x96\xD0\xA9\xD0\xAF "
    "\xE2\x86\x90\xE2\x86\x92\xE2\x88\x9E \xCE\xBB\xCE\xBC\xCE\xBD \xD0\xBB\xD0\xBC\xD0\xBD "
    "\xC5\x81\xC5\x93\xC5\xA1 \xCF\x88\xCF\x89\xCF\x8A \xD1\x91\xD0\xB6\xD0\xB7\xD0\xB8";

std::vector<uint8_t> FontBytes() {
    std::ifstream in(std::string(QEL_TEST_DATA_DIR) + "/font/DejaVuSans.ttf", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const std::vector<uint8_t> &Bytes() {
    static const std::vector<uint8_t> bytes = FontBytes();
    return bytes;
}

// UTF-8 into code points (the texts here are well formed).
std::vector<uint32_t> Decode(const char *utf8) {
    std::vector<uint32_t> out;
    for (const auto *p = reinterpret_cast<const uint8_t *>(utf8); *p;) {
        uint32_t c = *p++;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= more ? 0x3F >> more : 0x7F;
        while (more-- > 0) {
            c = c << 6 | (*p++ & 0x3F);
        }
        out.push_back(c);
    }
    return out;
}

const char *Text(int which) { return which == 0 ? kLatin1Utf8 : kWideUtf8; }

KRT_Font *OpenFromMemory() {
    const std::vector<uint8_t> &bytes = Bytes();
    return KRT_OpenFontRW(QEL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, kPointSize);
}

void SetLabel(benchmark::State &state, int which) {
    state.SetLabel(which == 0 ? "latin1" : "above-U+00FF");
    state.counters["chars"] = static_cast<double>(Decode(Text(which)).size());
}

// The library's line, on one font kept warm or on a new font each time.
void BM_Krt(benchmark::State &state, bool cold) {
    const int which = static_cast<int>(state.range(0));
    const QEL_Color white{255, 255, 255, 0};
    KRT_Init();
    KRT_Font *font = cold ? nullptr : OpenFromMemory();
    QEL_FreeSurface(font ? KRT_RenderUTF8_Blended(font, Text(which), white) : nullptr);
    for (auto _ : state) {
        KRT_Font *line_font = cold ? OpenFromMemory() : font;
        QEL_Surface *s = KRT_RenderUTF8_Blended(line_font, Text(which), white);
        benchmark::DoNotOptimize(s->pixels);
        QEL_FreeSurface(s);
        if (cold) {
            KRT_CloseFont(line_font);
        }
    }
    KRT_CloseFont(font);
    KRT_Quit();
    SetLabel(state, which);
}

void BM_KrtWarm(benchmark::State &state) { BM_Krt(state, false); }
void BM_KrtCold(benchmark::State &state) { BM_Krt(state, true); }

// Loads, renders and copies every glyph of the line into an 8-bit buffer.
void PeerLine(FT_Face face, const std::vector<uint32_t> &text, std::vector<uint8_t> &line, int width, int height,
              int ascent) {
    std::fill(line.begin(), line.end(), 0);
    int x = 0;
    for (uint32_t ch : text) {
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), 0) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap &bitmap = slot->bitmap;
        for (unsigned r = 0; r < bitmap.rows; ++r) {
            const int y = ascent - slot->bitmap_top + static_cast<int>(r);
            const int left = x + slot->bitmap_left;
            if (y < 0 || y >= height || left < 0 || left + static_cast<int>(bitmap.width) > width) {
                continue;
            }
            std::memcpy(&line[static_cast<size_t>(y) * width + left], bitmap.buffer + r * bitmap.pitch, bitmap.width);
        }
        x += static_cast<int>(slot->advance.x >> 6);
    }
}

struct Peer {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    void Open() {
        const std::vector<uint8_t> &bytes = Bytes();
        FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
        FT_Set_Char_Size(face, 0, kPointSize * 64, 0, 0);
    }
};

void BM_FreeTypeLoop(benchmark::State &state, bool open_each_time) {
    const int which = static_cast<int>(state.range(0));
    const std::vector<uint32_t> text = Decode(Text(which));
    Peer peer;
    FT_Init_FreeType(&peer.library);
    peer.Open();
    const int width = 1024;
    const int height = 32;
    std::vector<uint8_t> line(static_cast<size_t>(width) * height);
    for (auto _ : state) {
        if (open_each_time) {
            FT_Done_Face(peer.face);
            peer.Open();
        }
        PeerLine(peer.face, text, line, width, height, 15);
        benchmark::DoNotOptimize(line.data());
    }
    FT_Done_Face(peer.face);
    FT_Done_FreeType(peer.library);
    SetLabel(state, which);
}

void BM_Peer(benchmark::State &state) { BM_FreeTypeLoop(state, false); }
void BM_PeerWithOpen(benchmark::State &state) { BM_FreeTypeLoop(state, true); }

BENCHMARK(BM_KrtWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KrtCold)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Peer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerWithOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
