/*
 * krt.h - qelkrt, text rendering over FreeType: opening fonts from files or
 * byte streams, their metrics and settings, measuring text, and rendering
 * Latin-1, UTF-8 and UCS-2 text or single glyphs into new qel12 surfaces.
 *
 * Every failure sets qel12's error text (read it with QEL_GetError) and returns
 * -1 or a null pointer.  The library starts no thread.  Fonts may be opened and
 * closed on different threads; one font must be used by one thread at a time.
 * Surfaces returned by the renderers belong to the caller, who frees them with
 * QEL_FreeSurface.
 */
#ifndef KRT_H
#define KRT_H

#include "qel_begin.h"
#include "qel_main.h"
#include "qel_rwops.h"
#include "qel_video.h"

#if defined(__GNUC__)
#define KRT_EXPORT __attribute__((visibility("default")))
#else
#define KRT_EXPORT
#endif

/* Style bits, combined with |.  A face's own bold or italic stays on whatever
 * style is set; the library emulates those the face lacks. */
#define KRT_STYLE_NORMAL 0x00
#define KRT_BOLD 0x01
#define KRT_ITALIC 0x02
#define KRT_UNDERLINE 0x04
#define KRT_STRIKETHROUGH 0x08

/* Hinting settings of KRT_SetFontHinting; any other value means normal. */
#define KRT_HINTING_NORMAL 0
#define KRT_HINTING_LIGHT 1
#define KRT_HINTING_MONO 2
#define KRT_HINTING_NONE 3

/* Byte-order marks that may start or interrupt a UCS-2 text. */
#define KRT_UNICODE_BOM_NATIVE 0xFEFF
#define KRT_UNICODE_BOM_SWAPPED 0xFFFE

typedef struct KRT_Font KRT_Font;

QEL_BEGIN_DECLS

/* The version of the library linked at run time: 2.0.10. */
KRT_EXPORT const QEL_Version *KRT_Linked_Version(void);

/* Non-zero: UCS-2 texts without a byte-order mark are read byte-swapped.  Read
 * at the start of every UCS-2 operation; Latin-1 and UTF-8 texts are not
 * affected. */
KRT_EXPORT void KRT_ByteSwappedUNICODE(int swapped);

/* Counted: the first KRT_Init starts FreeType, the last KRT_Quit stops it.
 * KRT_Init gives 0, or -1 with "Couldn't init FreeType engine".  Fonts still
 * open at the last KRT_Quit stay usable for closing: FreeType is kept until
 * the last of them is closed.  KRT_WasInit gives the count. */
KRT_EXPORT int KRT_Init(void);
KRT_EXPORT void KRT_Quit(void);
KRT_EXPORT int KRT_WasInit(void);

/* Opens face face_index (0 for the first) of a font file at point_size points
 * (72 dpi).  A face made only of fixed-size bitmaps takes point_size as the
 * number of its strike, lowered to the last strike.  Negative face indexes and
 * point sizes are refused.  The file is read through a qel12 stream. */
KRT_EXPORT KRT_Font *KRT_OpenFont(const char *file, int point_size);
KRT_EXPORT KRT_Font *KRT_OpenFontIndex(const char *file, int point_size, long face_index);
/* The same over a stream, read from its current position on (which must be
 * seekable).  With owns_source the font closes the stream at KRT_CloseFont,
 * or at once when the open fails after the stream was accepted; a stream
 * refused before that (library not started, not seekable, no memory) is left
 * open. */
KRT_EXPORT KRT_Font *KRT_OpenFontRW(QEL_RWops *source, int owns_source, int point_size);
KRT_EXPORT KRT_Font *KRT_OpenFontIndexRW(QEL_RWops *source, int owns_source, int point_size,
                                         long face_index);
/* Null is ignored. */
KRT_EXPORT void KRT_CloseFont(KRT_Font *font);

/* Metrics in pixels: height (ascent - descent + 1), ascent above the baseline,
 * descent (0 or negative), and the distance between baselines. */
KRT_EXPORT int KRT_FontHeight(const KRT_Font *font);
KRT_EXPORT int KRT_FontAscent(const KRT_Font *font);
KRT_EXPORT int KRT_FontDescent(const KRT_Font *font);
KRT_EXPORT int KRT_FontLineSkip(const KRT_Font *font);
/* Number of faces in the font file. */
KRT_EXPORT long KRT_FontFaces(const KRT_Font *font);
/* 4 for a fixed-width face, else 0. */
KRT_EXPORT int KRT_FontFaceIsFixedWidth(const KRT_Font *font);
/* The face's names (may be null), valid until the font is closed. */
KRT_EXPORT const char *KRT_FontFaceFamilyName(const KRT_Font *font);
KRT_EXPORT const char *KRT_FontFaceStyleName(const KRT_Font *font);
/* The glyph index of ch, 0 when the font has no glyph for it. */
KRT_EXPORT int KRT_GlyphIsProvided(const KRT_Font *font, uint16_t ch);

/* Settings.  Changing bold, italic, the outline width (pixels, 0 for none) or
 * the hinting rebuilds the cached glyphs; underline, strikethrough and kerning
 * do not. */
KRT_EXPORT void KRT_SetFontStyle(KRT_Font *font, int style);
KRT_EXPORT int KRT_GetFontStyle(const KRT_Font *font);
KRT_EXPORT void KRT_SetFontOutline(KRT_Font *font, int outline);
KRT_EXPORT int KRT_GetFontOutline(const KRT_Font *font);
KRT_EXPORT void KRT_SetFontHinting(KRT_Font *font, int hinting);
KRT_EXPORT int KRT_GetFontHinting(const KRT_Font *font);
/* Kerning is applied when allowed (the default) and the face has kerning. */
KRT_EXPORT void KRT_SetFontKerning(KRT_Font *font, int allowed);
KRT_EXPORT int KRT_GetFontKerning(const KRT_Font *font);

/* The box of ch relative to the pen position and the baseline (y upwards) and
 * its advance, in pixels; any pointer may be null.  0, or -1 with "Couldn't
 * find glyph". */
KRT_EXPORT int KRT_GlyphMetrics(KRT_Font *font, uint16_t ch, int *minx, int *maxx, int *miny, int *maxy,
                                int *advance);

/* The size of the surface a text would render into; w or h may be null.  0, or
 * -1 ("Library not initialized", "Out of memory", or a glyph that cannot be
 * loaded). */
KRT_EXPORT int KRT_SizeText(KRT_Font *font, const char *text, int *w, int *h);
KRT_EXPORT int KRT_SizeUTF8(KRT_Font *font, const char *text, int *w, int *h);
KRT_EXPORT int KRT_SizeUNICODE(KRT_Font *font, const uint16_t *text, int *w, int *h);

/* Rendering.  Texts end with a 0 byte (Latin-1, UTF-8) or a 0 unit (UCS-2).
 * Solid: 8 bits, index 1 the foreground, index 0 transparent (colour key).
 * Shaded: 8 bits, a 256-entry ramp from bg (0) to fg (255), anti-aliased.
 * Blended: 32 bits ARGB, the foreground colour everywhere with the coverage in
 * the alpha.  A text of zero width gives null with "Text has zero width". */
KRT_EXPORT QEL_Surface *KRT_RenderText_Solid(KRT_Font *font, const char *text, QEL_Color fg);
KRT_EXPORT QEL_Surface *KRT_RenderUTF8_Solid(KRT_Font *font, const char *text, QEL_Color fg);
KRT_EXPORT QEL_Surface *KRT_RenderUNICODE_Solid(KRT_Font *font, const uint16_t *text, QEL_Color fg);
KRT_EXPORT QEL_Surface *KRT_RenderGlyph_Solid(KRT_Font *font, uint16_t ch, QEL_Color fg);

KRT_EXPORT QEL_Surface *KRT_RenderText_Shaded(KRT_Font *font, const char *text, QEL_Color fg, QEL_Color bg);
KRT_EXPORT QEL_Surface *KRT_RenderUTF8_Shaded(KRT_Font *font, const char *text, QEL_Color fg, QEL_Color bg);
KRT_EXPORT QEL_Surface *KRT_RenderUNICODE_Shaded(KRT_Font *font, const uint16_t *text, QEL_Color fg,
                                                 QEL_Color bg);
KRT_EXPORT QEL_Surface *KRT_RenderGlyph_Shaded(KRT_Font *font, uint16_t ch, QEL_Color fg, QEL_Color bg);

KRT_EXPORT QEL_Surface *KRT_RenderText_Blended(KRT_Font *font, const char *text, QEL_Color fg);
KRT_EXPORT QEL_Surface *KRT_RenderUTF8_Blended(KRT_Font *font, const char *text, QEL_Color fg);
KRT_EXPORT QEL_Surface *KRT_RenderUNICODE_Blended(KRT_Font *font, const uint16_t *text, QEL_Color fg);
KRT_EXPORT QEL_Surface *KRT_RenderGlyph_Blended(KRT_Font *font, uint16_t ch, QEL_Color fg);

QEL_END_DECLS

#endif
