// The packet queue of one elementary stream: packets appended by the
// demultiplexer, read back as one byte stream by the stream's consumer, freed
// once the reader and every mark have left them.
#include "sound/mpeg/mpeg_queue.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sound/core/mutex_lock.h"
#include "sound/mpeg/mpeg_system.h"

namespace {

// A consumer keeps asking for one more unit per packet it takes while its
// queue holds less than this.
constexpr int kReadAhead = 0x40000;

} // namespace

MPEGpacket::~MPEGpacket()
{
    if (prev)
        prev->next = next;
    if (next)
        next->prev = prev;
    delete[] data;
}

MPEGpacket *MPEGpacket::Append(uint32_t bytes)
{
    auto *packet = new (std::nothrow) MPEGpacket;
    if (!packet)
        return nullptr;
    if (bytes) {
        packet->data = new (std::nothrow) uint8_t[bytes];
        if (!packet->data) {
            delete packet;
            return nullptr;
        }
    }
    packet->size = bytes;
    packet->next = next;
    if (next)
        next->prev = packet;
    packet->prev = this;
    next = packet;
    return packet;
}

MPEGqueue::MPEGqueue(MPEGsystem *owner, uint8_t stream_id)
    : stream_id_(stream_id), owner_(owner), mutex_(QEL_CreateMutex())
{
    current_ = first_ = last_ = new MPEGpacket;
}

MPEGqueue::~MPEGqueue()
{
    FreeAll();
    QEL_DestroyMutex(mutex_);
}

void MPEGqueue::FreeAll()
{
    while (first_) {
        MPEGpacket *next = first_->next;
        delete first_;
        first_ = next;
    }
    current_ = last_ = nullptr;
}

void MPEGqueue::Reset()
{
    vantu::MutexLock lock(mutex_);
    FreeAll();
    current_ = first_ = last_ = new MPEGpacket;
    at_head_ = true;
    read_ = end_ = nullptr;
    position_ = 0;
    queued_bytes_ = 0;
    timestamp_ = -1.0;
    timestamp_position_ = 0;
    received_ = false;
}

void MPEGqueue::ReturnToStart()
{
    if (owner_)
        owner_->ReturnToStart();
}

// Steps 3 to 6 of the move, with the mutex held and a successor present:
// false when the reader stands at (or reached) an end marker.
bool MPEGqueue::MoveToNextLocked(bool take_timestamp, bool *request_more)
{
    if (current_->size != 0 || at_head_) {
        at_head_ = false;
        current_->Unlock();
        current_ = current_->next;
        current_->Lock();
        queued_bytes_ -= int(current_->size);
    }
    if (current_->size == 0)
        return false;
    *request_more = queued_bytes_ < kReadAhead;
    read_ = current_->data;
    end_ = current_->data + current_->size;
    if (take_timestamp) {
        timestamp_ = current_->timestamp;
        timestamp_position_ = position_.load();
    }
    return true;
}

bool MPEGqueue::NextPacket(bool, bool take_timestamp)
{
    // The reader keeps its lock on the packet it stands on the whole time, so
    // neither a writer freeing consumed packets nor a failed wait can take the
    // packet from under it.
    QEL_mutexP(mutex_);
    while (!current_->next) {
        QEL_mutexV(mutex_);
        bool ok = false;
        if (owner_) {
            // A stream that has shown no packet yet while the others pile
            // up is given up on; the others' packets stay for their readers.
            if (!received_ && owner_->QueuedBytesBesides(this) > MPEG_ABSENT_STREAM_HOLD_LIMIT)
                ok = false;
            else {
                owner_->RequestData();
                ok = owner_->WaitForData();
            }
        }
        QEL_mutexP(mutex_);
        // What arrived before a failure (the end markers at least) is still
        // read; only a failure with nothing new leaves the reader in place.
        if (!ok && !current_->next) {
            QEL_mutexV(mutex_);
            return false;
        }
    }
    bool request_more = false;
    const bool moved = MoveToNextLocked(take_timestamp, &request_more);
    QEL_mutexV(mutex_);
    if (request_more && owner_)
        owner_->RequestData();
    return moved;
}

bool MPEGqueue::NextBuffer()
{
    // The caller holds our mutex, and the demultiplexer's mutex may never be
    // taken under a queue's: so this only moves to what has already arrived
    // and leaves the waiting to NextPacket.
    vantu::MutexLock lock(mutex_);
    if (!current_->next)
        return false;
    if (current_->size != 0 || at_head_) {
        at_head_ = false;
        current_ = current_->next;
        queued_bytes_ -= int(current_->size);
    }
    if (current_->size == 0)
        return false;
    read_ = current_->data;
    end_ = current_->data + current_->size;
    return true;
}

MPEGqueueMark *MPEGqueue::NewMark(int offset)
{
    vantu::MutexLock lock(mutex_);
    if (current_->size == 0 || !read_)
        return nullptr;
    const int64_t at = (read_ - current_->data) + int64_t(offset);
    if (at < 0 || at > int64_t(current_->size))
        return nullptr;
    auto *mark = new (std::nothrow) MPEGqueueMark{current_, current_->data + at, end_};
    if (!mark)
        return nullptr;
    current_->Lock();
    return mark;
}

bool MPEGqueue::GoToMark(MPEGqueueMark *mark)
{
    if (!mark)
        return false;
    vantu::MutexLock lock(mutex_);
    if (current_->lock_count > 0) {
        current_->Unlock();
        mark->packet->Lock();
    }
    current_ = mark->packet;
    read_ = mark->read;
    end_ = mark->end;
    return true;
}

void MPEGqueue::DeleteMark(MPEGqueueMark *mark)
{
    if (!mark)
        return;
    {
        // The lock count is read by writers freeing packets on other threads.
        vantu::MutexLock lock(mutex_);
        mark->packet->Unlock();
    }
    delete mark;
}

int MPEGqueue::CopyData(void *buffer, int size, bool stop_at_word)
{
    auto *out = static_cast<uint8_t *>(buffer);
    int copied = 0;
    bool stamped = false;
    while (size > 0 && current_->size != 0) {
        if (read_ >= end_) {
            if (!NextPacket(true, timestamp_ == -1.0 || !stamped))
                break;
            stamped = true;
        }
        int n;
        {
            vantu::MutexLock lock(mutex_);
            n = int(std::min<int64_t>(end_ - read_, size));
            std::memcpy(out, read_, size_t(n));
            read_ += n;
            position_ += uint32_t(n);
        }
        copied += n;
        size -= n;
        out += n;
        if (stop_at_word && copied % 4 == 0)
            break;
    }
    return copied;
}

int MPEGqueue::ReadByte()
{
    if (read_ >= end_ && !NextPacket(true, true))
        return -1;
    // The packet is locked by the reader, so it cannot go away here.
    const int byte = *read_++;
    ++position_;
    return byte;
}

bool MPEGqueue::AtEnd()
{
    vantu::MutexLock lock(mutex_);
    return current_->size == 0;
}

void MPEGqueue::FreeConsumedLocked()
{
    current_->Lock();
    while (first_ != current_ && first_->lock_count == 0 && first_->next) {
        MPEGpacket *next = first_->next;
        delete first_;
        first_ = next;
    }
    current_->Unlock();
}

void MPEGqueue::InsertPacket(const uint8_t *data, uint32_t size, double timestamp)
{
    if (!enabled_)
        return;
    vantu::MutexLock lock(mutex_);
    MPEGpacket *packet = last_->Append(size);
    // Without memory the packet's data are lost; the count must not claim
    // bytes that no reader will ever reach.
    if (packet) {
        if (size)
            std::memcpy(packet->data, data, size);
        packet->timestamp = timestamp;
        last_ = packet;
        queued_bytes_ += int(size);
        if (size)
            received_ = true;
    }
    FreeConsumedLocked();
}

void MPEGqueue::DropConsumed()
{
    vantu::MutexLock lock(mutex_);
    FreeConsumedLocked();
}
