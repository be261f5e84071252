/*
 * library.cpp - KRT_Init, KRT_Quit and KRT_WasInit over a reference-counted
 * FreeType library object, the version record, the UCS-2 default byte order
 * and the face lock.
 *
 * Depends on FreeType, the face lock and qel12's error texts.  The count and the
 * byte order are process-wide and unguarded: KRT_Init, KRT_Quit and
 * KRT_ByteSwappedUNICODE must not run beside other calls.
 */
#include "font/library.h"

#include <new>

#include "krt.h"
#include "qel_error.h"

namespace krt {
namespace {

int init_count = 0;
bool ucs2_swapped = false;
LibraryHandle *running = nullptr;  // the library made by the first KRT_Init
QEL_Version version;

}  // namespace

int InitCount() { return init_count; }
bool UCS2SwappedByDefault() { return ucs2_swapped; }

LibraryHandle *AcquireLibrary() {
    FaceLock lock;
    ++running->holders;
    return running;
}

void ReleaseLibrary(LibraryHandle *library) {
    if (!library) {
        return;
    }
    FaceLock lock;
    if (--library->holders == 0) {
        FT_Done_FreeType(library->ft);
        delete library;
    }
}

}  // namespace krt

using namespace krt;

extern "C" {

KRT_EXPORT const QEL_Version *KRT_Linked_Version(void) {
    version.major = 2;
    version.minor = 0;
    version.patch = 10;
    return &version;
}

KRT_EXPORT void KRT_ByteSwappedUNICODE(int swapped) { ucs2_swapped = swapped != 0; }

KRT_EXPORT int KRT_Init(void) {
    if (init_count == 0) {
        if (!CreateFaceLock()) {
            return -1;
        }
        auto *library = new (std::nothrow) LibraryHandle{nullptr, 1};
        if (!library || FT_Init_FreeType(&library->ft) != 0) {
            delete library;
            QEL_SetError("Couldn't init FreeType engine");
            return -1;
        }
        running = library;
    }
    ++init_count;
    return 0;
}

KRT_EXPORT void KRT_Quit(void) {
    if (init_count == 0) {
        return;
    }
    if (--init_count == 0) {
        LibraryHandle *library = running;
        running = nullptr;
        ReleaseLibrary(library);
    }
}

KRT_EXPORT int KRT_WasInit(void) { return init_count; }

}  // extern "C"
