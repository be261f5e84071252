// Starting and stopping the library: the running flag, the decoders' init and
// quit, the list of available decoders and the version.  Depends on qel12's
// start-up (the audio subsystem) and mutexes; Vantu_Init and Vantu_Quit are not
// guarded against each other: the application calls them from one thread.
#include <atomic>
#include <cstdlib>

#include "qel_main.h"
#include "sound/core/library_state.h"

namespace {

std::atomic<bool> running{false};
const Vantu_DecoderInfo **available_list = nullptr;

} // namespace

namespace vantu {

bool LibraryRunning() { return running.load(std::memory_order_acquire); }

} // namespace vantu

extern "C" VANTU_EXPORT int Vantu_Init(void)
{
    if (running) {
        Vantu_SetThreadError("Already initialized");
        return 0;
    }
    auto **list = static_cast<const Vantu_DecoderInfo **>(
        std::calloc(vantu::kProbeEntries + 1, sizeof(const Vantu_DecoderInfo *)));
    if (!list) {
        Vantu_SetThreadError("Out of memory");
        return 0;
    }
    // The decoders do not need audio output, but an application that decodes
    // usually plays; a failure here shows when it opens the device.
    QEL_InitSubSystem(QEL_INIT_AUDIO);
    if (!vantu::CreateErrorList() || !vantu::CreateSampleList()) {
        vantu::DestroySampleList();
        vantu::DestroyErrorList();
        std::free(list);
        return 0;
    }
    int count = 0;
    for (auto *entry = vantu::ProbeTable(); entry->decoder; ++entry) {
        entry->available = entry->decoder->init();
        if (entry->available)
            list[count++] = &entry->decoder->info;
    }
    list[count] = nullptr;
    available_list = list;
    running = true;
    return 1;
}

extern "C" VANTU_EXPORT int Vantu_Quit(void)
{
    if (!running) {
        Vantu_SetThreadError("Not initialized");
        return 0;
    }
    while (Vantu_Sample *sample = vantu::FirstSample())
        Vantu_FreeSample(sample);
    running = false;
    vantu::DestroySampleList();
    for (auto *entry = vantu::ProbeTable(); entry->decoder; ++entry) {
        if (entry->available) {
            entry->decoder->quit();
            entry->available = 0;
        }
    }
    std::free(available_list);
    available_list = nullptr;
    vantu::DestroyErrorList();
    return 1;
}

extern "C" VANTU_EXPORT void Vantu_GetLinkedVersion(Vantu_Version *version)
{
    if (!version)
        return;
    version->major = 1;
    version->minor = 0;
    version->patch = 3;
}

extern "C" VANTU_EXPORT const Vantu_DecoderInfo **Vantu_AvailableDecoders(void) { return available_list; }
