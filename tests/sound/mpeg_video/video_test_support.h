/*
 * video_test_support.h - driving the video decoder directly in tests: a
 * packet queue filled from bytes, a picture sink that keeps every shown
 * picture (cropped to the coded size, planes in Y, U, V order as the
 * references store them), a decode loop with a step limit, PSNR, and the
 * corpus streams with their references, which the player's tests of its
 * video part compare against too.
 */
#ifndef TESTS_SOUND_MPEG_VIDEO_VIDEO_TEST_SUPPORT_H
#define TESTS_SOUND_MPEG_VIDEO_VIDEO_TEST_SUPPORT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/mpeg/mpeg_errortext.h"
#include "sound/mpeg/mpeg_queue.h"
#include "sound/mpeg/video/video_stream.h"

namespace video_test {

using Bytes = std::vector<uint8_t>;

Bytes ReadData(const std::string &relative);   // under tests/data; empty when missing
Bytes ReadPath(const std::string &path);

// A queue holding the bytes in packets of `packet` bytes and an end marker,
// moved to its first packet as the player does.
std::unique_ptr<MPEGqueue> QueueOf(const Bytes &bytes, int packet = 2048);

struct Frame {
    int coding_type;    // of the picture shown
    Bytes yuv;          // width x height Y, then U (Cb), then V (Cr)
};

class CapturingSink : public VidPictureSink {
public:
    CapturingSink(int width, int height) : width_(width), height_(height) {}
    void ShowAndPace(VidStream *vs) override;
    void PaceFrame(VidStream *vs) override;

    std::vector<Frame> frames;
    int paced = 0;      // pictures the decoder skipped

private:
    int width_, height_;
};

// A decoder over a queue, linked to a sink; Start runs the first step and
// makes the ring from the first sequence header.
struct Decoder {
    explicit Decoder(const Bytes &bytes, int packet = 2048);
    ~Decoder();
    bool Start();
    // Steps until the film ends; false when max_steps were not enough.
    bool Run(int max_steps = 1000000);

    std::unique_ptr<MPEGqueue> queue;
    MPEGerrortext error;
    VidStream *vs = nullptr;
    std::unique_ptr<CapturingSink> sink;
    int width = 0, height = 0;
};

// A decoder run over the bytes to the end of the film (expected within a
// step limit); its pictures stay in the sink.
std::unique_ptr<Decoder> DecodeAll(const Bytes &bytes);

// Pixels of shown picture `frame`: one luminance value, and whether a
// rectangle is all one value.
int Luma(const Decoder &d, size_t frame, int x, int y);
bool AllLuma(const Decoder &d, size_t frame, int x0, int y0, int w, int h, int value);

// The coded size in the first sequence header of a stream, 0 x 0 without one.
void ProbeSize(const Bytes &bytes, int *width, int *height);

double Psnr(const uint8_t *a, const uint8_t *b, size_t n);

// A corpus stream kept under tests/data, with the picture types its
// reference decoder shows, in display order.
struct CorpusStream {
    const char *name;
    const char *folder;          // under tests/data
    const char *display_order;
};
extern const CorpusStream kCorpusStreams[6];

// Pictures in display order (each width x height Y, then U, then V) against
// the stream's reference: the sampled rows kept in
// tests/data/mpeg_video/NAME.int.rows, and, with QEL_CORPUS_DIR naming the
// shared corpus, both whole references.  Counts and bounds are checked with
// EXPECTs; display_order gives each picture's type.
void ExpectSampledRowsMatch(const std::string &name, const std::vector<Bytes> &pictures,
                            const std::string &display_order, int width, int height);
// False (nothing checked) when QEL_CORPUS_DIR is not set.
bool ExpectWholePicturesMatch(const std::string &name, const std::vector<Bytes> &pictures,
                              const std::string &display_order, int width, int height);

} // namespace video_test

#endif
