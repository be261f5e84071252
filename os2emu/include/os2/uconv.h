/*
 * uconv.h - Unicode conversion objects: text in a code page to UCS-2, as the
 * stand-in provides them over the C library's iconv.  Plain C.
 *
 * What the stand-in does where the conversion service leaves the choice to
 * it:
 * - UniCreateUconvObject takes a UCS-2 code-set name: "IBM-<n>" (code page
 *   n, such as "IBM-850", "IBM-437", "IBM-1252"; "IBM-819" is ISO 8859-1 and
 *   "IBM-1208" UTF-8), "UTF-8", or an empty name (or NULL) for the process's
 *   code page, which is 850 unless the test control changes it.  A name it
 *   cannot convert from gives ULS_INVALID; the test control can make
 *   creation fail (os2emu/control_uconv.h).
 * - UniUconvToUcs converts as much as fits, moving *inbuf and *ucsbuf past
 *   what it read and wrote and counting both down.  A byte that does not
 *   begin a character of the code page becomes U+FFFD (counted in *subst)
 *   and conversion goes on.  An incomplete character at the end of the input
 *   stops it with ULS_ILLEGALSEQUENCE, the pointers at that character; a
 *   full output buffer with ULS_BUFFERFULL.  Zero bytes convert like any
 *   other character (to U+0000).
 * - One object may be used by several threads; calls on it are serialised.
 */
#ifndef OS2_UCONV_H
#define OS2_UCONV_H

#include "os2/os2_types.h"

typedef uint16_t UniChar;
typedef void *UconvObject;

/* Return codes. */
#define ULS_SUCCESS 0
#define ULS_INVALID 0x20001
#define ULS_NOMEMORY 0x20002
#define ULS_ILLEGALSEQUENCE 0x20003
#define ULS_BUFFERFULL 0x20004
#define ULS_BADOBJECT 0x20005

OS2EMU_BEGIN_DECLS

OS2EMU_EXPORT int APIENTRY UniCreateUconvObject(const UniChar *code_set, UconvObject *uobj);
OS2EMU_EXPORT int APIENTRY UniUconvToUcs(UconvObject uobj, void **inbuf, size_t *inbytesleft, UniChar **ucsbuf,
                                         size_t *UniCharsleft, size_t *subst);
OS2EMU_EXPORT int APIENTRY UniFreeUconvObject(UconvObject uobj);

OS2EMU_END_DECLS

#endif
