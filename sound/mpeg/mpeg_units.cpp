// Unit recognition for the demultiplexer.  The header fields are gathered in
// locals and handed out only once the whole unit is accepted, so a refused
// header can never leave half of its values behind.
#include "sound/mpeg/mpeg_units.h"

#include "sound/mp3/tables/mpeg_audio_tables.h"

namespace mpeg_units {

// Recognises audio frames and packets from their first bytes and works out the sizes and times the
// demultiplexer steps by. No state is kept and no pointer moved: the caller advances by the
// returned sizes. ParsePacket checks its reads against the count it is given and calls TimeStamp
// for a packet that carries a time; the other byte readers rely on the caller to have enough bytes
// buffered.
bool ParseAudioFrame(const uint8_t *b, AudioFrame *out)
{
    if (b[0] != 0xFF || (b[1] & 0xF0) != 0xF0)
        return false;
    const int bitrate_index = b[2] >> 4;
    const int rate_index = (b[2] >> 2) & 3;
    const int layer_bits = (b[1] >> 1) & 3;
    // Layer bits of 0 would become layer 4 and index past the third layer of the bitrate table.
    if (bitrate_index == 0 || bitrate_index == 15 || rate_index == 3 || layer_bits == 0)
        return false;
    AudioFrame f;
    f.layer = 4 - layer_bits;
    f.lsf = 1 - ((b[1] >> 3) & 1);
    f.padding = (b[2] >> 1) & 1;
    f.rate_index = rate_index;
    f.rate = mpeg_audio::sampling_hz[f.lsf][rate_index];
    f.bitrate = mpeg_audio::bitrate_kbps[f.lsf][f.layer - 1][bitrate_index];
    switch (f.layer) {
    case 1:
        f.size = (12000 * f.bitrate / f.rate + (f.padding && rate_index == 0 ? 1 : 0)) * 4;
        break;
    case 2:
        f.size = 144000 * f.bitrate / f.rate + f.padding;
        break;
    default:
        f.size = (f.lsf ? 72000 : 144000) * f.bitrate / f.rate + f.padding;
        break;
    }
    // Taken from the truncated size, so that seconds / size is exactly the time of one byte at
    // this bitrate, which Duration and TimeAtByte scale by.
    f.seconds = double(f.size) * 8.0 / (double(f.bitrate) * 1000.0);
    *out = f;
    return true;
}

Unit ParsePacket(const uint8_t *b, int64_t left, double pack_time, Packet *out)
{
    if (left <= 4)
        return Unit::Refused;
    const bool packet_code = Match(b, kSystemHeaderCode) || Match(b, kAudioPacketCode, 0xFFFFFFC0) ||
                             Match(b, kVideoPacketCode, 0xFFFFFFE0) || Match(b, kPaddingCode) ||
                             Match(b, kUserDataCode);
    if (!packet_code)
        return Unit::Refused;
    if (left < 6)
        return Unit::CutShort;
    // size + remaining stays at 6 plus the length field: for a length of 2000, three stuffing
    // bytes and one time stamp leave size 14 and remaining 1992.
    int64_t size = 6;
    int64_t remaining = int64_t(b[4]) << 8 | b[5];
    double timestamp = pack_time;
    // Each field must lie inside the bytes given and inside the packet's own
    // length: a length shorter than its header would leave a negative payload.
    auto take = [&](int64_t n) {
        size += n;
        remaining -= n;
        return remaining >= 0;
    };
    while (size < left && b[size] == 0xFF) {
        if (!take(1))
            return Unit::Refused;
    }
    if (size >= left)
        return Unit::CutShort;
    if (b[size] & 0x40) {
        if (!take(2))
            return Unit::Refused;
        if (size >= left)
            return Unit::CutShort;
    }
    const uint8_t flags = b[size];
    if (flags & 0x20) {
        if (size + 5 > left)
            return Unit::CutShort;
        timestamp = TimeStamp(b + size);
        if (!take(5))
            return Unit::Refused;
        // A second stamp follows when both bits are set; it is stepped over unread.
        if ((flags & 0x30) == 0x30 && !take(5))
            return Unit::Refused;
        if (size > left)
            return Unit::CutShort;
    } else if (flags == 0x0F || flags == 0x80) {
        if (!take(1))
            return Unit::Refused;
    } else {
        return Unit::Refused;
    }
    out->header_size = int(size);
    // May exceed the bytes left; FillBuffer compares it with the buffer.
    out->payload_size = int(remaining);
    out->stream_id = b[3];
    out->timestamp = timestamp;
    return Unit::Accepted;
}

double TimeStamp(const uint8_t *b)
{
    constexpr double kTick = 1.0 / 90000.0;
    // The shifts drop the marker bits: 21 00 05 BF 21 gives 65536 + 24448 + 16 = 90000, one
    // second.
    const uint64_t value = uint64_t((b[0] >> 3) & 1) << 32 | uint64_t((b[0] >> 1) & 3) << 30 |
                           uint64_t(b[1]) << 22 | uint64_t(b[2] >> 1) << 15 | uint64_t(b[3]) << 7 |
                           uint64_t(b[4] >> 1);
    return double(value) * kTick;
}

double PictureRate(int code)
{
    switch (code) {
    case 1: return 23.97;
    case 2: return 24.0;
    case 3: return 25.0;
    case 4: return 29.97;
    case 5: return 30.0;
    case 6: return 50.0;
    case 7: return 59.94;
    case 8: return 60.0;
    case 9: return 15.0;
    // Unknown codes still need a nonzero rate, because BareUnit divides by it.
    default: return 30.0;
    }
}

} // namespace mpeg_units
