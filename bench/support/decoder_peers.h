/*
 * decoder_peers.h - what the MPEG audio benchmarks share: the internal MP3
 * decoder, libmad and libavcodec decoding a whole stream from memory to
 * signed 16-bit PCM (the peers only where the build found them), each
 * reporting frames per second for the ratios of ratios.h.  Header only: each
 * folder of bench/ is a program of its own.
 */
#ifndef BENCH_SUPPORT_DECODER_PEERS_H
#define BENCH_SUPPORT_DECODER_PEERS_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/ratios.h"
#include "sound/mp3/mp3dec.h"

#ifdef QEL_BENCH_HAVE_LIBMAD
#include <mad.h>
#endif
#ifdef QEL_BENCH_HAVE_LIBAVCODEC
extern "C" {
#include <libavcodec/avcodec.h>
}
#endif

namespace bench_peers {

using Bytes = std::vector<uint8_t>;

inline void Report(benchmark::State &state, int64_t frames)
{
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

using bench_ratios::PrintRatio;
using bench_ratios::Rate;
using bench_ratios::RunInterleaved;

// The internal MP3 decoder, fed in the adapter's 16 KiB blocks; frames decoded.
inline int64_t DecodeMp3dec(const Bytes &data)
{
    auto dec = std::make_unique<mp3_state>();
    static uint8_t out[MP3_MAX_OUTPUT];
    int64_t frames = 0;
    mp3_init(dec.get());
    size_t fed = 0;
    for (;;) {
        int done = 0;
        int r = mp3_decode(dec.get(), nullptr, 0, out, sizeof out, &done);
        if (r == 1) {
            if (fed >= data.size())
                break;
            const size_t n = std::min<size_t>(16384, data.size() - fed);
            r = mp3_decode(dec.get(), data.data() + fed, int(n), out, sizeof out, &done);
            fed += n;
        }
        if (r < 0)
            break;
        if (r == 0 && done > 0)
            frames++;
        benchmark::DoNotOptimize(out[0]);
    }
    mp3_exit(dec.get());
    return frames;
}

#ifdef QEL_BENCH_HAVE_LIBMAD
inline int16_t MadToS16(mad_fixed_t v)
{
    v += 1L << (MAD_F_FRACBITS - 16);
    if (v >= MAD_F_ONE)
        v = MAD_F_ONE - 1;
    else if (v < -MAD_F_ONE)
        v = -MAD_F_ONE;
    return int16_t(v >> (MAD_F_FRACBITS + 1 - 16));
}

// libmad, rounded to 16 bits; data must end with MAD_BUFFER_GUARD zeros.
inline int64_t DecodeLibmad(const Bytes &data)
{
    static int16_t out[2 * 1152];
    int64_t frames = 0;
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, data.data(), data.size());
    for (;;) {
        if (mad_frame_decode(&frame, &stream)) {
            if (MAD_RECOVERABLE(stream.error))
                continue;
            break;
        }
        mad_synth_frame(&synth, &frame);
        const mad_pcm &pcm = synth.pcm;
        for (unsigned i = 0; i < pcm.length; i++)
            for (unsigned ch = 0; ch < pcm.channels; ch++)
                out[2 * i + ch] = MadToS16(pcm.samples[ch][i]);
        benchmark::DoNotOptimize(out);
        frames++;
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    return frames;
}
#endif

#ifdef QEL_BENCH_HAVE_LIBAVCODEC
// One of libavcodec's float decoders, one frame per packet (its length from
// frame_bytes, 0 to stop), the float output truncated toward zero to 16 bits;
// -1 when libavcodec lacks the decoder.
template <class FrameBytes>
int64_t DecodeAvcodec(const Bytes &data, const char *name, FrameBytes frame_bytes)
{
    const AVCodec *codec = avcodec_find_decoder_by_name(name);
    if (!codec)
        return -1;
    static int16_t out[2 * 1152];
    int64_t frames = 0;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    avcodec_open2(ctx, codec, nullptr);
    for (size_t at = 0; at + 4 <= data.size();) {
        const size_t n = frame_bytes(&data[at], data.size() - at);
        if (!n || at + n > data.size())
            break;
        packet->data = const_cast<uint8_t *>(&data[at]);
        packet->size = int(n);
        avcodec_send_packet(ctx, packet);
        while (avcodec_receive_frame(ctx, frame) == 0) {
            for (int ch = 0; ch < frame->ch_layout.nb_channels && ch < 2; ch++) {
                const float *s = reinterpret_cast<const float *>(frame->extended_data[ch]);
                for (int i = 0; i < frame->nb_samples; i++) {
                    float v = s[i] * 32768.0f;
                    v = v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;
                    out[size_t(2 * i + ch)] = int16_t(v);
                }
            }
            benchmark::DoNotOptimize(out);
            frames++;
        }
        at += n;
    }
    avcodec_free_context(&ctx);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return frames;
}
#endif

}  // namespace bench_peers

#endif
