/*
 * adpcm_peer.h - the peer of the ADPCM WAV benchmarks: libavcodec decoding
 * the blocks of a WAV file's data chunk, one packet a block, into one buffer
 * of interleaved signed 16-bit samples, as the loaders deliver them.  Only
 * where the build found libavcodec (QEL_BENCH_HAVE_LIBAVCODEC).  Header only:
 * each folder of bench/ is a program of its own.
 */
#ifndef BENCH_SUPPORT_ADPCM_PEER_H
#define BENCH_SUPPORT_ADPCM_PEER_H

#ifdef QEL_BENCH_HAVE_LIBAVCODEC

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

namespace bench_adpcm {

struct RiffChunk {
    size_t at = 0;     // of the body
    uint32_t size = 0;
};

inline RiffChunk FindChunk(const std::vector<uint8_t> &file, const char *id)
{
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size;
        std::memcpy(&size, &file[at + 4], 4);
        if (std::memcmp(&file[at], id, 4) == 0)
            return {at + 8, size};
        at += 8 + size + (size & 1);
    }
    return {};
}

// Decodes every whole block of the file's data chunk with the named decoder
// ("adpcm_ms", "adpcm_ima_wav") into out; the bytes of PCM, or -1 when
// libavcodec lacks the decoder or refuses the format.
inline int64_t DecodeBlocks(const std::vector<uint8_t> &file, const char *name, std::vector<uint8_t> &out)
{
    const AVCodec *codec = avcodec_find_decoder_by_name(name);
    const RiffChunk fmt = FindChunk(file, "fmt "), data = FindChunk(file, "data");
    if (!codec || fmt.size < 16 || !data.at)
        return -1;
    auto le16 = [&](size_t at) { return uint16_t(file[at] | file[at + 1] << 8); };
    const int channels = le16(fmt.at + 2);
    const int align = le16(fmt.at + 12);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    av_channel_layout_default(&ctx->ch_layout, channels);
    std::memcpy(&ctx->sample_rate, &file[fmt.at + 4], 4);
    ctx->block_align = align;
    ctx->bits_per_coded_sample = le16(fmt.at + 14);
    if (fmt.size > 18) {
        // The codec's own fields behind cbSize.
        const int extra = int(fmt.size) - 18;
        ctx->extradata = static_cast<uint8_t *>(av_mallocz(size_t(extra) + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(ctx->extradata, &file[fmt.at + 18], size_t(extra));
        ctx->extradata_size = extra;
    }
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int64_t bytes = -1;
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        bytes = 0;
        const bool planar = av_sample_fmt_is_planar(ctx->sample_fmt);
        for (size_t at = data.at; at + size_t(align) <= data.at + data.size; at += size_t(align)) {
            packet->data = const_cast<uint8_t *>(&file[at]);
            packet->size = align;
            avcodec_send_packet(ctx, packet);
            while (avcodec_receive_frame(ctx, frame) == 0) {
                const size_t n = size_t(frame->nb_samples) * size_t(channels);
                if (out.size() < size_t(bytes) + 2 * n)
                    out.resize(size_t(bytes) + 2 * n);
                auto *o = reinterpret_cast<int16_t *>(out.data() + bytes);
                if (!planar) {
                    std::memcpy(o, frame->data[0], 2 * n);
                } else {
                    for (int c = 0; c < channels; ++c) {
                        const auto *s = reinterpret_cast<const int16_t *>(frame->extended_data[c]);
                        for (int i = 0; i < frame->nb_samples; ++i)
                            o[size_t(i) * size_t(channels) + size_t(c)] = s[i];
                    }
                }
                bytes += int64_t(2 * n);
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return bytes;
}

}  // namespace bench_adpcm

#endif

#endif
