/*
 * mpeg_ring.h - MPEG_ring, the PCM slot ring between the audio part's decode
 * thread (the one writer) and the output (the one reader): equal slots, each
 * holding one decoded frame with its length and time stamp, passed from side
 * to side in order by two counting semaphores.  ReleaseThreads wakes a blocked
 * writer and a blocked reader for good, so that a stopping decode thread can
 * be joined; a released ring is deleted, never reused.
 */
#ifndef SOUND_MPEG_AUDIO_MPEG_RING_H
#define SOUND_MPEG_AUDIO_MPEG_RING_H

#include <atomic>
#include <cstdint>

#include "qel_thread.h"

class MPEG_ring {
public:
    MPEG_ring(uint32_t slot_size, uint32_t slot_count = 16);
    virtual ~MPEG_ring();
    MPEG_ring(const MPEG_ring &) = delete;
    MPEG_ring &operator=(const MPEG_ring &) = delete;

    // Wakes one waiter on each side; the ring is inactive from now on.
    void ReleaseThreads();

    // Writer: the next free slot's data (waits while every slot is full), or
    // null once the ring is inactive.
    uint8_t *NextWriteBuffer();
    // Hands the slot to the reader with length bytes (at most the slot size).
    void WriteDone(uint32_t length, double timestamp);

    // Reader: waits for a filled slot and returns its length with its data;
    // 0 once the ring is inactive.
    uint32_t NextReadBuffer(uint8_t **data);
    double ReadTimestamp();
    // Keeps the last (length - used) bytes of the slot for the next read.
    void ReadSome(uint32_t used);
    // Gives the slot back to the writer.
    void ReadDone();

    bool Active() const { return active_.load(std::memory_order_acquire); }
    uint32_t SlotSize() const { return slot_size_; }

private:
    uint8_t *Slot(uint32_t index) const { return block_ + static_cast<size_t>(index) * (4 + slot_size_); }
    uint32_t Length(uint32_t index) const;
    void SetLength(uint32_t index, uint32_t length);

    uint32_t slot_size_;
    uint32_t count_;
    uint8_t *block_ = nullptr;
    double *timestamps_ = nullptr;
    uint32_t read_ = 0;
    uint32_t write_ = 0;
    std::atomic<bool> active_{false};
    QEL_Semaphore *filled_ = nullptr;
    QEL_Semaphore *free_ = nullptr;
};

#endif
