/*
 * mpeg_ring.cpp - the PCM slot ring.  Each slot is a 32-bit length followed by
 * slot-size bytes of data in one block; a slot belongs to one side at a time,
 * because it passes to the other side only through a semaphore post.
 */
#include "sound/mpeg/audio/mpeg_ring.h"

#include <cstdlib>
#include <cstring>
#include <new>

MPEG_ring::MPEG_ring(uint32_t slot_size, uint32_t slot_count) : slot_size_(slot_size), count_(slot_count)
{
    const uint64_t bytes = static_cast<uint64_t>(slot_count) * (4ull + slot_size);
    if (slot_count == 0 || bytes == 0 || bytes > (1ull << 31))
        return;
    block_ = static_cast<uint8_t *>(std::calloc(1, static_cast<size_t>(bytes)));
    timestamps_ = new (std::nothrow) double[slot_count];
    if (!block_ || !timestamps_)
        return;
    for (uint32_t k = 0; k < slot_count; ++k)
        timestamps_[k] = -1.0;
    filled_ = QEL_CreateSemaphore(0);
    free_ = QEL_CreateSemaphore(slot_count);
    active_.store(filled_ != nullptr && free_ != nullptr, std::memory_order_release);
}

MPEG_ring::~MPEG_ring()
{
    ReleaseThreads();
    if (filled_)
        QEL_DestroySemaphore(filled_);
    if (free_)
        QEL_DestroySemaphore(free_);
    std::free(block_);
    delete[] timestamps_;
}

void MPEG_ring::ReleaseThreads()
{
    active_.store(false, std::memory_order_release);
    // A waiter only blocks on a semaphore whose value is 0; one post wakes it,
    // and it then sees the ring inactive.
    if (filled_ && QEL_SemValue(filled_) == 0)
        QEL_SemPost(filled_);
    if (free_ && QEL_SemValue(free_) == 0)
        QEL_SemPost(free_);
}

uint32_t MPEG_ring::Length(uint32_t index) const
{
    uint32_t n;
    std::memcpy(&n, Slot(index), 4);
    return n;
}

void MPEG_ring::SetLength(uint32_t index, uint32_t length)
{
    std::memcpy(Slot(index), &length, 4);
}

uint8_t *MPEG_ring::NextWriteBuffer()
{
    if (!Active())
        return nullptr;
    QEL_SemWait(free_);
    if (!Active())
        return nullptr;
    return Slot(write_) + 4;
}

void MPEG_ring::WriteDone(uint32_t length, double timestamp)
{
    if (!Active())
        return;
    SetLength(write_, length < slot_size_ ? length : slot_size_);
    timestamps_[write_] = timestamp;
    write_ = write_ + 1 == count_ ? 0 : write_ + 1;
    QEL_SemPost(filled_);
}

uint32_t MPEG_ring::NextReadBuffer(uint8_t **data)
{
    if (!Active())
        return 0;
    QEL_SemWait(filled_);
    if (!Active())
        return 0;
    *data = Slot(read_) + 4;
    return Length(read_);
}

double MPEG_ring::ReadTimestamp()
{
    if (!Active())
        return 0.0;
    return timestamps_[read_];
}

void MPEG_ring::ReadSome(uint32_t used)
{
    if (!Active())
        return;
    const uint32_t length = Length(read_);
    if (used > length)
        used = length;
    uint8_t *data = Slot(read_) + 4;
    std::memmove(data, data + used, length - used);
    SetLength(read_, length - used);
    QEL_SemPost(filled_);
}

void MPEG_ring::ReadDone()
{
    if (!Active())
        return;
    read_ = read_ + 1 == count_ ? 0 : read_ + 1;
    QEL_SemPost(free_);
}
