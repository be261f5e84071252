// The converter's filters: byte order, sign, sample size, channel doubling and
// halving, and the three rate steps.  All run in place; filters that lengthen
// the data walk from the end backwards so that nothing is overwritten before
// it is read.  Depends on nothing but the record; allocates nothing.
#include "sound/core/cvt_filters.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "sound/core/audio_formats.h"

namespace {

using vantu::FormatBits;
using vantu::SampleBytes;

// The filters rewrite the buffer where it lies and hand on their result through the record:
// len_cvt holds the valid bytes, and the format word is updated when sign, size or byte order
// changes. The next filter relies on both. Those that lengthen the data assume that the buffer has
// the room planned in len_mult. The rate steps also need the channel count, which the record
// lacks, so tables of template instances turn a count into a plain filter pointer.
uint8_t *Data(Vantu_AudioCVT *cvt) { return cvt->buf; }
// A negative length counts as empty, so the loops of the filters don't run at all.
int Length(const Vantu_AudioCVT *cvt) { return cvt->len_cvt > 0 ? cvt->len_cvt : 0; }

// One 16-bit sample in a given byte order.
template <bool BigEndian>
struct Word16 {
    // Building the value from single bytes makes the result independent of the processor's own
    // byte order and of the buffer's alignment.
    static uint16_t Load(const uint8_t *p)
    {
        return BigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
    }
    static void Store(uint8_t *p, uint16_t v)
    {
        p[BigEndian ? 0 : 1] = static_cast<uint8_t>(v >> 8);
        p[BigEndian ? 1 : 0] = static_cast<uint8_t>(v);
    }
};

// Clipping happens before narrowing: 100 + 100 as signed bytes gives 127, where a plain cast would
// wrap to -56.
template <typename T>
T Clip(int v)
{
    constexpr int lo = std::numeric_limits<T>::min();
    constexpr int hi = std::numeric_limits<T>::max();
    return static_cast<T>(v < lo ? lo : v > hi ? hi : v);
}

// Stereo to mono for one sample layout: signed data is summed and clipped,
// unsigned data averaged.
template <unsigned Bytes, bool Signed, bool BigEndian>
void MixPairs(uint8_t *d, int pairs)
{
    // Going forward is right here: output i never lies beyond input pair i, and both samples of a
    // pair are read before the result is stored.
    for (int i = 0; i < pairs; ++i) {
        const uint8_t *in = d + 2 * Bytes * i;
        uint8_t *out = d + Bytes * i;
        if constexpr (Bytes == 1) {
            if constexpr (Signed) {
                const int sum = static_cast<int8_t>(in[0]) + static_cast<int8_t>(in[1]);
                *out = static_cast<uint8_t>(Clip<int8_t>(sum));
            } else {
                *out = static_cast<uint8_t>((in[0] + in[1]) >> 1);
            }
        } else {
            using W = Word16<BigEndian>;
            // 30000 + 10000 is stored as 32767. The sum is formed as an int, so it can't overflow
            // before it is clipped.
            if constexpr (Signed) {
                const int sum = static_cast<int16_t>(W::Load(in)) + static_cast<int16_t>(W::Load(in + 2));
                W::Store(out, static_cast<uint16_t>(Clip<int16_t>(sum)));
            } else {
                W::Store(out, static_cast<uint16_t>((W::Load(in) + W::Load(in + 2)) >> 1));
            }
        }
    }
}

void RateDouble(Vantu_AudioCVT *cvt, uint16_t format, unsigned channels)
{
    const int frame = static_cast<int>(channels * SampleBytes(format));
    // Only whole frames count: 10 bytes of 16-bit stereo are 2 frames and become 16 bytes; the odd
    // 2 bytes are dropped.
    const int frames = Length(cvt) / frame;
    uint8_t *d = Data(cvt);
    for (int i = frames - 1; i >= 0; --i) {
        // Frame i lands in places 2i and 2i + 1. For frame 0 the source and the destination are
        // the same, which memmove allows and memcpy does not.
        std::memmove(d + 2 * i * frame, d + i * frame, frame);
        std::memcpy(d + (2 * i + 1) * frame, d + 2 * i * frame, frame);
    }
    cvt->len_cvt = 2 * frames * frame;
}

void RateHalve(Vantu_AudioCVT *cvt, uint16_t format, unsigned channels)
{
    const int frame = static_cast<int>(channels * SampleBytes(format));
    // Frames 0, 2, 4 and so on are kept without averaging, and an odd last frame is dropped: 5
    // frames become 2. Frame 0 is already in place, so the loop starts at 1, where source and
    // destination no longer overlap.
    const int kept = Length(cvt) / frame / 2;
    uint8_t *d = Data(cvt);
    for (int i = 1; i < kept; ++i)
        std::memcpy(d + i * frame, d + 2 * i * frame, frame);
    cvt->len_cvt = kept * frame;
}

// Picks input frames by a running position.  Fewer frames: forward from the
// start (an output frame never lies after its source).  More frames: backward
// from the end (an output frame never lies before its source).  The source
// index is clamped to that invariant so that rounding in the position can
// never read a frame already overwritten.
void RateArbitrary(Vantu_AudioCVT *cvt, uint16_t format, unsigned channels)
{
    const unsigned bits = FormatBits(format);
    const double incr = cvt->rate_incr;
    // The data and its length stay as they are for other sample sizes or a useless step. Written
    // as a negation, the test also catches a step that is not a number.
    if ((bits != 8 && bits != 16) || !(incr > 0.0))
        return;
    const int frame = static_cast<int>(channels * SampleBytes(format));
    const int len = Length(cvt);
    const int in_frames = len / frame;
    // 1600 bytes of 4-byte frames going from 48000 to 44100 give 1470 bytes, cut down to 367 whole
    // frames.
    const int out_frames = static_cast<int>(std::trunc(len / incr)) / frame;
    uint8_t *d = Data(cvt);
    // With less than one input frame the clamps below would yield index -1, while a small step
    // could still ask for an output frame.
    if (in_frames == 0) {
        cvt->len_cvt = 0;
        return;
    }
    // With a step of 1.5 the positions 0, 1.5, 3 and 4.5 pick frames 0, 1, 3 and 4. Frames before
    // i have already been replaced, hence the lower limit i.
    if (incr > 1.0) {
        double p = 0.0;
        for (int i = 0; i < out_frames; ++i) {
            int src = static_cast<int>(std::trunc(p));
            src = src > in_frames - 1 ? in_frames - 1 : src;
            src = src < i ? i : src;
            if (src != i)
                std::memcpy(d + i * frame, d + src * frame, frame);
            p += incr;
        }
    } else {
        // The position starts just past the last frame and is lowered before use. Two frames with
        // a step of 0.5 give 1.5, 1, 0.5 and 0, so frames 1, 1, 0 and 0. Here the frames after i
        // have already been replaced, hence the upper limit i.
        double p = static_cast<double>(len) / frame;
        for (int i = out_frames - 1; i >= 0; --i) {
            p -= incr;
            int src = static_cast<int>(std::trunc(p));
            src = src < 0 ? 0 : src;
            src = src > in_frames - 1 ? in_frames - 1 : src;
            src = src > i ? i : src;
            if (src != i)
                std::memcpy(d + i * frame, d + src * frame, frame);
        }
    }
    cvt->len_cvt = out_frames * frame;
}

// The rate filters, one instance per channel count (the frame size is not in
// the record).
template <unsigned Channels>
void Vantu_CvtRateDouble(Vantu_AudioCVT *cvt, uint16_t *format)
{
    RateDouble(cvt, *format, Channels);
}

template <unsigned Channels>
void Vantu_CvtRateHalve(Vantu_AudioCVT *cvt, uint16_t *format)
{
    RateHalve(cvt, *format, Channels);
}

template <unsigned Channels>
void Vantu_CvtRateArbitrary(Vantu_AudioCVT *cvt, uint16_t *format)
{
    RateArbitrary(cvt, *format, Channels);
}

template <template <unsigned> class Instance, std::size_t... I>
constexpr std::array<Vantu_AudioFilter, sizeof...(I)> MakeRateTable(std::index_sequence<I...>)
{
    return {Instance<static_cast<unsigned>(I + 1)>::filter...};
}

// A function template can't be passed as a template argument, so this and the two structs below
// wrap the filters in class templates that MakeRateTable can take.
template <unsigned C>
struct DoubleOf {
    static constexpr Vantu_AudioFilter filter = &Vantu_CvtRateDouble<C>;
};
template <unsigned C>
struct HalveOf {
    static constexpr Vantu_AudioFilter filter = &Vantu_CvtRateHalve<C>;
};
template <unsigned C>
struct ArbitraryOf {
    static constexpr Vantu_AudioFilter filter = &Vantu_CvtRateArbitrary<C>;
};

// 255 entries cover every nonzero channel count that fits in 8 bits.
constexpr auto kDoubleFilters = MakeRateTable<DoubleOf>(std::make_index_sequence<255>());
constexpr auto kHalveFilters = MakeRateTable<HalveOf>(std::make_index_sequence<255>());
constexpr auto kArbitraryFilters = MakeRateTable<ArbitraryOf>(std::make_index_sequence<255>());

} // namespace

void Vantu_CvtSwapBytes(Vantu_AudioCVT *cvt, uint16_t *format)
{
    uint8_t *d = Data(cvt);
    // An odd last byte stays where it is and the length does not change. Every pair is taken as
    // one 16-bit sample, so the filter is not meant for 8-bit data.
    const int samples = Length(cvt) / 2;
    for (int i = 0; i < samples; ++i)
        std::swap(d[2 * i], d[2 * i + 1]);
    *format ^= vantu::kFormatBigEndian;
}

void Vantu_CvtToggleSign(Vantu_AudioCVT *cvt, uint16_t *format)
{
    uint8_t *d = Data(cvt);
    const int len = Length(cvt);
    // Flipping the top bit moves a sample by half the range: unsigned 0x80, the middle, becomes
    // signed 0. For 16 bits that bit is in the high byte, whose place depends on the running byte
    // order.
    if (FormatBits(*format) == 16) {
        const int high = (*format & vantu::kFormatBigEndian) ? 0 : 1;
        for (int i = 0; i < len / 2; ++i)
            d[2 * i + high] ^= 0x80;
    } else {
        for (int i = 0; i < len; ++i)
            d[i] ^= 0x80;
    }
    *format ^= vantu::kFormatSigned;
}

void Vantu_Cvt16To8(Vantu_AudioCVT *cvt, uint16_t *format)
{
    uint8_t *d = Data(cvt);
    const int samples = Length(cvt) / 2;
    const int high = (*format & vantu::kFormatBigEndian) ? 0 : 1;
    // 0x1234 becomes 0x12: the low byte is dropped without rounding. The sign survives because it
    // lies in the high byte, while the byte order flag is cleared from the format.
    for (int i = 0; i < samples; ++i)
        d[i] = d[2 * i + high];
    cvt->len_cvt = samples;
    *format = static_cast<uint16_t>(8 | (*format & vantu::kFormatSigned));
}

template <bool BigEndian>
static void Widen8To16(Vantu_AudioCVT *cvt, uint16_t *format)
{
    uint8_t *d = Data(cvt);
    const int samples = Length(cvt);
    // The byte is read first because for sample 0 the output covers the input. It becomes the high
    // byte with a zero below it, so 0x12 turns into 0x1200 and the sign keeps its meaning.
    for (int i = samples - 1; i >= 0; --i) {
        const uint8_t b = d[i];
        d[2 * i + (BigEndian ? 0 : 1)] = b;
        d[2 * i + (BigEndian ? 1 : 0)] = 0;
    }
    cvt->len_cvt = 2 * samples;
    *format = static_cast<uint16_t>((*format & ~0xFFu) | 16u | (BigEndian ? vantu::kFormatBigEndian : 0u));
}

void Vantu_Cvt8To16LSB(Vantu_AudioCVT *cvt, uint16_t *format) { Widen8To16<false>(cvt, format); }
void Vantu_Cvt8To16MSB(Vantu_AudioCVT *cvt, uint16_t *format) { Widen8To16<true>(cvt, format); }

void Vantu_CvtMonoToStereo(Vantu_AudioCVT *cvt, uint16_t *format)
{
    uint8_t *d = Data(cvt);
    const int bytes = static_cast<int>(SampleBytes(*format));
    const int samples = Length(cvt) / bytes;
    // Each sample is doubled whatever the channel count: L R becomes L L R R. The walk is the same
    // as in RateDouble, with a sample in place of a frame.
    for (int i = samples - 1; i >= 0; --i) {
        std::memmove(d + 2 * i * bytes, d + i * bytes, bytes);
        std::memcpy(d + (2 * i + 1) * bytes, d + 2 * i * bytes, bytes);
    }
    cvt->len_cvt = 2 * samples * bytes;
}

void Vantu_CvtStereoToMono(Vantu_AudioCVT *cvt, uint16_t *format)
{
    uint8_t *d = Data(cvt);
    const int len = Length(cvt);
    // The whole format code selects the mixing, sign and byte order included, so the filters
    // before this one must have kept it up to date.
    switch (*format) {
    case QEL_AUDIO_S8: MixPairs<1, true, false>(d, len / 2); break;
    case QEL_AUDIO_U8: MixPairs<1, false, false>(d, len / 2); break;
    case QEL_AUDIO_S16LSB: MixPairs<2, true, false>(d, len / 4); break;
    case QEL_AUDIO_S16MSB: MixPairs<2, true, true>(d, len / 4); break;
    case QEL_AUDIO_U16LSB: MixPairs<2, false, false>(d, len / 4); break;
    case QEL_AUDIO_U16MSB: MixPairs<2, false, true>(d, len / 4); break;
    default: cvt->len_cvt = len / 2; return;   // an unknown layout is only relabelled
    }
    // Only whole pairs remain: 10 bytes of 16-bit data hold 2 pairs and leave 4 bytes.
    const int bytes = static_cast<int>(SampleBytes(*format));
    cvt->len_cvt = len / (2 * bytes) * bytes;
}

namespace vantu {

Vantu_AudioFilter RateFilterFor(RateFilter kind, unsigned channels)
{
    // The check guards the index channels - 1; a count outside the tables gets a null filter,
    // which must not be put in a chain because it would end it early.
    if (channels < 1 || channels > 255)
        return nullptr;
    switch (kind) {
    case RateFilter::double_rate: return kDoubleFilters[channels - 1];
    case RateFilter::halve_rate: return kHalveFilters[channels - 1];
    case RateFilter::arbitrary: return kArbitraryFilters[channels - 1];
    }
    return nullptr;
}

} // namespace vantu
