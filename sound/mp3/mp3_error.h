/*
 * mp3_error.h - the MP3 decoder's error texts, kept in one place, and the one
 * function that reports them: it formats the text and stores it as the calling
 * thread's sound library error.  Depends on the sound library core.
 */
#ifndef SOUND_MP3_MP3_ERROR_H
#define SOUND_MP3_MP3_ERROR_H

namespace mp3_text {
inline constexpr const char *output_too_small = "MP3DEC: Output buffer too small";
inline constexpr const char *out_of_memory = "Out of memory";
inline constexpr const char *corrupted_header = "MP3DEC: Corrupted header";
inline constexpr const char *free_format = "MP3DEC: Free format not supported.";
inline constexpr const char *not_supported = "MP3DEC: Not supported!";
inline constexpr const char *unknown_layer = "MP3DEC: Unknown layer type.";
inline constexpr const char *cant_step_back = "MP3DEC: Can't step back! %ld!";
inline constexpr const char *blocktype_zero = "MP3DEC: Blocktype == 0 and window-switching == 1 not allowed.";
inline constexpr const char *cant_rewind = "MP3DEC: Can't rewind stream by %d bits!";
}  // namespace mp3_text

void mp3_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
