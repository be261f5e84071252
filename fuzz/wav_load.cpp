// libFuzzer target for the WAV loader: any input must load or be refused with
// an error, never read or write out of bounds.  A loaded file is also
// converted to another format, which walks its spec through a plan.
#include <cstdint>
#include <vector>

#include "qel_audio.h"
#include "qel_rwops.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    QEL_AudioSpec spec;
    uint8_t *buf = nullptr;
    uint32_t len = 0;
    if (!QEL_LoadWAV_RW(QEL_RWFromConstMem(data, static_cast<int>(size)), 1, &spec, &buf, &len))
        return 0;
    QEL_AudioCVT cvt{};
    if (len <= (1u << 22) && QEL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, QEL_AUDIO_U8, 1, 11025) == 1) {
        std::vector<uint8_t> work(static_cast<size_t>(len) * cvt.len_mult + 1);
        std::copy(buf, buf + len, work.begin());
        cvt.buf = work.data();
        cvt.len = static_cast<int>(len);
        QEL_ConvertAudio(&cvt);
    }
    QEL_FreeWAV(buf);
    return 0;
}
