// The library's converter: Vantu_BuildAudioCVT plans a chain of in-place
// filters (byte order, sign, size, channels, rate) and Vantu_ConvertAudio runs
// it.  Depends on the filters and on qel12's error text for refused plans;
// channels change only by doubling and halving, rates by doubling, halving and
// one free-ratio step.
#include <climits>

#include "qel_error.h"
#include "sound/core/audio_formats.h"
#include "sound/core/cvt_filters.h"
#include "sound/core/decoder.h"

namespace {

// The builder resets the record, then appends filters in a fixed order: byte order, sign, size,
// channels, rate. Along the way it multiplies len_mult, the room the buffer needs, and len_ratio,
// the expected final length. Next the caller sets buf and len, with len * len_mult bytes
// available, and the runner calls the filters one after another up to the null entry. A running
// format word passes from filter to filter, so each one depends on those before it having updated
// it.
constexpr int kMaxFilters = VANTU_CVT_SLOTS - 1;   // the last slot ends the chain

// Collects the plan; a plan that outgrows the slots is refused, never written
// past the record.
class Chain {
public:
    explicit Chain(Vantu_AudioCVT *cvt) : cvt_(cvt) {}

    // mult counts growth only and stays 1 for steps that shrink, so len_mult bounds the
    // intermediate lengths as well as the last. Going from 8-bit mono to 16-bit stereo at twice
    // the rate gives 2 * 2 * 2 = 8. The null entry is not written here; the builder adds it at
    // count().
    void Add(Vantu_AudioFilter filter, int mult = 1, double ratio = 1.0)
    {
        if (count_ >= kMaxFilters) {
            overflow_ = true;
            return;
        }
        cvt_->filters[count_++] = filter;
        cvt_->len_mult *= mult;
        cvt_->len_ratio *= ratio;
    }
    int count() const { return count_; }
    bool overflow() const { return overflow_; }

private:
    Vantu_AudioCVT *cvt_;
    int count_ = 0;
    bool overflow_ = false;
};

// Zero has to be refused because doubling would never bring it nearer to the other rate.
bool RateSupported(uint32_t rate) { return rate > 0 && rate <= static_cast<uint32_t>(INT_MAX); }

void AddSizeStep(Chain &chain, uint16_t src_format, uint16_t dst_format)
{
    if ((src_format & 0xFF) == (dst_format & 0xFF))
        return;
    // The sign bit is masked out because the sign step has already been planned by now. Size pairs
    // outside the three cases add no filter.
    switch (dst_format & (vantu::kFormatBigEndian | 0xFF)) {
    case 0x1010: chain.Add(Vantu_Cvt8To16MSB, 2, 2.0); break;
    case 0x0010: chain.Add(Vantu_Cvt8To16LSB, 2, 2.0); break;
    case 0x0008: chain.Add(Vantu_Cvt16To8, 1, 0.5); break;
    default: break;
    }
}

// Doubling or halving the channels; returns the count reached.
unsigned AddChannelSteps(Chain &chain, unsigned src, unsigned dst)
{
    unsigned count = src;
    if (src == dst)
        return count;
    // From 1 to 6 this reaches 2, then 4, and stops because 8 is too many; from 6 to 2 the halving
    // stops at the odd 3. The caller compares the returned count with the wanted one. At most one
    // of the two loops does any work.
    while (count * 2 <= dst) {
        chain.Add(Vantu_CvtMonoToStereo, 2, 2.0);
        count *= 2;
    }
    while (count % 2 == 0 && count / 2 >= dst) {
        chain.Add(Vantu_CvtStereoToMono, 1, 0.5);
        count /= 2;
    }
    return count;
}

void AddRateSteps(Vantu_AudioCVT *cvt, Chain &chain, uint32_t src_rate, uint32_t dst_rate, unsigned channels)
{
    cvt->rate_incr = 0.0;
    // Rates are compared in whole hundreds, so 44100 and 44150 count as equal and need no step.
    if (src_rate / 100 == dst_rate / 100)
        return;
    const bool lower = src_rate > dst_rate;
    uint64_t lo = lower ? dst_rate : src_rate;
    const uint64_t hi = lower ? src_rate : dst_rate;
    const auto step = vantu::RateFilterFor(lower ? vantu::RateFilter::halve_rate : vantu::RateFilter::double_rate,
                                           channels);
    const int step_mult = lower ? 1 : 2;
    const double step_ratio = lower ? 0.5 : 2.0;
    for (;;) {
        // From 11025 to 44100 two doublings suffice. From 22050 to 48000 one doubling gives 44100,
        // another would overshoot, and the free step covers the rest.
        const uint64_t twice = 2 * lo;
        if (twice / 100 <= hi / 100) {
            chain.Add(step, step_mult, step_ratio);
            lo = twice;
            if (chain.overflow())
                return;
            continue;
        }
        if (lo / 100 == hi / 100)
            return;
        const auto free_step = vantu::RateFilterFor(vantu::RateFilter::arbitrary, channels);
        // rate_incr is the number of input frames per output frame: above 1 when lowering, below 1
        // when raising. Another doubling would have overshot, so raising grows the data by less
        // than 2 and a multiplier of 2 is enough. For 22050 to 48000 it is 0.91875, and len_ratio
        // becomes 2 / 0.91875, about 2.177.
        if (lower) {
            cvt->rate_incr = static_cast<double>(hi) / static_cast<double>(lo);
            chain.Add(free_step);
        } else {
            cvt->rate_incr = static_cast<double>(lo) / static_cast<double>(hi);
            chain.Add(free_step, 2);
        }
        cvt->len_ratio /= cvt->rate_incr;
        return;
    }
}

// A refused plan leaves an empty chain behind.
void Forget(Vantu_AudioCVT *cvt)
{
    cvt->filters[0] = nullptr;
    cvt->len_mult = 1;
    cvt->len_ratio = 1.0;
    cvt->rate_incr = 0.0;
}

} // namespace

extern "C" VANTU_EXPORT int Vantu_BuildAudioCVT(Vantu_AudioCVT *cvt, uint16_t src_format, uint8_t src_channels,
                                                uint32_t src_rate, uint16_t dst_format, uint8_t dst_channels,
                                                uint32_t dst_rate, uint32_t /*buffer_size*/)
{
    if (!cvt) {
        QEL_SetError("Vantu_BuildAudioCVT: no converter given");
        return -1;
    }
    // The record is reset before any check, so a refused request still leaves an empty chain that
    // converts nothing.
    cvt->filter_index = 0;
    cvt->filters[0] = nullptr;
    cvt->needed = 0;
    cvt->len_mult = 1;
    cvt->len_ratio = 1.0;
    cvt->rate_incr = 0.0;

    if (!RateSupported(src_rate) || !RateSupported(dst_rate)) {
        QEL_SetError("Audio conversion: unsupported sample rate");
        return -1;
    }
    if (src_channels == 0 || dst_channels == 0) {
        QEL_SetError("Audio conversion: unsupported channel count");
        return -1;
    }

    Chain chain(cvt);
    // Swapping comes before the size step: the filter updates the running byte order, by which
    // Vantu_Cvt16To8 finds the high byte. An 8-bit source has no byte order; its widening filter
    // writes the target order directly.
    if (((src_format ^ dst_format) & vantu::kFormatBigEndian) && (src_format & 0xFF) != 8)
        chain.Add(Vantu_CvtSwapBytes);
    if ((src_format ^ dst_format) & vantu::kFormatSigned)
        chain.Add(Vantu_CvtToggleSign);
    AddSizeStep(chain, src_format, dst_format);

    const unsigned channels = AddChannelSteps(chain, src_channels, dst_channels);
    if (channels != dst_channels) {
        // 1 to 6 channels would end with 4 and be labelled 6: refuse instead.
        Forget(cvt);
        QEL_SetError("Audio conversion: cannot convert %d channels to %d", src_channels, dst_channels);
        return -1;
    }
    AddRateSteps(cvt, chain, src_rate, dst_rate, channels);

    if (chain.overflow()) {
        Forget(cvt);
        QEL_SetError("Audio conversion: too many conversion steps");
        return -1;
    }
    if (chain.count() == 0)
        return 0;
    // The count is at most one less than the number of slots, so the end mark always fits.
    cvt->filters[chain.count()] = nullptr;
    cvt->len = 0;
    cvt->buf = nullptr;
    cvt->src_format = src_format;
    cvt->dst_format = dst_format;
    cvt->needed = 1;
    return 1;
}

extern "C" VANTU_EXPORT int Vantu_ConvertAudio(Vantu_AudioCVT *cvt)
{
    if (!cvt || !cvt->buf) {
        Vantu_SetThreadError("No buffer allocated for conversion");
        return -1;
    }
    // len_cvt is set even for an empty chain, so the caller can read the result length there in
    // either case.
    cvt->len_cvt = cvt->len;
    if (!cvt->filters[0])
        return 0;
    // The running format is a local copy; src_format stays as planned, and the same record can
    // convert another buffer.
    uint16_t format = cvt->src_format;
    for (cvt->filter_index = 0; cvt->filter_index < VANTU_CVT_SLOTS && cvt->filters[cvt->filter_index];
         ++cvt->filter_index)
        cvt->filters[cvt->filter_index](cvt, &format);
    return 0;
}
