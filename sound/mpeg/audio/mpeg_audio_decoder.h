/*
 * mpeg_audio_decoder.h - the decoding half of the MPEG player's audio part:
 * the frame header parser, the frame buffer with its bit readers, the layer III
 * main-data window (bit reservoir), layers I, II and III, and the polyphase
 * synthesis that appends 16-bit PCM to an output slot.
 *
 * It knows nothing of threads, rings or packet queues: LoadHeader reads its
 * bytes from any source with ReadByte (-1 at the end), CopyData and Position,
 * which is the packet queue in the player and a plain buffer in tests.  The
 * audio part (mpeg_audio.h) derives from it and adds the decode thread and the
 * output.  Tables come from mpeg_audio_derived.h, built once per process.
 */
#ifndef SOUND_MPEG_AUDIO_MPEG_AUDIO_DECODER_H
#define SOUND_MPEG_AUDIO_MPEG_AUDIO_DECODER_H

#include <atomic>
#include <cstdint>
#include <cstring>

// The largest frame any accepted header describes is 1729 bytes; the buffer is
// four times that, and everything past what a frame filled is zero or an older
// frame's bytes.  Crafted layer II allocations can ask for about 4800 bytes of
// samples, so the readers stay inside these 8192 bytes without a check.
inline constexpr int MPEG_FRAME_BUFFER_USED = 4096;
inline constexpr int MPEG_FRAME_BUFFER_BYTES = 8192;

// Main-data window: a 4096-byte ring, its 4096-byte mirror, and a zero tail so
// that a granule whose Huffman data run past its end reads zeros.
inline constexpr int MPEG_WINDOW_RING = 4096;
inline constexpr int MPEG_WINDOW_BYTES = 8192;
inline constexpr int MPEG_WINDOW_ALLOC = MPEG_WINDOW_BYTES + 4096;

// Output slot capacity: the longest frame, 1152 samples for each of two
// channels, whatever the stream's layer or version claims later.
inline constexpr int MPEG_SLOT_SAMPLES = 1152 * 2;

// n (1..25) bits at bit position p of buf, most significant first; zeros past
// the end of the buffer.
inline int MPEGpeekBits(const uint8_t *buf, int size, uint32_t p, int n)
{
    const uint32_t at = p >> 3;
    if (at + 8 <= static_cast<uint32_t>(size)) {
        uint64_t word;
        std::memcpy(&word, buf + at, sizeof word);
        word = __builtin_bswap64(word);
        return static_cast<int>((word << (p & 7)) >> (64 - n));
    }
    uint32_t word = 0;
    for (uint32_t k = 0; k < 4; ++k)
        word = word << 8 | (at + k < static_cast<uint32_t>(size) ? buf[at + k] : 0u);
    return static_cast<int>((word << (p & 7)) >> (32 - n));
}

struct MPEGgranuleInfo {
    int short_block;        // window switching with block type 2
    int part2_3_length;
    int big_values;
    int global_gain;
    int scalefac_compress;
    int window_switching;
    int block_type;
    int mixed_block;
    int table_select[3];
    int subblock_gain[3];
    int region0_count;
    int region1_count;
    int preflag;
    int scalefac_scale;
    int count1table_select;
};

struct MPEGscaleFactors {
    int l[23];
    int s[3][13];
};

// What a frame header carries, parsed into a local record first and kept only
// when the whole header is accepted.
struct MPEGframeHeader {
    int layer = 0;            // 1 to 3
    int protection = 1;       // 1 when the frame has no check word
    int bitrate_index = 0;
    int padding = 0;
    int mode_extension = 0;
    int lsf = 0;              // 0 MPEG-1, 1 the lower sampling rates
    int mode = 0;             // 0 stereo, 1 joint, 2 dual, 3 single channel
    int rate_index = 0;
};

// Parses the three header bytes after the 0xFF: false for the reserved layer,
// rate and bit-rate codes and for free format, which has no length to read.
bool MPEGparseHeader(int b1, int b2, int b3, MPEGframeHeader *out);
// Frame length in bytes including the 4-byte header; 0 for free format.
int MPEGframeBytes(const MPEGframeHeader &h);
int MPEGsamplingRate(const MPEGframeHeader &h);
int MPEGbitRate(const MPEGframeHeader &h);

class MPEGaudioDecoder {
public:
    MPEGaudioDecoder();

    // Output set-up and the per-process tables; slot 4 of the part follows.
    void InitializeDecoder();

    // Reads the next frame (sync, header, body, check word), dropping the
    // first frame of every sampling rate; false at the end or on a refused
    // header.  Source: int ReadByte(), int CopyData(uint8_t *, int),
    // uint32_t Position().
    template <class Source>
    bool LoadHeader(Source &src);

    // Decodes the frame in the frame buffer into the output slot.
    void DecodeFrame();
    void DecodeLayer1();
    void DecodeLayer2();
    void DecodeLayer3();
    void ResetLayer3();

    // Points the synthesis at a slot of `capacity` samples.
    void SetOutput(int16_t *slot, int capacity) {
        out_ = slot;
        out_count_ = 0;
        out_capacity_ = capacity;
    }
    int OutputCount() const { return out_count_; }

    // Frame-buffer readers.
    int ReadBits(int n) { return TakeBits(frame_, MPEG_FRAME_BUFFER_BYTES, frame_bit_, n); }
    int ReadBit();
    int ReadByte();
    int Read8Bits();
    int ReadBitsShort(int n);
    bool NotByteAligned() const { return (frame_bit_ & 7) != 0; }
    void AlignToByte() { frame_bit_ = (frame_bit_ + 7) & ~7; }
    // Main-data window reader.
    int ReadMainDataBits(int n) { return TakeBits(window_, MPEG_WINDOW_ALLOC, window_bit_, n); }

    // Synthesis of one time slot (32 subband samples per channel).
    void Synthesize(const float *left, const float *right);
    void SynthesizeHalf(const float *left, const float *right);

    // Header and derived values, for the audio part and its tests.
    int SamplesPerFrame() const;   // per channel
    int SamplingRate() const { return MPEGsamplingRate(hdr_); }
    const MPEGframeHeader &Header() const { return hdr_; }
    bool HaveHeader() const { return hdr_.layer != 0; }

    // Output configuration (the audio part sets these from the audio spec).
    bool stereo_wanted_ = true;
    bool force_mono_ = false;
    bool force_stereo_ = false;
    bool swap_bytes_ = false;
    bool half_rate_ = false;
    float output_scale_ = 32768.0f;

    int last_rate_ = 0;
    std::atomic<int> decoded_frames_{0};

    // Header fields of the last accepted frame and what follows from them.
    MPEGframeHeader hdr_;
    int table_index_ = 0;
    int bitrate_per_channel_ = 0;
    int stereo_bound_ = 0;
    int subband_limit_ = 0;
    int input_stereo_ = 0;
    int output_stereo_ = 0;
    int frame_size_ = 0;
    int main_data_bytes_ = 0;

    // Frame buffer (Part of the bit reading): body of the current frame.
    uint32_t frame_start_ = 0;
    int frame_bit_ = 0;
    alignas(16) uint8_t frame_[MPEG_FRAME_BUFFER_BYTES];

    // Layer III state that persists between frames.
    int main_data_begin_ = 0;
    int private_bits_ = 0;
    int scfsi_[2][4] = {};
    MPEGgranuleInfo gr_[2][2] = {};   // [channel][granule]
    MPEGscaleFactors sf_[2] = {};
    int stored_bytes_ = 0;
    int part2_start_ = 0;
    int window_write_ = 0;
    int window_bit_ = 0;
    alignas(16) uint8_t window_[MPEG_WINDOW_ALLOC];
    alignas(16) float overlap_[2][2][32 * 18];
    int overlap_select_ = 0;

    // Synthesis state: per channel two buffers of 32 rows x 16 columns, held
    // transposed (column k is the 32 values at 32 k).
    alignas(64) float calc_[2][2][512];
    int calc_current_ = 0;
    int calc_offset_ = 15;

private:
    // n bits at position `bit` of buf, moving the position past them; 0 for
    // n <= 0.
    static int TakeBits(const uint8_t *buf, int size, int &bit, int n)
    {
        if (n <= 0)
            return 0;
        const int v = MPEGpeekBits(buf, size, static_cast<uint32_t>(bit), n);
        bit += n;
        return v;
    }
    void AcceptHeader(const MPEGframeHeader &h);
    bool FillFrameFrom(int n, int copied, uint32_t position);
    bool MainDataStep(bool lsf);
    bool ParseSideInfo();
    bool ParseSideInfoLsf();
    void ParseScaleFactors(int ch, int gr);
    void ParseScaleFactorsLsf(int ch);
    // Returns how many lines the granule codes; the rest are zeros.
    int DecodeSpectrum(int ch, int gr, int *lines);
    // Only the first `coded` lines can be other than 0.
    void Requantize(int ch, int gr, const int *lines, int coded, float *xr);
    void ApplyStereo(int gr, float (*xr)[576]);
    void Layer3Granules(int granules);
    void HybridFilter(int ch, const MPEGgranuleInfo &g, float *in, float *out);
    void Append(const float *left, const float *right, bool half);
    int WindowBit();

    int16_t *out_ = nullptr;
    int out_count_ = 0;
    int out_capacity_ = 0;
};

template <class Source>
bool MPEGaudioDecoder::LoadHeader(Source &src)
{
    for (;;) {
        // Sync: 0xFF followed by a byte with its top four bits set; a second
        // 0xFF is itself tried as the first byte.
        int b0 = src.ReadByte();
        if (b0 < 0)
            return false;
        int b1;
        for (;;) {
            while (b0 != 0xFF) {
                b0 = src.ReadByte();
                if (b0 < 0)
                    return false;
            }
            b1 = src.ReadByte();
            if (b1 < 0)
                return false;
            if ((b1 & 0xF0) == 0xF0)
                break;
            b0 = b1;
        }
        const int b2 = src.ReadByte();
        if (b2 < 0)
            return false;
        const int b3 = src.ReadByte();
        if (b3 < 0)
            return false;
        MPEGframeHeader h;
        if (!MPEGparseHeader(b1, b2, b3, &h))
            return false;
        AcceptHeader(h);
        // The body, read straight into the frame buffer.
        const int body = frame_size_ - 4;
        const uint32_t position = src.Position();
        const int copied = body > 0 ? src.CopyData(frame_, body) : 0;
        if (!FillFrameFrom(body, copied, position))
            return false;
        if (hdr_.protection == 0) {
            ReadByte();
            ReadByte();
        }
        const int rate = SamplingRate();
        if (rate == last_rate_)
            return true;
        // A new sampling rate: its first frame is dropped, and the output keeps
        // the format it was set up with.
        last_rate_ = rate;
        if (out_count_ > 0)
            decoded_frames_.fetch_add(1, std::memory_order_relaxed);
    }
}

#endif
