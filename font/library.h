/*
 * library.h - the library-wide state of qelkrt: the init count, the UCS-2
 * default byte order, and the FreeType library object that every face lives
 * on, with the lock that serialises creating and destroying faces.
 *
 * Depends on qel12's mutexes.  A FreeType library object is reference-counted
 * here: KRT_Init holds one reference and every open font another, so a font
 * left open across the last KRT_Quit can still be closed safely.
 */
#ifndef KRT_LIBRARY_H
#define KRT_LIBRARY_H

#include <ft2build.h>
#include FT_FREETYPE_H

namespace krt {

struct LibraryHandle {
    FT_Library ft;
    int holders;  // KRT_Init's reference while running, plus one per open font
};

int InitCount();
bool UCS2SwappedByDefault();

// A reference on the running FreeType library for a new font (the library
// must be running), and its release; the last release destroys FreeType.
LibraryHandle *AcquireLibrary();
void ReleaseLibrary(LibraryHandle *library);

// Held around every FreeType call that creates or destroys a face or changes
// a library's reference count, so fonts may be opened and closed on any thread.
// Made by the first KRT_Init and kept for the life of the process, since fonts
// may outlive the last KRT_Quit; false (with the error text set) on failure.
bool CreateFaceLock();

class FaceLock {
public:
    FaceLock();
    ~FaceLock();
    FaceLock(const FaceLock &) = delete;
    FaceLock &operator=(const FaceLock &) = delete;
};

}  // namespace krt

#endif
