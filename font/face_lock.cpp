/*
 * face_lock.cpp - the process-wide lock around FreeType's face creation and
 * destruction on the shared library object.
 */
#include <mutex>

#include "font/library.h"

namespace krt {
namespace {

std::recursive_mutex face_mutex;

}  // namespace

bool CreateFaceLock() { return true; }

FaceLock::FaceLock() { face_mutex.lock(); }
FaceLock::~FaceLock() { face_mutex.unlock(); }

}  // namespace krt
