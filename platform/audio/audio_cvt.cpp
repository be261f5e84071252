/*
 * audio_cvt.cpp - QEL_BuildAudioCVT, which plans the chain of in-place
 * filters from one sample format, channel count and rate to another, and
 * QEL_ConvertAudio, which runs it.
 *
 * Depends on audio_filters.h and the error texts.  Rates change only by powers
 * of two (a ratio that is not one plays at the destination rate unconverted);
 * 3 and 5 channels and four to six are left as they are.
 */
#include <cstdint>
#include <cstdio>

#include "platform/audio/audio_filters.h"
#include "platform/audio/audio_sample.h"
#include "qel_audio.h"
#include "qel_error.h"

using namespace qel::audio;

namespace {

// Places filters in order, refusing a plan that would leave no empty slot to
// end the chain.
class Plan {
public:
    explicit Plan(QEL_AudioCVT *cvt) : cvt_(cvt) {}

    void Add(QEL_AudioFilter filter, double ratio = 1.0, int mult = 1)
    {
        if (count_ >= kFilterSlots - 1) {
            overflow_ = true;
            return;
        }
        cvt_->filters[count_++] = filter;
        cvt_->len_ratio *= ratio;
        cvt_->len_mult *= mult;
    }

    int count() const { return count_; }
    bool overflow() const { return overflow_; }

private:
    QEL_AudioCVT *cvt_;
    int count_ = 0;
    bool overflow_ = false;
};

void PlanChannels(Plan &plan, int c, int d, int &channels_out)
{
    if (c == 1 && d > 1) {
        plan.Add(QEL_CvtDuplicateSamples, 2.0, 2);
        c = 2;
    }
    if (c == 2) {
        if (d == 6) {
            plan.Add(QEL_CvtStereoToSix, 3.0, 3);
            c = 6;
        } else if (d == 4) {
            plan.Add(QEL_CvtStereoToFour, 2.0, 2);
            c = 4;
        }
    }
    while (c > 0 && 2 * c <= d) {
        plan.Add(QEL_CvtDuplicateSamples, 2.0, 2);
        c *= 2;
    }
    if (c == 6 && d <= 2) {
        plan.Add(QEL_CvtSixToStereo, 1.0 / 3.0);
        c = 2;
    } else if (c == 6 && d == 4) {
        plan.Add(QEL_CvtSixToFour, 2.0 / 3.0);
        c = 4;
    }
    while (c > 0 && c % 2 == 0 && c / 2 >= d) {
        plan.Add(QEL_CvtStereoToMono, 0.5);
        c /= 2;
    }
    channels_out = c;
}

struct RateFilters {
    QEL_AudioFilter halve;
    QEL_AudioFilter dbl;
};

bool RateFiltersFor(int channels, RateFilters &out)
{
    switch (channels) {
    case 1: out = {QEL_CvtHalveRate1, QEL_CvtDoubleRate1}; return true;
    case 2: out = {QEL_CvtHalveRate2, QEL_CvtDoubleRate2}; return true;
    case 4: out = {QEL_CvtHalveRate4, QEL_CvtDoubleRate4}; return true;
    case 6: out = {QEL_CvtHalveRate6, QEL_CvtDoubleRate6}; return true;
    default: return false;
    }
}

// Rates compare in units of 100 Hz; each step doubles or halves.  The
// arithmetic is 64-bit so that large rates cannot overflow into a loop.
bool PlanRate(Plan &plan, int channels, int src_rate, int dst_rate)
{
    if (src_rate / 100 == dst_rate / 100)
        return true;
    const bool raising = src_rate < dst_rate;
    RateFilters filters{};
    if (!RateFiltersFor(channels, filters)) {
        if (raising)
            std::printf("Invalid src_channels: %d\n", channels);
        QEL_SetError("Invalid src_channels: %d", channels);
        return false;
    }
    const int64_t high = (raising ? dst_rate : src_rate) / 100;
    int64_t low = raising ? src_rate : dst_rate;
    while ((2 * low) / 100 <= high) {
        if (raising)
            plan.Add(filters.dbl, 2.0, 2);
        else
            plan.Add(filters.halve, 0.5);
        low *= 2;
    }
    return true;
}

} // namespace

extern "C" QEL_EXPORT int QEL_BuildAudioCVT(QEL_AudioCVT *cvt, uint16_t src_format, uint8_t src_channels,
                                            int src_rate, uint16_t dst_format, uint8_t dst_channels,
                                            int dst_rate)
{
    cvt->filter_index = 0;
    cvt->filters[0] = nullptr;
    cvt->len_mult = 1;
    cvt->len_ratio = 1.0;
    cvt->needed = 0;
    cvt->rate_incr = 0.0;
    if (src_rate <= 0 || dst_rate <= 0) {
        QEL_SetError("Invalid audio rate: %d Hz to %d Hz", src_rate, dst_rate);
        return -1;
    }

    Plan plan(cvt);
    if ((src_format & kFormatSizeMask) == 0x10 && (dst_format & kFormatSizeMask) == 0x10 &&
        ((src_format ^ dst_format) & kFormatBigEndian))
        plan.Add(QEL_CvtSwapBytes);
    if ((src_format ^ dst_format) & kFormatSigned)
        plan.Add(QEL_CvtFlipSign);
    if ((src_format & kFormatSizeMask) != (dst_format & kFormatSizeMask)) {
        if ((dst_format & 0x10FF) == 0x1010)
            plan.Add(QEL_Cvt8To16MSB, 2.0, 2);
        else if ((dst_format & 0x10FF) == 0x0010)
            plan.Add(QEL_Cvt8To16LSB, 2.0, 2);
        else if ((dst_format & kFormatSizeMask) == 0x08)
            plan.Add(QEL_Cvt16To8, 0.5);
    }

    int channels = src_channels;
    PlanChannels(plan, src_channels, dst_channels, channels);
    if (!PlanRate(plan, channels, src_rate, dst_rate)) {
        cvt->filters[0] = nullptr;
        return -1;
    }
    if (plan.overflow()) {
        cvt->filters[0] = nullptr;
        QEL_SetError("Audio conversion needs more than %d steps", kFilterSlots - 1);
        return -1;
    }

    if (plan.count() > 0) {
        cvt->len = 0;
        cvt->buf = nullptr;
        cvt->src_format = src_format;
        cvt->dst_format = dst_format;
        cvt->needed = 1;
        cvt->filters[plan.count()] = nullptr;
    }
    return cvt->needed;
}

extern "C" QEL_EXPORT int QEL_ConvertAudio(QEL_AudioCVT *cvt)
{
    if (cvt->buf == nullptr) {
        QEL_SetError("No buffer allocated for conversion");
        return -1;
    }
    cvt->len_cvt = cvt->len;
    if (cvt->filters[0] == nullptr)
        return 0;
    cvt->filter_index = 0;
    cvt->filters[0](cvt, cvt->src_format);
    return 0;
}
