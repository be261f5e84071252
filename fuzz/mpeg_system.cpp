// libFuzzer target for the MPEG demultiplexer and the video probe: the input
// is the byte stream; every queue the demultiplexer finds is read to its end
// (the video queue through the probe first), with a seek and a length query
// between.  Seeds: tests/data/mpeg/*.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qel_rwops.h"
#include "sound/mpeg/mpeg_system.h"
#include "sound/mpeg/video/mpeg_video.h"

namespace {

void DrainQueue(MPEGqueue *queue)
{
    uint8_t block[777];
    if (!queue->NextPacket())
        return;
    for (int i = 0; i < 100000; ++i) {
        const int n = queue->CopyData(block, sizeof block, (i & 1) != 0);
        if (n < 0 || n > int(sizeof block))
            __builtin_trap();
        if (n == 0 && queue->AtEnd())
            break;
        if (queue->ReadByte() < 0)
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 22))
        return 0;
    QEL_RWops *stream = QEL_RWFromConstMem(data, int(size));
    {
        MPEGsystem system(stream);
        if (!system.Error().WasError()) {
            if (MPEGqueue *video = system.FindQueue(0xE0)) {
                video->NextPacket();
                MPEGvideo part(video);
                MPEGvideoDetails details;
                part.DescribeVideo(&details);
            }
            std::vector<MPEGqueue *> queues;
            for (MPEGqueue **q = system.Queues(); *q; ++q)
                queues.push_back(*q);
            for (MPEGqueue *q : queues)
                DrainQueue(q);
            system.Duration();
            system.TimeAtByte(int(size / 2));
            if (system.SeekToByte(int(size / 3)) && !queues.empty())
                DrainQueue(system.Queues()[0]);
            system.BytePosition();
        }
    }
    stream->close(stream);
    return 0;
}
