/*
 * mp3_input.cpp - the MP3 decoder's input gathering: every block handed to
 * mp3_decode is kept as a copy in a list, oldest first, and bytes are taken
 * from the oldest block on, freeing each block when its last byte is taken.
 */
#include <climits>
#include <cstdlib>
#include <cstring>

#include "sound/mp3/mp3_error.h"
#include "sound/mp3/mp3_input.h"
#include "sound/mp3/mp3dec.h"

int mp3_add_input(mp3_state *state, const uint8_t *in, int size) {
    if (size <= 0)
        return 0;
    if (size > INT_MAX - state->bytes_buffered) {
        mp3_error("%s", mp3_text::out_of_memory);
        return -1;
    }
    auto *block = static_cast<mp3_block *>(std::malloc(sizeof(mp3_block)));
    auto *data = static_cast<uint8_t *>(std::malloc(size_t(size)));
    if (!block || !data) {
        std::free(block);
        std::free(data);
        mp3_error("%s", mp3_text::out_of_memory);
        return -1;
    }
    std::memcpy(data, in, size_t(size));
    block->data = data;
    block->size = size;
    block->pos = 0;
    block->next = nullptr;
    block->prev = state->newest;
    if (state->newest)
        state->newest->next = block;
    state->newest = block;
    if (!state->oldest)
        state->oldest = block;
    state->bytes_buffered += size;
    return 0;
}

namespace {

void drop_oldest(mp3_state *state) {
    mp3_block *old = state->oldest;
    state->oldest = old->next;
    if (state->oldest)
        state->oldest->prev = nullptr;
    else
        state->newest = nullptr;
    std::free(old->data);
    std::free(old);
}

}  // namespace

int read_buf_byte(mp3_state *state) {
    while (state->oldest && state->oldest->pos >= state->oldest->size)
        drop_oldest(state);
    if (!state->oldest)
        return -1;   // callers check bytes_buffered first; this only guards
    int byte = state->oldest->data[state->oldest->pos++];
    state->bytes_buffered--;
    return byte;
}

void mp3_take_bytes(mp3_state *state, uint8_t *to, int count) {
    while (count > 0 && state->oldest) {
        mp3_block *b = state->oldest;
        int n = b->size - b->pos;
        if (n > count)
            n = count;
        std::memcpy(to, b->data + b->pos, size_t(n));
        b->pos += n;
        to += n;
        count -= n;
        state->bytes_buffered -= n;
        if (b->pos >= b->size)
            drop_oldest(state);
    }
}

void mp3_free_input(mp3_state *state) {
    while (state->oldest)
        drop_oldest(state);
    state->bytes_buffered = 0;
}
