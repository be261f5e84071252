/*
 * mpeg_units.h - recognising the units the demultiplexer cuts a stream into:
 * MPEG audio frame headers (with their size and duration), pack headers,
 * packets of the system layer with their header fields, start codes and the
 * 33-bit time stamps.  Every reader is told how many bytes it may look at, and
 * fills its result only when it accepts the unit.
 */
#ifndef VANTU_MPEG_UNITS_H
#define VANTU_MPEG_UNITS_H

#include <cstdint>

namespace mpeg_units {

// Start codes compared as 32-bit big-endian words under a mask.
inline constexpr uint32_t kPackCode = 0x000001BA;
inline constexpr uint32_t kEndCode = 0x000001B9;
inline constexpr uint32_t kSequenceEndCode = 0x000001B7;
inline constexpr uint32_t kSystemHeaderCode = 0x000001BB;
inline constexpr uint32_t kPaddingCode = 0x000001BE;
inline constexpr uint32_t kUserDataCode = 0x000001B2;
inline constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
inline constexpr uint32_t kGroupCode = 0x000001B8;
inline constexpr uint32_t kPictureCode = 0x00000100;
inline constexpr uint32_t kVideoPacketCode = 0x000001E0;   // under 0xFFFFFFE0
inline constexpr uint32_t kAudioPacketCode = 0x000001C0;   // under 0xFFFFFFC0
inline constexpr uint32_t kFullMask = 0xFFFFFFFF;

inline uint32_t Word(const uint8_t *b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; }
inline bool Match(const uint8_t *b, uint32_t code, uint32_t mask = kFullMask) { return ((Word(b) ^ code) & mask) == 0; }

// An MPEG audio frame header (MPEG-1 or the lower sampling frequencies).
struct AudioFrame {
    int layer;          // 1 to 3
    int lsf;            // 1 for the lower sampling frequencies
    int padding;
    int rate_index;
    int rate;           // Hz
    int bitrate;        // kbit/s
    int size;           // bytes, header included
    double seconds;     // frame time
};

// The four bytes at b as a frame header; false (out untouched) when they are
// not one.  A free-format header has no size and is refused.
bool ParseAudioFrame(const uint8_t *b, AudioFrame *out);

enum class Unit { Accepted, Refused, CutShort };

// A packet of the system layer at b, with left bytes readable.  CutShort: the
// start code is one of a packet but its header runs past the bytes given.
struct Packet {
    int header_size;
    int payload_size;
    uint8_t stream_id;
    double timestamp;   // the pack time when the packet carries none
};
Unit ParsePacket(const uint8_t *b, int64_t left, double pack_time, Packet *out);

// Seconds of a 33-bit 90 kHz time stamp in five bytes.
double TimeStamp(const uint8_t *b);

// Frames per second for a video picture-rate code.
double PictureRate(int code);

} // namespace mpeg_units

#endif
