// Renders a text with a font at a size, in a quality and a style, into a BMP
// file.  Blended text is laid over the background colour first, since BMP
// keeps no alpha.
//
//   krt-render FONT SIZE TEXT OUT.bmp [options]
//     --quality solid|shaded|blended   (default blended)
//     --style bold,italic,underline,strikethrough
//     --outline PIXELS   --hinting normal|light|mono|none   --no-kerning
//     --fg RRGGBB   --bg RRGGBB   --face INDEX
// TEXT is UTF-8.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "krt.h"
#include "qel.h"

namespace {

// Returns 2 so that callers can leave with "return Usage()"; failures after the arguments have
// been accepted exit with 1 instead.
int Usage() {
    std::fprintf(stderr,
                 "usage: krt-render FONT SIZE TEXT OUT.bmp [--quality solid|shaded|blended]\n"
                 "       [--style bold,italic,underline,strikethrough] [--outline PIXELS]\n"
                 "       [--hinting normal|light|mono|none] [--no-kerning] [--fg RRGGBB] [--bg RRGGBB]\n"
                 "       [--face INDEX]\n");
    return 2;
}

// Reads the text as one base-16 number and splits it into bytes by shifting and truncating:
// "FF8000" gives 0xFF8000, so red is 0xFF, green is 0x80 and blue is 0x00. Text that is not six
// characters long, or that strtoul stops in before its end, is refused and leaves *colour as it
// was.
bool ParseColour(const char *text, QEL_Color *colour) {
    char *end = nullptr;
    unsigned long value = std::strtoul(text, &end, 16);
    if (std::strlen(text) != 6 || *end != '\0') {
        return false;
    }
    *colour = QEL_Color{static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value), 0};
    return true;
}

// Collects the comma-separated words as bits in *style, so "bold,italic" sets both and a repeated
// word changes nothing. Empty words and "normal" add no bit. An unknown word returns false with
// the bits found so far already stored, so the result counts only on true.
bool ParseStyle(const std::string &list, int *style) {
    *style = KRT_STYLE_NORMAL;
    size_t start = 0;
    // The bound includes size() because a trailing comma puts start there: for "bold," the second
    // pass starts at 5, substr yields an empty word, and the loop ends as no further comma is
    // found.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string word = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (word == "bold") {
            *style |= KRT_BOLD;
        } else if (word == "italic") {
            *style |= KRT_ITALIC;
        } else if (word == "underline") {
            *style |= KRT_UNDERLINE;
        } else if (word == "strikethrough") {
            *style |= KRT_STRIKETHROUGH;
        } else if (!word.empty() && word != "normal") {
            return false;
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return true;
}

// Blended text over a plain background, as a surface BMP can hold.
QEL_Surface *OverBackground(QEL_Surface *text, QEL_Color bg) {
    QEL_Surface *canvas = QEL_CreateRGBSurface(0, text->w, text->h, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0);
    if (!canvas) {
        return nullptr;
    }
    // The fill has to come before the blit, since the text's partly covered edge pixels are mixed
    // with whatever the canvas already holds.
    QEL_FillRect(canvas, nullptr, QEL_MapRGB(canvas->format, bg.r, bg.g, bg.b));
    if (QEL_UpperBlit(text, nullptr, canvas, nullptr) < 0) {
        QEL_FreeSurface(canvas);
        return nullptr;
    }
    return canvas;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 5) {
        return Usage();
    }
    const char *font_file = argv[1];
    const int size = std::atoi(argv[2]);
    const char *text = argv[3];
    const char *out = argv[4];
    std::string quality = "blended";
    int style = KRT_STYLE_NORMAL;
    int outline = 0;
    int hinting = KRT_HINTING_NORMAL;
    int kerning = 1;
    long face = 0;
    QEL_Color fg{255, 255, 255, 0};
    QEL_Color bg{0, 0, 0, 0};
    for (int i = 5; i < argc; ++i) {
        const std::string option = argv[i];
        // Null when the option is the last argument. --no-kerning is handled before the null test
        // because it takes no value; the other options need one.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--no-kerning") {
            kerning = 0;
            continue;
        }
        if (!value) {
            return Usage();
        }
        // Steps over the value, so the loop's own increment lands on the next option.
        ++i;
        if (option == "--quality") {
            quality = value;
        } else if (option == "--style") {
            if (!ParseStyle(value, &style)) {
                return Usage();
            }
        } else if (option == "--outline") {
            outline = std::atoi(value);
        } else if (option == "--hinting") {
            const std::string h = value;
            // Any other word, "normal" included, selects normal hinting.
            hinting = h == "light" ? KRT_HINTING_LIGHT
                      : h == "mono" ? KRT_HINTING_MONO
                      : h == "none" ? KRT_HINTING_NONE
                                    : KRT_HINTING_NORMAL;
        } else if (option == "--fg" || option == "--bg") {
            if (!ParseColour(value, option == "--fg" ? &fg : &bg)) {
                return Usage();
            }
        } else if (option == "--face") {
            face = std::atol(value);
        } else {
            return Usage();
        }
    }
    // Checked before anything is opened; the rendering chain below relies on it, as its final else
    // takes whatever is left to be "blended".
    if (quality != "solid" && quality != "shaded" && quality != "blended") {
        return Usage();
    }

    if (QEL_Init(0) < 0 || KRT_Init() < 0) {
        std::fprintf(stderr, "krt-render: %s\n", QEL_GetError());
        return 1;
    }
    // Stays 1 until the BMP has been saved, so each failure below can fall through to the shared
    // cleanup and still report an error.
    int status = 1;
    KRT_Font *font = KRT_OpenFontIndex(font_file, size, face);
    QEL_Surface *surface = nullptr;
    QEL_Surface *picture = nullptr;
    if (!font) {
        std::fprintf(stderr, "krt-render: %s: %s\n", font_file, QEL_GetError());
    } else {
        // These settings belong to the font and must be in place before the render call that uses
        // them.
        KRT_SetFontStyle(font, style);
        KRT_SetFontOutline(font, outline);
        KRT_SetFontHinting(font, hinting);
        KRT_SetFontKerning(font, kerning);
        if (quality == "solid") {
            surface = KRT_RenderUTF8_Solid(font, text, fg);
        } else if (quality == "shaded") {
            surface = KRT_RenderUTF8_Shaded(font, text, fg, bg);
        } else {
            surface = KRT_RenderUTF8_Blended(font, text, fg);
        }
        if (surface && quality == "solid") {
            // The colour key hides index 0; in a BMP it shows as the background.
            surface->format->palette->colors[0] = bg;
        }
        // For solid and shaded text picture is the same pointer as surface; for blended it is a
        // separate canvas. It is null if either rendering or composing failed.
        picture = surface && quality == "blended" ? OverBackground(surface, bg) : surface;
        // Opened only once there is a picture, so a failed rendering does not create or truncate
        // the output file.
        QEL_RWops *file = picture ? QEL_RWFromFile(out, "wb") : nullptr;
        if (!picture) {
            std::fprintf(stderr, "krt-render: %s\n", QEL_GetError());
        } else if (!file || QEL_SaveBMP_RW(picture, file, 1) < 0) {
            std::fprintf(stderr, "krt-render: %s: %s\n", out, QEL_GetError());
        } else {
            std::printf("%s: %dx%d, %s, %s %d pt\n", out, picture->w, picture->h, quality.c_str(),
                        KRT_FontFaceFamilyName(font) ? KRT_FontFaceFamilyName(font) : "?", size);
            status = 0;
        }
    }
    // Without this test solid and shaded output would be freed twice, because both pointers then
    // name one surface.
    if (picture != surface) {
        QEL_FreeSurface(picture);
    }
    QEL_FreeSurface(surface);
    // The font is closed while the font library is still running, and the libraries then stop in
    // the reverse of their starting order.
    KRT_CloseFont(font);
    KRT_Quit();
    QEL_Quit();
    return status;
}
