// Driving the video decoder directly in tests.
#include "video_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

const CorpusStream kCorpusStreams[6] = {
    {"i_only_176x144", "mpeg_video", "IIIIIIIIIIIIIIIIIIII"},
    {"ip_176x144", "mpeg_video", "IPPPPPPPPPPPIPPPPPPPPPPP"},
    {"ipb_176x144", "mpeg", "IBBPBBPBBPBBIBBPBBPBBPBI"},
    {"ipb_352x240", "mpeg_video", "IBBPBBIBBPBI"},
    {"ipb_200x120", "mpeg", "IBBPBBPBBIBBPBBPBBIBBPBP"},
    {"matrix_176x144", "mpeg_video", "IBPBPBIBPBPI"},
};

namespace {

// The decoder keeps its own predictions where they differ from an exact
// interpolation: bidirectional blocks use whole pixels and truncate their
// average, and a half-pel step in both directions averages with the diagonal
// neighbour alone.  Against the reference this costs B pictures a few dB
// (37.6 to 42 dB on these streams) and lets P pictures drift down along a
// long group (to 40.4 dB at the end of the 12-picture groups of ip_176x144,
// 39.8 dB on its sampled rows), while I pictures stay above 62 dB.  The
// bounds follow that: whole pictures I and P 40 dB, B 36 dB; on the sampled
// rows I 55 dB, P 38 dB, B 36 dB.  A wrong macroblock or a picture out of
// order falls far below any of them.
double BoundFor(char type) { return type == 'B' ? 36.0 : 40.0; }
double SampledBoundFor(char type) { return type == 'I' ? 55.0 : type == 'P' ? 38.0 : 36.0; }

char TypeOf(const std::string &display_order, size_t f) { return f < display_order.size() ? display_order[f] : '?'; }

// The rows a .rows fixture keeps of picture f (see gen_mpeg_video_fixtures.py).
Bytes SampledRows(const Bytes &yuv, int width, int height, size_t f)
{
    Bytes out;
    const size_t planes[3][3] = {{0, size_t(width), size_t(height)},
                                 {size_t(width) * height, size_t(width / 2), size_t(height / 2)},
                                 {size_t(width) * height * 5 / 4, size_t(width / 2), size_t(height / 2)}};
    for (const auto &p : planes)
        for (size_t y = f % 4; y < p[2]; y += 4)
            out.insert(out.end(), yuv.begin() + long(p[0] + y * p[1]), yuv.begin() + long(p[0] + (y + 1) * p[1]));
    return out;
}

} // namespace

void ExpectSampledRowsMatch(const std::string &name, const std::vector<Bytes> &pictures,
                            const std::string &display_order, int width, int height)
{
    const Bytes rows = ReadData("mpeg_video/" + name + ".int.rows");
    ASSERT_FALSE(rows.empty());
    const size_t frame_bytes = size_t(width) * height * 3 / 2;
    size_t at = 0;
    for (size_t f = 0; f < pictures.size(); f++) {
        ASSERT_EQ(pictures[f].size(), frame_bytes) << "picture " << f;
        const Bytes mine = SampledRows(pictures[f], width, height, f);
        ASSERT_LE(at + mine.size(), rows.size()) << "more pictures than the reference";
        const double psnr = Psnr(mine.data(), rows.data() + at, mine.size());
        EXPECT_GE(psnr, SampledBoundFor(TypeOf(display_order, f))) << "picture " << f;
        at += mine.size();
    }
    EXPECT_EQ(at, rows.size()) << "fewer pictures than the reference";
}

bool ExpectWholePicturesMatch(const std::string &name, const std::vector<Bytes> &pictures,
                              const std::string &display_order, int width, int height)
{
    const char *dir = std::getenv("QEL_CORPUS_DIR");
    if (!dir)
        return false;
    const std::string base = std::string(dir) + "/mpeg/" + name;
    const Bytes refs[2] = {ReadPath(base + ".int.yuv"), ReadPath(base + ".auto.yuv")};
    const size_t frame_bytes = size_t(width) * height * 3 / 2;
    EXPECT_EQ(pictures.size() * frame_bytes, refs[0].size());
    EXPECT_EQ(refs[1].size(), refs[0].size());
    for (size_t f = 0; f < pictures.size() && (f + 1) * frame_bytes <= std::min(refs[0].size(), refs[1].size()); f++) {
        EXPECT_EQ(pictures[f].size(), frame_bytes) << "picture " << f;
        if (pictures[f].size() != frame_bytes)
            continue;
        double best = 0;
        for (const Bytes &ref : refs)
            best = std::max(best, Psnr(pictures[f].data(), ref.data() + f * frame_bytes, frame_bytes));
        EXPECT_GE(best, BoundFor(TypeOf(display_order, f))) << "picture " << f;
    }
    return true;
}

} // namespace video_test
