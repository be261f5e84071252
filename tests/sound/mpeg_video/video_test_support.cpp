// Driving the video decoder directly in tests.
#include "video_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace video_test {

Bytes ReadPath(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes ReadData(const std::string &relative) { return ReadPath(std::string(QEL_TEST_DATA_DIR) + "/" + relative); }

std::unique_ptr<MPEGqueue> QueueOf(const Bytes &bytes, int packet)
{
    auto q = std::make_unique<MPEGqueue>(nullptr, 0xE0);
    for (size_t at = 0; at < bytes.size(); at += size_t(packet)) {
        const size_t n = std::min(bytes.size() - at, size_t(packet));
        q->InsertPacket(bytes.data() + at, uint32_t(n), -1.0);
    }
    q->InsertPacket(nullptr, 0, -1.0);
    q->NextPacket(true, true);
    return q;
}

void CapturingSink::ShowAndPace(VidStream *vs)
{
    const VidPicture *p = vs->current;
    Frame f;
    f.coding_type = p->coding_type;
    f.yuv.reserve(size_t(width_) * height_ * 3 / 2);
    for (int y = 0; y < height_; y++)
        f.yuv.insert(f.yuv.end(), p->luminance + y * p->width, p->luminance + y * p->width + width_);
    for (const uint8_t *plane : {p->Cb, p->Cr})
        for (int y = 0; y < height_ / 2; y++)
            f.yuv.insert(f.yuv.end(), plane + y * (p->width / 2), plane + y * (p->width / 2) + width_ / 2);
    frames.push_back(std::move(f));
}

void CapturingSink::PaceFrame(VidStream *) { paced++; }

void ProbeSize(const Bytes &bytes, int *width, int *height)
{
    *width = *height = 0;
    for (size_t i = 0; i + 7 <= bytes.size(); i++)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3) {
            *width = bytes[i + 4] << 4 | bytes[i + 5] >> 4;
            *height = (bytes[i + 5] & 15) << 8 | bytes[i + 6];
            return;
        }
}

Decoder::Decoder(const Bytes &bytes, int packet) : queue(QueueOf(bytes, packet))
{
    ProbeSize(bytes, &width, &height);
    sink = std::make_unique<CapturingSink>(width, height);
    vs = NewVidStream(VID_BUFFER_BYTES);
    vs->source = queue.get();
    vs->error = &error;
    vs->sink = sink.get();
}

Decoder::~Decoder() { DestroyVidStream(vs); }

bool Decoder::Start()
{
    if (!mpegVidRsrc(vs, true))
        return false;
    return InitPictureRing(vs, (width + 15) & ~15, (height + 15) & ~15);
}

bool Decoder::Run(int max_steps)
{
    for (int i = 0; i < max_steps; i++) {
        if (vs->end_of_film)
            return true;
        mpegVidRsrc(vs, false);
    }
    return vs->end_of_film;
}

std::unique_ptr<Decoder> DecodeAll(const Bytes &bytes)
{
    auto d = std::make_unique<Decoder>(bytes);
    if (d->Start()) {
        EXPECT_TRUE(d->Run(100000)) << "the film did not end";
    }
    return d;
}

int Luma(const Decoder &d, size_t frame, int x, int y) { return d.sink->frames[frame].yuv[size_t(y * d.width + x)]; }

bool AllLuma(const Decoder &d, size_t frame, int x0, int y0, int w, int h, int value)
{
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++)
            if (Luma(d, frame, x, y) != value)
                return false;
    return true;
}

double Psnr(const uint8_t *a, const uint8_t *b, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; i++) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

} // namespace video_test
