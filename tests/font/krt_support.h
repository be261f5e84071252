/*
 * krt_support.h - what the font library's tests share: fixture paths, owning
 * pointers for fonts and surfaces, a fixture that runs the library, and a
 * FreeType face opened directly as the oracle the library is checked against.
 */
#ifndef TESTS_FONT_KRT_SUPPORT_H
#define TESTS_FONT_KRT_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "font/font_record.h"
#include "krt.h"
#include "qel.h"

namespace krt_test {

inline std::string FontPath(const std::string &name) { return std::string(QEL_TEST_DATA_DIR) + "/font/" + name; }

inline std::vector<uint8_t> ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct FontCloser {
    void operator()(KRT_Font *font) const { KRT_CloseFont(font); }
};
using FontPtr = std::unique_ptr<KRT_Font, FontCloser>;

struct SurfaceFreer {
    void operator()(QEL_Surface *surface) const { QEL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<QEL_Surface, SurfaceFreer>;

inline FontPtr Open(const std::string &name, int point_size, long index = 0) {
    return FontPtr(KRT_OpenFontIndex(FontPath(name).c_str(), point_size, index));
}

inline std::string Error() { return QEL_GetError(); }

inline QEL_Color Colour(uint8_t r, uint8_t g, uint8_t b) { return QEL_Color{r, g, b, 0}; }

inline uint8_t Pixel8(const QEL_Surface *s, int x, int y) {
    return static_cast<const uint8_t *>(s->pixels)[y * s->pitch + x];
}
inline uint32_t Pixel32(const QEL_Surface *s, int x, int y) {
    return reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(s->pixels) + y * s->pitch)[x];
}

// Every test runs with the library started once.
class KrtTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(KRT_Init(), 0) << Error(); }
    void TearDown() override {
        while (KRT_WasInit() > 0) {
            KRT_Quit();
        }
        KRT_ByteSwappedUNICODE(0);
    }
};

// The same face opened with FreeType alone, at the same size.
class Oracle {
public:
    Oracle(const std::string &name, int point_size, long index = 0) {
        EXPECT_EQ(FT_Init_FreeType(&library_), 0);
        EXPECT_EQ(FT_New_Face(library_, FontPath(name).c_str(), index, &face_), 0);
        if (FT_IS_SCALABLE(face_)) {
            EXPECT_EQ(FT_Set_Char_Size(face_, 0, point_size * 64, 0, 0), 0);
        }
    }
    ~Oracle() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    Oracle(const Oracle &) = delete;
    Oracle &operator=(const Oracle &) = delete;

    FT_Face face() const { return face_; }
    FT_UInt Index(uint32_t ch) const { return FT_Get_Char_Index(face_, ch); }
    // The glyph rendered with the given load flags and render mode.
    const FT_Bitmap &Render(uint32_t ch, int load_flags, FT_Render_Mode mode) {
        EXPECT_EQ(FT_Load_Glyph(face_, Index(ch), load_flags), 0);
        EXPECT_EQ(FT_Render_Glyph(face_->glyph, mode), 0);
        return face_->glyph->bitmap;
    }
    // Advance of ch in whole pixels, rounded up as the library does.
    int Advance(uint32_t ch, int load_flags = 0) {
        EXPECT_EQ(FT_Load_Glyph(face_, Index(ch), load_flags), 0);
        return static_cast<int>((face_->glyph->metrics.horiAdvance + 63) >> 6);
    }
    int Kerning(uint32_t left, uint32_t right) {
        FT_Vector delta{};
        EXPECT_EQ(FT_Get_Kerning(face_, Index(left), Index(right), FT_KERNING_DEFAULT, &delta), 0);
        return static_cast<int>(delta.x >> 6);
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

}  // namespace krt_test

#endif
