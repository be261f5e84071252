// Showing one decoded picture: the post-filter copies its visible region into
// the overlay, which is then shown in the destination rectangle of the
// caller's surface, and the caller's display callback is told.
#include "qel_overlay.h"
#include "sound/core/mutex_lock.h"
#include "sound/mpeg/video/mpeg_video.h"

const uint16_t *MPEGvideo::ErrorEstimates(const VidPicture *picture)
{
    // Each pixel's expected squared coding error: the noise of the non-intra
    // matrix at its place in the 8 x 8 block, scaled by its macroblock's
    // quantiser.
    const int w = picture->width, h = picture->height, mb_width = w / 16;
    error_estimates_.resize(size_t(w) * size_t(h));
    uint16_t *out = error_estimates_.data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int32_t n = decoder_->noise_base[(x & 7) * 8 + (y & 7)];
            const int32_t q = picture->mb_qscale[(y >> 4) * mb_width + (x >> 4)];
            *out++ = uint16_t(uint32_t(n * q) >> 8);
        }
    return error_estimates_.data();
}

void MPEGvideo::ShowPicture(VidStream *vs)
{
    const VidPicture *picture = vs->current;
    vantu::MutexLock filter_lock(filter_mutex_);
    if (!overlay_ || !picture)
        return;
    if (QEL_LockYUVOverlay(overlay_) < 0)
        return;
    if (filter_ && filter_->run) {
        MOVLA_FilterInfo info{};
        if (picture->mb_qscale) {
            if (filter_->flags & MOVLA_FILTER_WANTS_ERROR)
                info.pixel_error = ErrorEstimates(picture);
            if (filter_->flags & MOVLA_FILTER_WANTS_QSCALE)
                info.mb_qscale = picture->mb_qscale;
        }
        // The decoded picture as a YV12 record of the padded size.
        uint16_t pitches[3] = {uint16_t(picture->width), uint16_t(picture->width / 2),
                               uint16_t(picture->width / 2)};
        uint8_t *planes[3] = {picture->luminance, picture->Cr, picture->Cb};
        QEL_Overlay source{};
        source.format = QEL_YV12_OVERLAY;
        source.w = picture->width;
        source.h = picture->height;
        source.planes = 3;
        source.pitches = pitches;
        source.pixels = planes;
        QEL_Rect region = region_;
        filter_->run(overlay_, &source, &region, &info, filter_->data);
    }
    {
        vantu::MutexLock display_lock(display_mutex_);
        QEL_Rect destination = destination_;
        QEL_DisplayYUVOverlay(overlay_, &destination);
        if (callback_)
            callback_(surface_, destination.x, destination.y, destination.w, destination.h);
    }
    QEL_UnlockYUVOverlay(overlay_);
}
