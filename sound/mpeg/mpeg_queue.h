/*
 * mpeg_queue.h - MPEGqueue, the packet queue of one elementary stream.  The
 * demultiplexer appends packets; the stream's consumer reads their bytes back
 * as one continuous stream, with marks to come back to and a time stamp per
 * packet.  A consumer whose queue runs dry runs the demultiplexer on its own
 * thread (MPEGsystem::RequestData, MPEGsystem::WaitForData) until data arrive.
 *
 * Packets form a doubly linked list; a packet is freed once the reader has
 * left it and no mark holds it (its lock count is 0).  The queue's mutex
 * guards the list, the pointers, the counts and the locks.  Lock order: the
 * demultiplexer's mutex may be held while a queue's mutex is taken, never the
 * reverse, so the reader lets go of its queue before it runs the
 * demultiplexer.
 *
 * One reader thread at a time; writers (the demultiplexer step, on whichever
 * thread asked for data) may differ from it.  The counts and the time stamp
 * that other threads read without the lock are atomics.
 */
#ifndef VANTU_MPEG_QUEUE_H
#define VANTU_MPEG_QUEUE_H

#include <atomic>
#include <cstdint>

#include "qel_thread.h"

class MPEGsystem;

struct MPEGpacket {
    MPEGpacket() = default;
    MPEGpacket(const MPEGpacket &) = delete;
    MPEGpacket &operator=(const MPEGpacket &) = delete;
    // Unlinks itself from its neighbours and frees its data.
    ~MPEGpacket();

    // A new packet behind this one, with size bytes of data of its own (none
    // for size 0); null when the data cannot be had.
    MPEGpacket *Append(uint32_t size);
    void Lock() { ++lock_count; }
    void Unlock()
    {
        if (lock_count > 0)
            --lock_count;
    }

    double timestamp = -1.0;   // seconds; -1.0 when the packet has none
    MPEGpacket *next = nullptr;
    MPEGpacket *prev = nullptr;
    int lock_count = 0;        // above 0: the reader or a mark holds it
    uint8_t *data = nullptr;   // owned
    uint32_t size = 0;         // 0: a queue's empty head, or its end marker
};

// A recorded reader position.
struct MPEGqueueMark {
    MPEGpacket *packet;
    uint8_t *read;
    uint8_t *end;
};

class MPEGqueue {
public:
    MPEGqueue(MPEGsystem *owner, uint8_t stream_id);
    ~MPEGqueue();
    MPEGqueue(const MPEGqueue &) = delete;
    MPEGqueue &operator=(const MPEGqueue &) = delete;

    // Frees every packet and starts again at an empty head without a time
    // stamp; the position counts from 0.
    void Reset();
    // Asks the owner to seek to byte 0 (which resets every queue); the caller
    // then moves to the first packet with NextPacket.
    void ReturnToStart();
    // Moves the reader to the next packet, running the demultiplexer while
    // there is none.  False at the end marker (which the reader never leaves)
    // or when the demultiplexer fails with nothing more for this queue.  With
    // take_timestamp the queue's time stamp becomes the packet's.  recurse has
    // no effect.
    bool NextPacket(bool recurse = true, bool take_timestamp = true);
    // The moving part of NextPacket for a caller that already holds the
    // queue's mutex: no packet locks, no read-ahead request, and no waiting
    // (the demultiplexer's mutex may not be taken under a queue's), so false
    // also when the next packet has not arrived yet.
    bool NextBuffer();

    // The position read pointer + offset (offset may be negative) when it lies
    // within the current packet's data (start to end inclusive) and that
    // packet is not an empty one; the mark holds the packet.  Else null.
    MPEGqueueMark *NewMark(int offset);
    // Back to the mark (the position count is not moved back); false for a
    // null mark.
    bool GoToMark(MPEGqueueMark *mark);
    // Lets go of the mark's packet and frees the mark; a null mark is ignored.
    void DeleteMark(MPEGqueueMark *mark);

    // Up to size bytes across packets; with stop_at_word the copy ends as soon
    // as the count copied is a multiple of 4 after a run from one packet.
    // Nothing is copied while the reader stands on an empty packet.
    int CopyData(void *buffer, int size, bool stop_at_word = false);
    // The next byte (0 to 255), moving to the next packet when needed, or -1
    // at the end.
    int ReadByte();
    // The reader stands on an empty packet: the end marker, or the head of a
    // queue that has not moved to its first packet.
    bool AtEnd();

    // Appends a copy of size bytes with the time stamp (size 0 is an end
    // marker); nothing for a disabled queue.  Then frees consumed packets.
    void InsertPacket(const uint8_t *data, uint32_t size, double timestamp);
    // Frees, from the oldest on, the packets nothing holds that have a
    // successor.
    void DropConsumed();
    void SetEnabled(bool flag) { enabled_ = flag; }
    bool Enabled() const { return enabled_; }
    // The time stamp of the packet the last time-stamping NextPacket moved
    // to; -1.0 when there is none.
    double CurrentTimestamp() const { return timestamp_; }
    // The queue's position when that time stamp was taken.
    uint32_t TimestampPosition() const { return timestamp_position_; }

    // Running count of bytes read through the queue since its last reset (for
    // the system queue also the headers and data the demultiplexer stepped
    // over; after a seek it starts at the seek offset).
    uint32_t Position() const { return position_; }
    void SetPosition(uint32_t position) { position_ = position; }
    void AddPosition(uint32_t bytes) { position_ += bytes; }

    uint8_t StreamId() const { return stream_id_; }
    // Only the demultiplexer relabels a queue (a bare stream's system queue).
    void SetStreamId(uint8_t id) { stream_id_ = id; }
    // Bytes appended and not yet reached by the reader.
    int QueuedBytes() const { return queued_bytes_; }
    // Whether a data packet arrived since the last reset.
    bool HasReceived() const { return received_; }
    MPEGsystem *Owner() const { return owner_; }

private:
    bool MoveToNextLocked(bool take_timestamp, bool *request_more);
    void FreeConsumedLocked();
    void FreeAll();

    std::atomic<uint32_t> position_{0};
    std::atomic<uint8_t> stream_id_;
    uint8_t *read_ = nullptr;
    uint8_t *end_ = nullptr;
    std::atomic<int> queued_bytes_{0};
    MPEGsystem *owner_;
    MPEGpacket *current_;
    MPEGpacket *first_;        // the oldest packet still in the list
    MPEGpacket *last_;         // where the next packet is appended
    bool at_head_ = true;
    std::atomic<bool> enabled_{true};
    QEL_Mutex *mutex_;
    std::atomic<uint32_t> timestamp_position_{0};
    std::atomic<double> timestamp_{-1.0};
    std::atomic<bool> received_{false};
};

#endif
