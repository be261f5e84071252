/*
 * face_lock.cpp - the process-wide lock around FreeType's face creation and
 * destruction on the shared library object.
 *
 * Depends on qel12's recursive mutexes.
 */
#include "font/library.h"
#include "qel_thread.h"

namespace krt {
namespace {

QEL_Mutex *face_mutex = nullptr;

}  // namespace

bool CreateFaceLock() {
    if (!face_mutex) {
        face_mutex = QEL_CreateMutex();
    }
    return face_mutex != nullptr;
}

FaceLock::FaceLock() { QEL_mutexP(face_mutex); }
FaceLock::~FaceLock() { QEL_mutexV(face_mutex); }

}  // namespace krt
