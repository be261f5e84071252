// Playing video through the player in tests.
#include "vplay_support.h"

#include <cstdlib>
#include <cstring>

#include "sound/mpeg/mpeg_player.h"
#include "sound/mpeg/video/video_filters.h"
#include "sound/support/sound_test_support.h"
#include "support/eventually.h"

namespace vplay_test {

// Plays a video through the player and keeps the pictures that come out of it. An attached player
// gets a filter whose run callback copies the visible region of each picture into a Capture, under
// its mutex, and then hands the picture on to the null filter. Playing is paced by a clock that
// repeats the video's own play time, and the pictures are read back after the player has left its
// playing state.
MOVLA_Filter *Capture::NewFilter()
{
    auto *f = static_cast<MOVLA_Filter *>(std::calloc(1, sizeof(MOVLA_Filter)));
    f->data = this;
    f->run = Run;
    f->destroy = [](MOVLA_Filter *self) { std::free(self); };
    return f;
}

void Capture::Run(QEL_Overlay *dest, QEL_Overlay *source, QEL_Rect *region, MOVLA_FilterInfo *info, void *data)
{
    auto *self = static_cast<Capture *>(data);
    Bytes frame;
    const int w = region->w, h = region->h;
    // Two quarter-size chrominance planes follow the luminance: 176x144 gives 25344 + 2 * 6336 =
    // 38016 bytes.
    frame.reserve(size_t(w) * h * 3 / 2);
    // Rows are copied one by one because the pitch may be larger than the visible width.
    const uint8_t *y = source->pixels[0] + region->y * source->pitches[0] + region->x;
    for (int i = 0; i < h; ++i)
        frame.insert(frame.end(), y + i * source->pitches[0], y + i * source->pitches[0] + w);
    // U is the record's third plane, V its second.
    for (int p : {2, 1}) {
        const uint8_t *c = source->pixels[p] + (region->y / 2) * source->pitches[p] + region->x / 2;
        for (int i = 0; i < h / 2; ++i)
            frame.insert(frame.end(), c + i * source->pitches[p], c + i * source->pitches[p] + w / 2);
    }
    {
        // The picture is complete before the lock is taken, so a reader never waits for the
        // copying.
        std::lock_guard<std::mutex> g(self->lock_);
        self->frames_.push_back(std::move(frame));
    }
    MOVLA_NullFilterRun(dest, source, region, info, nullptr);
}

size_t Capture::Count() const
{
    std::lock_guard<std::mutex> g(lock_);
    return frames_.size();
}

std::vector<Bytes> Capture::Frames() const
{
    // The copy is made under the lock and stays valid while further pictures arrive.
    std::lock_guard<std::mutex> g(lock_);
    return frames_;
}

SurfacePtr RgbSurface(int w, int h, uint32_t fill)
{
    SurfacePtr s(QEL_CreateRGBSurface(0, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0));
    if (s)
        QEL_FillRect(s.get(), nullptr, fill);
    return s;
}

uint32_t PixelAt(const QEL_Surface *s, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t *>(s->pixels) + y * s->pitch + x * 4, 4);
    return v & 0xFFFFFF;
}

Player::Player(const std::string &relative, bool audio) : Player(vantu_test::ReadFile(relative), audio) {}

Player::Player(Bytes data, bool audio) : data_(std::move(data))
{
    // data_ is a member, so the bytes outlive the handle, which the destructor closes before
    // members go.
    handle_ = MOVLA_OpenMemory(data_.data(), int(data_.size()), &info, 0);
    if (handle_ && !audio)
        MOVLA_SetAudioOn(handle_, 0);
}

Player::~Player() { MOVLA_Close(handle_); }

MPEGvideo *Player::video() const { return handle_ && handle_->mpeg ? handle_->mpeg->VideoPart() : nullptr; }

bool PlaysToTheEnd(MOVLA_Handle *handle)
{
    return qeltest::Eventually([&] { return MOVLA_GetState(handle) != 1; });
}

bool PlayThrough(Player &player)
{
    // The clock lives on this stack frame, so the player is halted and the source reset before
    // returning, even when the wait timed out.
    FollowVideo clock(player.video());
    player.video()->SetClockSource(&clock);
    MOVLA_Start(player.handle());
    const bool ended = PlaysToTheEnd(player.handle());
    MOVLA_Halt(player.handle());
    player.video()->SetClockSource(nullptr);
    return ended;
}

void CaptureInto(Player &player, Capture &capture)
{
    MOVLA_Filter *previous = MOVLA_SetVideoFilter(player.handle(), capture.NewFilter());
    if (previous)
        previous->destroy(previous);
}

Viewed::Viewed(const std::string &relative, uint32_t fill) : player(relative) { Attach(fill); }

Viewed::Viewed(Bytes data, uint32_t fill) : player(std::move(data)) { Attach(fill); }

void Viewed::Attach(uint32_t fill)
{
    surface = RgbSurface(player.info.frameWidth, player.info.frameHeight, fill);
    // Without a surface nothing is attached and no filter is installed.
    attached = surface && MOVLA_AttachDisplay(player.handle(), surface.get(), nullptr, nullptr);
    if (attached)
        CaptureInto(player, capture);
}

std::vector<Bytes> AllPictures(const std::string &relative)
{
    Viewed v(relative);
    if (!v.attached || !PlayThrough(v.player))
        return {};
    return v.capture.Frames();
}

} // namespace vplay_test
