// Using an open sample: decoding buffer by buffer or whole, rewinding,
// seeking, resizing its buffer and freeing it.  Depends on the decoder in the
// sample's state and on the converter; nothing here locks: a sample belongs to
// one thread at a time.
#include <cstdlib>
#include <cstring>

#include "sound/core/library_state.h"
#include "sound/core/sample_buffer.h"

namespace {

// Each public call first passes Usable, then works through the decoder and the converter settings
// kept in the sample's state. Vantu_Decode has the decoder fill the sample's block and converts it
// in place; Vantu_DecodeAll repeats that, gathers the results and makes the gathered block the
// sample's new buffer. EOF and ERROR stop further decoding until a successful rewind or seek
// clears the flags in this mask, which leaves VANTU_FLAG_CANSEEK alone.
constexpr uint32_t kStateFlags = VANTU_FLAG_EOF | VANTU_FLAG_ERROR | VANTU_FLAG_EAGAIN;

bool Usable(const Vantu_Sample *sample)
{
    if (!vantu::LibraryRunning()) {
        Vantu_SetThreadError("Not initialized");
        return false;
    }
    if (!sample) {
        Vantu_SetThreadError("Invalid argument");
        return false;
    }
    return true;
}

// A growing block for Vantu_DecodeAll, in the allocator the sample's buffer uses.
class GatheredBlock {
public:
    ~GatheredBlock() { std::free(data_); }
    bool Append(const void *bytes, uint32_t count)
    {
        const uint64_t need = static_cast<uint64_t>(size_) + count;
        if (need > vantu::kMaxBufferBytes)
            return false;
        if (need > capacity_ && !Reserve(need))
            return false;
        std::memcpy(static_cast<uint8_t *>(data_) + size_, bytes, count);
        size_ = static_cast<uint32_t>(need);
        return true;
    }
    bool Reserve(uint64_t need)
    {
        if (need <= capacity_)
            return true;
        // Doubling from 65536 keeps repeated appends from reallocating each time: a need of 200000
        // gives 262144. Where doubling would pass INT_MAX, exactly the need is taken instead.
        uint64_t grown = capacity_ ? capacity_ : 65536;
        while (grown < need)
            grown *= 2;
        if (grown > vantu::kMaxBufferBytes)
            grown = need;
        // On failure realloc leaves the old block valid, so data_ and capacity_ change only after
        // success.
        void *p = std::realloc(data_, grown);
        if (!p)
            return false;
        data_ = p;
        capacity_ = static_cast<uint32_t>(grown);
        return true;
    }
    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }
    // Hands ownership to the caller; with data_ null the destructor then frees nothing.
    void *Release()
    {
        void *p = data_;
        data_ = nullptr;
        size_ = capacity_ = 0;
        return p;
    }

private:
    void *data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

} // namespace

extern "C" VANTU_EXPORT void Vantu_FreeSample(Vantu_Sample *sample)
{
    if (!Usable(sample))
        return;
    // Unlinking comes first because it uses the state's links, and because Vantu_Quit loops until
    // FirstSample returns null.
    vantu::UnlinkSample(sample);
    Vantu_SampleState *state = sample->state;
    // The decoder closes before the stream, which stays with the sample and is closed here
    // afterwards.
    if (state->decoder)
        state->decoder->close(sample);
    if (state->stream)
        state->stream->close(state->stream);
    std::free(sample->buffer);
    std::free(state);
    std::free(sample);
}

extern "C" VANTU_EXPORT int Vantu_SetBufferSize(Vantu_Sample *sample, uint32_t new_size)
{
    if (!Usable(sample))
        return 0;
    // With len_mult 4 and 4-byte frames, a new_size of 10010 allocates 40040 bytes, and the
    // decoder side becomes 10010 / 4 = 2502, rounded down to 2500.
    const uint64_t bytes = vantu::AllocationFor(sample, new_size);
    if (bytes == 0) {
        Vantu_SetThreadError("Out of memory");
        return 0;
    }
    void *grown = std::realloc(sample->buffer, bytes);
    if (!grown) {
        Vantu_SetThreadError("Out of memory");
        return 0;
    }
    sample->buffer = grown;
    sample->state->buffer_capacity = static_cast<uint32_t>(bytes);
    sample->buffer_size = new_size;
    // The block may have moved, so the decoder and converter pointers must be set again.
    vantu::SetBufferGeometry(sample, new_size);
    return 1;
}

extern "C" VANTU_EXPORT uint32_t Vantu_Decode(Vantu_Sample *sample)
{
    if (!Usable(sample))
        return 0;
    if (sample->flags & VANTU_FLAG_ERROR) {
        Vantu_SetThreadError("Previous decoding already caused an error");
        return 0;
    }
    if (sample->flags & VANTU_FLAG_EOF) {
        Vantu_SetThreadError("Previous decoding already triggered EOF");
        return 0;
    }
    sample->flags &= ~VANTU_FLAG_EAGAIN;
    Vantu_SampleState *state = sample->state;
    uint32_t count = state->decoder->read(sample);
    // A decoder may grow the buffer while it reads; never convert past the block.
    const uint32_t limit = state->buffer_capacity / vantu::LengthMultiplier(sample);
    if (count > limit)
        count = limit;
    if (count == 0 || !state->cvt.needed)
        return count;
    state->cvt.buf = state->decoder_buffer;
    // The decoder may deliver less than its buffer holds, so the converter gets the actual count.
    state->cvt.len = static_cast<int>(count);
    Vantu_ConvertAudio(&state->cvt);
    return static_cast<uint32_t>(state->cvt.len_cvt);
}

extern "C" VANTU_EXPORT uint32_t Vantu_DecodeAll(Vantu_Sample *sample)
{
    if (!Usable(sample))
        return 0;
    if (sample->flags & VANTU_FLAG_EOF) {
        Vantu_SetThreadError("Previous decoding already triggered EOF");
        return 0;
    }
    if (sample->flags & VANTU_FLAG_ERROR) {
        Vantu_SetThreadError("Previous decoding already caused an error");
        return 0;
    }
    GatheredBlock block;
    // The flags end the loop, not a count of 0, which a decoder may return before the end.
    while (!(sample->flags & (VANTU_FLAG_EOF | VANTU_FLAG_ERROR))) {
        const uint32_t count = Vantu_Decode(sample);
        // sample->buffer is read afresh each round, since a decoder may have replaced the block
        // while reading.
        if (count && !block.Append(sample->buffer, count)) {
            sample->flags |= VANTU_FLAG_ERROR;
            Vantu_SetThreadError("Out of memory");
            break;
        }
    }
    // Nothing decoded: the flags say why, and the old buffer stays.
    if (block.size() == 0)
        return 0;
    const uint32_t total = block.size();
    // The minimum of one frame can need more than the total: 8 bytes with len_mult 4 and 4-byte
    // frames need 4 * 4 = 16.
    if (!block.Reserve(vantu::RequiredCapacity(sample, total))) {
        sample->flags |= VANTU_FLAG_ERROR;
        Vantu_SetThreadError("Out of memory");
        return 0;
    }
    const uint32_t capacity = block.capacity();
    std::free(sample->buffer);
    sample->buffer = block.Release();
    sample->state->buffer_capacity = capacity;
    sample->buffer_size = total;
    vantu::SetBufferGeometry(sample, total);
    // Data gathered before an error is still returned, with VANTU_FLAG_ERROR left set.
    return total;
}

extern "C" VANTU_EXPORT int Vantu_Rewind(Vantu_Sample *sample)
{
    if (!Usable(sample))
        return 0;
    if (!sample->state->decoder->rewind(sample)) {
        // A failed rewind blocks decoding until a later rewind or seek succeeds; a failed seek
        // sets no flag here.
        sample->flags |= VANTU_FLAG_ERROR;
        return 0;
    }
    sample->flags &= ~kStateFlags;
    return 1;
}

extern "C" VANTU_EXPORT int Vantu_Seek(Vantu_Sample *sample, uint32_t milliseconds)
{
    if (!Usable(sample))
        return 0;
    if (!(sample->flags & VANTU_FLAG_CANSEEK)) {
        Vantu_SetThreadError("Sample is not seekable");
        return 0;
    }
    if (!sample->state->decoder->seek(sample, milliseconds))
        return 0;
    sample->flags &= ~kStateFlags;
    return 1;
}
