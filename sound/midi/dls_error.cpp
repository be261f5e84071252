// The DLS reader's error texts: kept for the calling thread, where
// dls_last_error finds them.
#include <string>

#include "sound/midi/dls_error.h"
#include "sound/midi/dls_reader.h"

namespace {
thread_local std::string last_error;
}

void dls_set_error(const char *text)
{
    last_error = text ? text : "";
}

const char *dls_last_error()
{
    return last_error.c_str();
}
