/*
 * mpeg_errortext.h - MPEGerrortext, the error text that the player object, the
 * demultiplexer and both playback parts each carry.  A text is kept to 511
 * characters.  Texts that come from elsewhere (another holder, qel12's error,
 * the runtime's) are always passed as the argument of "%s", never as the
 * format, so that a '%' in a file name cannot be read as a conversion.
 *
 * A holder is written by the thread that found the error (a decode thread
 * running the demultiplexer, for instance) and read by the caller's thread, so
 * the pointer that says "there is an error" is published only after the text
 * is complete.
 */
#ifndef VANTU_MPEG_ERRORTEXT_H
#define VANTU_MPEG_ERRORTEXT_H

#include <atomic>

class MPEGerrortext {
public:
    MPEGerrortext() { ClearError(); }
    MPEGerrortext(const MPEGerrortext &) = delete;
    MPEGerrortext &operator=(const MPEGerrortext &) = delete;

    // Formats like sprintf into the holder (cut at 511 characters) and marks
    // the holder as holding an error.
    void SetText(const char *format, ...) __attribute__((format(printf, 2, 3)));

    // The other holder's text as this one's, when it holds one; true then.
    bool TakeErrorFrom(const MPEGerrortext &other);

    void ClearError();
    bool WasError() const { return error_.load(std::memory_order_acquire) != nullptr; }
    // The text, or null while there is no error.
    const char *TheError() const { return error_.load(std::memory_order_acquire); }

private:
    char text_[512];
    std::atomic<char *> error_;
};

#endif
