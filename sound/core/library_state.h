/*
 * library_state.h - the process-wide pieces that the library's start-up and
 * shut-down set up and that the other parts of the core use: the running flag,
 * the error list, the list of open samples and the probe table.
 */
#ifndef VANTU_CORE_LIBRARY_STATE_H
#define VANTU_CORE_LIBRARY_STATE_H

#include "sound/core/decoder.h"

namespace vantu {

bool LibraryRunning();

// Error list (errors.cpp): made by start-up, freed by shut-down.
bool CreateErrorList();
void DestroyErrorList();

// Sample list (sample_list.cpp).
bool CreateSampleList();
void DestroySampleList();
void LinkSample(Vantu_Sample *sample);
void UnlinkSample(Vantu_Sample *sample);
Vantu_Sample *FirstSample();

// Probe table (probe_table.cpp): eleven entries in probe order.
struct ProbeEntry {
    int available;
    const Vantu_Decoder *decoder;
};
ProbeEntry *ProbeTable();   // ended by an entry whose decoder is null
inline constexpr int kProbeEntries = 11;

} // namespace vantu

#endif
