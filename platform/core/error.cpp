// Error texts: QEL_SetError keeps the format and copies of its arguments, and
// QEL_GetError expands them on demand.  Keeping the expansion out of the
// failing path means errors that nobody reads cost two bounded copies.
//
// Only '.' and digits may sit between '%' and its letter, and only the letters
// below take an argument; both walks (store and expand) share that rule, so the
// n-th conversion always prints the n-th stored argument.  Stored text is never
// used as a format: the expansion builds each conversion from '%', the flags it
// allows and the letter, and hands the argument to it.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/core/error_record.h"
#include "platform/thread/thread_list.h"
#include "qel_error.h"

namespace {

QEL_ErrorRecord shared_record;
char error_buffer[kErrorBufferSize];

enum class ArgKind { none, int32, pointer, real, string };

ArgKind KindOf(char letter)
{
    switch (letter) {
    case 'c': case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        return ArgKind::int32;
    case 'p':
        return ArgKind::pointer;
    case 'f':
        return ArgKind::real;
    case 's':
        return ArgKind::string;
    default:
        return ArgKind::none;
    }
}

bool IsFlag(char c) { return c == '.' || (c >= '0' && c <= '9'); }

void CopyBounded(char *dst, const char *src)
{
    std::strncpy(dst, src, kErrorTextMax - 1);
    dst[kErrorTextMax - 1] = '\0';
}

} // namespace

extern "C" QEL_ErrorRecord *QEL_GetErrorRecord(void)
{
    QEL_ErrorRecord *own = qel::ThreadErrorRecord();
    return own ? own : &shared_record;
}

extern "C" QEL_EXPORT void QEL_SetError(const char *format, ...)
{
    QEL_ErrorRecord *rec = QEL_GetErrorRecord();
    rec->error = 1;
    CopyBounded(rec->format, format ? format : "");
    rec->argc = 0;
    if (!format)
        return;

    va_list ap;
    va_start(ap, format);
    for (const char *p = format; *p && rec->argc < kErrorArgsMax; ++p) {
        if (*p != '%')
            continue;
        ++p;
        while (IsFlag(*p))
            ++p;
        if (!*p)
            break;
        QEL_ErrorRecord::Arg &slot = rec->args[rec->argc];
        switch (KindOf(*p)) {
        case ArgKind::int32:
            slot.value_i = va_arg(ap, int32_t);
            ++rec->argc;
            break;
        case ArgKind::pointer:
            slot.value_ptr = va_arg(ap, void *);
            ++rec->argc;
            break;
        case ArgKind::real:
            slot.value_f = va_arg(ap, double);
            ++rec->argc;
            break;
        case ArgKind::string: {
            const char *s = va_arg(ap, const char *);
            CopyBounded(slot.buf, s ? s : "(null)");
            ++rec->argc;
            break;
        }
        case ArgKind::none:
            break;
        }
    }
    va_end(ap);
}

extern "C" char *QEL_BuildErrorText(char *out, int size)
{
    if (!out || size <= 0)
        return out;
    out[0] = '\0';
    const QEL_ErrorRecord *rec = QEL_GetErrorRecord();
    if (!rec->error || !rec->format[0])
        return out;

    const int room = size - 1;
    int len = 0;
    int index = 0;
    // Appends what a bounded print wrote; snprintf reports the untruncated length.
    auto advance = [&](int printed) {
        if (printed > 0)
            len += printed < room - len ? printed : room - len;
    };

    for (const char *p = rec->format; *p && len < room; ++p) {
        if (*p != '%') {
            out[len++] = *p;
            continue;
        }
        char conv[32];
        int n = 0;
        conv[n++] = '%';
        ++p;
        while (IsFlag(*p)) {
            if (n < 30)     // '%' + at most 29 flag characters
                conv[n++] = *p;
            ++p;
        }
        if (!*p)
            break;
        const char letter = *p;
        conv[n++] = letter;
        conv[n] = '\0';

        char *dst = out + len;
        const size_t avail = static_cast<size_t>(room - len) + 1;
        const ArgKind kind = KindOf(letter);
        if (letter == '%') {
            out[len++] = '%';
        } else if (kind != ArgKind::none) {
            if (index < rec->argc) {
                const QEL_ErrorRecord::Arg &a = rec->args[index];
                switch (kind) {
                case ArgKind::int32:
                    advance(std::snprintf(dst, avail, conv, a.value_i));
                    break;
                case ArgKind::pointer:
                    advance(std::snprintf(dst, avail, conv, a.value_ptr));
                    break;
                case ArgKind::real:
                    advance(std::snprintf(dst, avail, conv, a.value_f));
                    break;
                case ArgKind::string:
                    advance(std::snprintf(dst, avail, conv, a.buf));
                    break;
                case ArgKind::none:
                    break;
                }
            }
            // A conversion beyond the stored arguments prints nothing.
            ++index;
        }
    }
    out[len] = '\0';
    return out;
}

extern "C" QEL_EXPORT char *QEL_GetError(void)
{
    return QEL_BuildErrorText(error_buffer, kErrorBufferSize);
}

extern "C" QEL_EXPORT void QEL_ClearError(void)
{
    QEL_GetErrorRecord()->error = 0;
}

extern "C" QEL_EXPORT void QEL_Error(int code)
{
    switch (static_cast<unsigned>(code)) {
    case QEL_ERR_NOMEM:
        QEL_SetError("Out of memory");
        break;
    case QEL_ERR_READ:
        QEL_SetError("Error reading from datastream");
        break;
    case QEL_ERR_WRITE:
        QEL_SetError("Error writing to datastream");
        break;
    case QEL_ERR_SEEK:
        QEL_SetError("Error seeking in datastream");
        break;
    default:
        QEL_SetError("Unknown QEL error");
        break;
    }
}
