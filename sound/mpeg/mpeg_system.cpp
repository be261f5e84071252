// The demultiplexer: buffered reading of the source, the search for the first
// header, one unit per step into the queues, seeking and the length and time
// queries.  Every use of the source and the buffer runs under the mutex.
#include "sound/mpeg/mpeg_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "sound/core/mutex_lock.h"
#include "sound/mpeg/mpeg_units.h"

using namespace mpeg_units;

namespace {

constexpr int kRefillBlock = 4096;
constexpr int64_t kRefillBelow = MPEG_BUFFER_SIZE / 2;
constexpr int kSearchPasses = 20;
const char kNoMpegData[] = "Could not find the beginning of MPEG data\n";

bool IsSliceOrPictureId(uint8_t id) { return id <= 0xAF; }

} // namespace

bool MPEGsystem_MatchStartCode(const uint8_t *bytes, uint32_t code, uint32_t mask)
{
    return Match(bytes, code, mask);
}

double MPEGsystem_ReadTimeStamp(const uint8_t *bytes) { return TimeStamp(bytes); }

MPEGsystem::MPEGsystem() { queues_.push_back(nullptr); }

MPEGsystem::MPEGsystem(QEL_RWops *source)
    : source_(source), buffer_(new (std::nothrow) uint8_t[MPEG_BUFFER_SIZE]),
      request_(QEL_CreateSemaphore(0)), mutex_(QEL_CreateMutex())
{
    queues_.push_back(nullptr);
    if (!buffer_ || !request_ || !mutex_) {
        error_flag_ = true;
        error_.SetText("Out of memory");
        return;
    }
    NewQueue(MPEG_SYSTEM_STREAMID);

    if (!FindFirstHeader()) {
        error_flag_ = true;
        error_.SetText("%s", kNoMpegData);
        return;
    }
    running_ = true;
    const int rewinds = rewinds_;
    for (int pass = 1;; ++pass) {
        RequestData();
        const bool ok = WaitForData();
        if (!ok || AtEnd() || rewinds_ != rewinds)
            break;
        bool audio = false, video = false;
        for (MPEGqueue **q = Queues(); *q; ++q) {
            const uint8_t id = (*q)->StreamId();
            audio |= (id & 0xF0) == 0xC0;
            video |= (id & 0xF0) == 0xE0;
        }
        if (pass <= kSearchPasses ? (audio && video) : (audio || video))
            break;
    }
}

MPEGsystem::~MPEGsystem()
{
    Halt();
    if (request_)
        QEL_DestroySemaphore(request_);
    if (mutex_)
        QEL_DestroyMutex(mutex_);
    for (MPEGqueue *q : queues_)
        delete q;
}

MPEGqueue *MPEGsystem::NewQueue(uint8_t id)
{
    auto *queue = new (std::nothrow) MPEGqueue(this, id);
    if (queue)
        AddQueue(queue);
    return queue;
}

void MPEGsystem::AddQueue(MPEGqueue *queue)
{
    vantu::MutexLock lock(mutex_);
    queues_.back() = queue;
    queues_.push_back(nullptr);
}

MPEGqueue *MPEGsystem::FindQueue(uint8_t id)
{
    vantu::MutexLock lock(mutex_);
    for (MPEGqueue *q : queues_)
        if (q && q->StreamId() == id)
            return q;
    return nullptr;
}

uint8_t MPEGsystem::MatchQueueId(uint8_t id, uint8_t mask)
{
    vantu::MutexLock lock(mutex_);
    for (MPEGqueue *q : queues_)
        if (q && ((q->StreamId() ^ id) & mask) == 0)
            return q->StreamId();
    return 0;
}

void MPEGsystem::ResetQueues()
{
    vantu::MutexLock lock(mutex_);
    for (MPEGqueue *q : queues_)
        if (q)
            q->Reset();
}

void MPEGsystem::EndQueues()
{
    vantu::MutexLock lock(mutex_);
    for (MPEGqueue *q : queues_)
        if (q)
            q->InsertPacket(nullptr, 0, -1.0);
}

void MPEGsystem::Halt()
{
    if (running_.exchange(false))
        ResetQueues();
}

int MPEGsystem::QueuedBytesBesides(const MPEGqueue *queue)
{
    vantu::MutexLock lock(mutex_);
    int64_t total = 0;
    for (MPEGqueue *q : queues_)
        if (q && q != queue)
            total += std::max(0, q->QueuedBytes());
    return int(std::min<int64_t>(total, INT32_MAX));
}

void MPEGsystem::Advance(int64_t bytes)
{
    pointer_ += bytes;
    if (queues_[0])
        queues_[0]->AddPosition(uint32_t(bytes));
}

void MPEGsystem::SetSeekError()
{
    // A source that cannot seek at all is no error: it just plays once.
    if (errno != ESPIPE) {
        error_flag_ = true;
        error_.SetText("%s", std::strerror(errno));
    }
}

// ---- reading ---------------------------------------------------------------

void MPEGsystem::RefillBuffer()
{
    vantu::MutexLock lock(mutex_);
    const int64_t remaining = read_size_ - pointer_;
    if (remaining >= kRefillBelow)
        return;
    if (remaining < 0) {
        // A payload passed over ran beyond the data: the stream is cut.
        error_flag_ = true;
        return;
    }
    uint8_t *start = buffer_.get();
    std::memmove(start, start + pointer_, size_t(remaining));
    const int to_read = int((MPEG_BUFFER_SIZE - remaining) / kRefillBlock * kRefillBlock);
    int got = 0;
    while (got < to_read) {
        const int n = source_->read(source_, start + remaining + got, 1, to_read - got);
        if (n < 0) {
            std::fprintf(stderr, "Read: %s\n", std::strerror(errno));
            error_flag_ = true;
            break;
        }
        if (n == 0)
            break;
        got += std::min(n, to_read - got);
    }
    read_total_ += got;
    ++packet_total_;
    read_size_ = got + remaining;
    pointer_ = 0;
    if (read_size_ == 0)
        end_flag_ = true;
}

// ---- finding the first header ---------------------------------------------

// A frame header where the next one, when the buffer holds it, is another
// of the same layer and rate.  Two bytes FF Fx and a plausible third are
// common inside compressed data; without the second header any file with
// such bytes (an MPEG 2.5 file, a file of noise) would be taken for MPEG
// audio and decoded into noise.
bool MPEGsystem::AudioAligned()
{
    AudioFrame frame, next;
    if (Left() < 4 || !ParseAudioFrame(Here(), &frame))
        return false;
    if (Left() < int64_t(frame.size) + 4)
        return true;
    return ParseAudioFrame(Here() + frame.size, &next) && next.layer == frame.layer && next.rate == frame.rate;
}

bool MPEGsystem::VideoAligned() { return Left() >= 4 && Match(Here(), kSequenceHeaderCode); }

bool MPEGsystem::GroupAligned() { return Left() >= 4 && Match(Here(), kGroupCode); }

bool MPEGsystem::SystemAligned() { return SystemAlignedAt(pointer_); }

// Pack headers and packets follow one another up to the end of the buffered
// data.  A unit that the end of the data cuts short, and the end code, count
// as reaching the end: without that a stream that ends inside the buffer, or
// whose buffer happens to end inside a packet header, would not be taken for
// a system stream.
bool MPEGsystem::SystemAlignedAt(int64_t at)
{
    const uint8_t *base = buffer_.get();
    bool any = false;
    while (at < read_size_) {
        const int64_t left = read_size_ - at;
        const uint8_t *b = base + at;
        if (left < 4)
            return any;
        if (Match(b, kPackCode)) {
            if (left <= 12)
                return true;
            at += 12;
        } else if (Match(b, kEndCode)) {
            at += 4;
        } else {
            Packet packet;
            const Unit unit = ParsePacket(b, left, 0.0, &packet);
            if (unit == Unit::CutShort)
                return true;
            if (unit != Unit::Accepted)
                return false;
            at += int64_t(packet.header_size) + packet.payload_size;
        }
        any = true;
    }
    return true;
}

bool MPEGsystem::SearchHeader(bool (MPEGsystem::*aligned)())
{
    vantu::MutexLock lock(mutex_);
    RefillBuffer();
    while (!AtEnd()) {
        if (aligned ? (this->*aligned)() : (AudioAligned() || SystemAligned() || VideoAligned()))
            return true;
        // Every header starts with 0xFF (a frame sync) or 00 00 01 (a start
        // code): the bytes before the next 0xFF or 0x00 are stepped over at
        // once, as the byte-by-byte search would have done.
        const uint8_t *b = Here();
        const int64_t left = Left();
        int64_t step = 1;
        while (step < left && b[step] != 0xFF && b[step] != 0x00)
            ++step;
        Advance(step);
        if (Left() < kRefillBelow)
            RefillBuffer();
    }
    return false;
}

bool MPEGsystem::FindFirstHeader() { return SearchHeader(nullptr); }

bool MPEGsystem::FindNextHeader()
{
    switch (queues_[0] ? queues_[0]->StreamId() : 0) {
    case MPEG_AUDIO_STREAMID: return SearchHeader(&MPEGsystem::AudioAligned);
    case MPEG_VIDEO_STREAMID: return SearchHeader(&MPEGsystem::GroupAligned);
    default: return SearchHeader(&MPEGsystem::SystemAligned);
    }
}

void MPEGsystem::BeginDemux()
{
    vantu::MutexLock lock(mutex_);
    if (running_)
        return;
    if (!FindNextHeader() && !AtEnd()) {
        error_flag_ = true;
        error_.SetText("%s", kNoMpegData);
    }
    running_ = true;
}

// ---- the request protocol --------------------------------------------------

void MPEGsystem::RequestData()
{
    if (request_)
        QEL_SemPost(request_);
}

bool MPEGsystem::WaitForData()
{
    while (DemuxStep()) {
    }
    return !error_flag_;
}

// At the end of the data every queue is marked ended and the source goes back
// to its start, so that demultiplexing can begin again from there.
bool MPEGsystem::RewindAtEnd()
{
    EndQueues();
    ++rewinds_;
    if (source_->seek(source_, 0, QEL_RW_SEEK_SET) < 0) {
        SetSeekError();
        return false;
    }
    read_size_ = 0;
    read_total_ = 0;
    packet_total_ = 0;
    pointer_ = 0;
    end_flag_ = false;
    error_flag_ = false;
    if (!FindFirstHeader()) {
        error_flag_ = true;
        error_.SetText("%s", kNoMpegData);
    }
    return false;
}

bool MPEGsystem::DemuxStep()
{
    if (!mutex_)
        return false;
    vantu::MutexLock lock(mutex_);
    if (AtEnd())
        return RewindAtEnd();
    // Taking the request and running its unit is one step under the mutex:
    // two threads can never both see one request and one of them park.
    if (QEL_SemTryWait(request_) != 0)
        return false;
    FillBuffer();
    return true;
}

int MPEGsystem::DemuxLoop()
{
    running_ = true;
    while (running_ && DemuxStep()) {
    }
    running_ = false;
    return 1;
}

// ---- one unit ----------------------------------------------------------------

void MPEGsystem::ReadSystemHeader(int64_t start)
{
    // The stream entries sit at a fixed place behind the header's fixed part;
    // each names a stream by an id with its top bit set.  The scan stops at the
    // buffered data whatever the header claims.
    const int64_t before = pointer_;
    int64_t at = start + 12;
    pointer_ = std::min(at, read_size_);
    const uint8_t *base = buffer_.get();
    while (at + 3 <= read_size_ && (base[at] & 0x80)) {
        const uint8_t id = base[at];
        if (!FindQueue(id))
            NewQueue(id);
        at += 3;
        pointer_ = at;
    }
    if (pointer_ > before)
        queues_[0]->AddPosition(uint32_t(pointer_ - before));
    bool have_video = false;
    for (MPEGqueue *q : queues_)
        have_video |= q && (q->StreamId() & 0xF0) == 0xE0;
    if (!have_video && pointer_ + 4 <= read_size_ && base[pointer_ + 3] == 0xB3)
        NewQueue(MPEG_VIDEO_STREAMID);
}

// A unit of a bare stream at the read pointer: video headers up to the next
// picture data, or one audio frame.  Relabels the system queue when it first
// knows what the stream is.
uint8_t MPEGsystem::BareUnit(int64_t *payload_size)
{
    MPEGqueue *system = queues_[0];
    const uint8_t *b = Here();
    const int64_t left = Left();
    int64_t size = 0;
    auto at = [&](int64_t n) { return left - size > n; };
    for (;;) {
        if (at(12) && Match(b + size, kSequenceHeaderCode)) {
            frame_time_ = 1.0 / PictureRate(b[size + 7] & 0x0F);
            system->SetStreamId(MPEG_VIDEO_STREAMID);
            size += 12;
            continue;
        }
        break;
    }
    while (at(8) && Match(b + size, kGroupCode))
        size += 8;
    while (at(8) && Match(b + size, kPictureCode)) {
        size += 12;
        stream_timestamp_ += frame_time_;
    }
    while (at(3) && Match(b + size, 0x00000100, 0xFFFFFF00) && b[size + 3] >= 0x01 && b[size + 3] <= 0xAF)
        size += 4;

    AudioFrame frame;
    if (left - size >= 4 && ParseAudioFrame(b + size, &frame)) {
        size = frame.size;
        frame_time_ = frame.seconds;
        system->SetStreamId(MPEG_AUDIO_STREAMID);
        stream_timestamp_ += frame.seconds;
    } else {
        // Up to the next start code of picture data; a unit never ends where
        // it starts, so the step always moves on.
        int64_t end = left;
        for (int64_t i = std::max<int64_t>(size, 1); i + 4 <= left; ++i) {
            if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
                const uint8_t id = b[i + 3];
                if (IsSliceOrPictureId(id) || id == 0xB8 || id == 0xB3) {
                    end = i;
                    break;
                }
            }
        }
        size = end;
    }
    *payload_size = size;
    const uint8_t id = system->StreamId();
    return id == MPEG_SYSTEM_STREAMID ? 0 : id;
}

int MPEGsystem::CountZeroPadding(const uint8_t *bytes, int count)
{
    int i = 0;
    while (i + 4 <= count && Word(bytes + i) == 0)
        ++i;
    if (i + 4 > count)
        return 0;
    if (Word(bytes + i) == 0x00000001)
        ++i;
    return i;
}

// Steps over a payload that is not delivered.  One that reaches beyond the
// buffered data leaves the pointer behind it, which the next refill takes for
// a cut stream.
void MPEGsystem::PassOver(int64_t bytes)
{
    Advance(bytes);
    RequestData();
}

uint8_t MPEGsystem::FillBuffer()
{
    vantu::MutexLock lock(mutex_);
    RefillBuffer();
    if (AtEnd()) {
        RequestData();
        return 0;
    }
    Advance(CountZeroPadding(Here(), int(Left())));

    if (Left() > 12 && Match(Here(), kPackCode)) {
        pack_time_ = TimeStamp(Here() + 4);
        Advance(12);
    }

    uint8_t id = 0;
    int64_t payload = 0;
    int64_t header_start = pointer_;
    Packet packet;
    if (ParsePacket(Here(), Left(), pack_time_, &packet) == Unit::Accepted) {
        Advance(packet.header_size);
        id = packet.stream_id;
        payload = packet.payload_size;
        stream_timestamp_ = packet.timestamp;
    } else if (Left() >= 4 && (Match(Here(), kEndCode) || Match(Here(), kSequenceEndCode))) {
        // The video decoder has to see the end of its sequence.
        payload = 4;
        for (MPEGqueue *q : queues_)
            if (q && (q->StreamId() & 0xF0) == 0xE0) {
                id = q->StreamId();
                break;
            }
    } else if (queues_.size() > 2) {
        // A system stream that lost its place.
        Advance(1);
        FindNextHeader();
        RequestData();
        return 0;
    } else {
        id = BareUnit(&payload);
    }

    if (AtEnd()) {
        RequestData();
        return 0;
    }
    const bool beyond = payload > MPEG_BUFFER_SIZE || payload > Left();

    if (skip_target_ > pack_time_) {
        const int whole = int(pack_time_);
        if (whole % 60 % 5 == 0) {
            const int target = int(skip_target_);
            std::fprintf(stderr, "Skiping to %02d:%02d (%02d:%02d)\r", target / 60, target % 60, whole / 60,
                         whole % 60);
        }
        PassOver(payload);
        return 0;
    }

    if (id == MPEG_SYSTEM_STREAMID) {
        ReadSystemHeader(header_start);
        RequestData();
        return id;
    }
    if (id == 0) {
        PassOver(payload);
        return 0;
    }
    MPEGqueue *queue = FindQueue(id);
    if (!queue && ((id & 0xF0) == 0xC0 || (id & 0xF0) == 0xE0))
        queue = NewQueue(id);
    if (!queue) {
        PassOver(payload);
        return id;
    }
    if (beyond) {
        // Cut off by the end of the source, or longer than any buffer: the
        // stream ends here for this queue.
        queue->InsertPacket(nullptr, 0, stream_timestamp_);
        error_flag_ = true;
        pointer_ = read_size_;
        return id;
    }
    if (payload > 0) {
        queue->InsertPacket(Here(), uint32_t(payload), stream_timestamp_);
        pointer_ += payload;
    }
    return id;
}

// ---- seeking and queries ---------------------------------------------------

bool MPEGsystem::SeekToByte(int offset)
{
    if (!mutex_)
        return false;
    Halt();
    {
        vantu::MutexLock lock(mutex_);
        if (source_->seek(source_, offset, QEL_RW_SEEK_SET) < 0) {
            SetSeekError();
            return false;
        }
        pointer_ = 0;
        read_size_ = 0;
        packet_total_ = 0;
        read_total_ = offset;
        end_flag_ = false;
        error_flag_ = false;
        pack_time_ = 0.0;
        skip_target_ = -1.0;
        ResetQueues();
        queues_[0]->SetPosition(uint32_t(offset));
    }
    BeginDemux();
    return true;
}

void MPEGsystem::SkipSeconds(double seconds)
{
    vantu::MutexLock lock(mutex_);
    if (skip_target_ < pack_time_)
        skip_target_ = pack_time_;
    skip_target_ += seconds;
}

bool MPEGsystem::SavePosition(int *saved)
{
    *saved = source_->seek(source_, 0, QEL_RW_SEEK_CUR);
    if (*saved < 0) {
        SetSeekError();
        return false;
    }
    return true;
}

bool MPEGsystem::RestorePosition(int saved)
{
    if (source_->seek(source_, saved, QEL_RW_SEEK_SET) < 0) {
        SetSeekError();
        return false;
    }
    return true;
}

int MPEGsystem::ByteLength()
{
    if (!mutex_)
        return 0;
    vantu::MutexLock lock(mutex_);
    int saved;
    if (!SavePosition(&saved))
        return 0;
    const int end = source_->seek(source_, 0, QEL_RW_SEEK_END);
    if (end < 0) {
        SetSeekError();
        return 0;
    }
    if (!RestorePosition(saved))
        return 0;
    return end;
}

int MPEGsystem::BytePosition()
{
    vantu::MutexLock lock(mutex_);
    int64_t total = 0;
    for (MPEGqueue *q : queues_)
        if (q)
            total += q->Position();
    return int(std::min<int64_t>(total, ByteLength()));
}

namespace {

// Reads up to size bytes at offset (the position is the caller's to restore);
// the count, or -1.
int ReadAt(QEL_RWops *source, int offset, uint8_t *block, int size)
{
    if (source->seek(source, offset, QEL_RW_SEEK_SET) < 0)
        return -1;
    int got = 0;
    while (got < size) {
        const int n = source->read(source, block + got, 1, size - got);
        if (n <= 0)
            break;
        got += std::min(n, size - got);
    }
    return got;
}

// The first audio frame from byte 0, for the duration of a bare audio stream.
bool FirstFrame(QEL_RWops *source, uint8_t *block, AudioFrame *frame)
{
    for (int offset = 0;; offset += MPEG_BUFFER_SIZE - 3) {
        const int got = ReadAt(source, offset, block, MPEG_BUFFER_SIZE);
        if (got < 4)
            return false;
        for (int i = 0; i + 4 <= got; ++i)
            if (ParseAudioFrame(block + i, frame))
                return true;
        if (got < MPEG_BUFFER_SIZE)
            return false;
    }
}

} // namespace

double MPEGsystem::Duration()
{
    if (!mutex_)
        return 0.0;
    vantu::MutexLock lock(mutex_);
    const int length = ByteLength();
    int saved;
    if (!SavePosition(&saved))
        return 0.0;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[MPEG_BUFFER_SIZE + 12]);
    if (!block)
        return 0.0;
    double result = 0.0;
    const uint8_t kind = queues_[0]->StreamId();
    if (kind == MPEG_AUDIO_STREAMID) {
        AudioFrame frame;
        if (FirstFrame(source_, block.get(), &frame))
            result = double(length) * frame.seconds / double(frame.size);
    } else if (kind == MPEG_SYSTEM_STREAMID || kind == MPEG_VIDEO_STREAMID) {
        // Backwards from the end, a block at a time (each reaching a few bytes
        // into the next, so that a header across the boundary is whole), to
        // the last pack header or group of pictures.
        const uint32_t code = kind == MPEG_SYSTEM_STREAMID ? kPackCode : kGroupCode;
        const int need = kind == MPEG_SYSTEM_STREAMID ? 9 : 7;
        bool found = false;
        for (int end = length; end > 0 && !found;) {
            const int start = std::max(0, end - MPEG_BUFFER_SIZE);
            const int want = std::min(length, end + 12) - start;
            const int got = ReadAt(source_, start, block.get(), want);
            if (got < 0)
                break;
            for (int i = got - need; i >= 0; --i) {
                const uint8_t *b = block.get() + i;
                if (!Match(b, code))
                    continue;
                if (kind == MPEG_SYSTEM_STREAMID) {
                    result = TimeStamp(b + 4);
                } else {
                    const int hours = (b[4] >> 2) & 0x1F;
                    const int minutes = (b[4] & 3) << 4 | b[5] >> 4;
                    const int seconds = (b[5] & 7) << 3 | b[6] >> 5;
                    result = hours * 3600.0 + minutes * 60.0 + seconds;
                }
                found = true;
                break;
            }
            end = start;
        }
    }
    if (!RestorePosition(saved))
        return 0.0;
    return result;
}

double MPEGsystem::TimeAtByte(int offset)
{
    if (offset < 0 || !mutex_)
        return -1.0;
    vantu::MutexLock lock(mutex_);
    if (queues_[0]->StreamId() != MPEG_AUDIO_STREAMID)
        return -1.0;
    const int length = ByteLength();
    int saved;
    if (!SavePosition(&saved))
        return -1.0;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[MPEG_BUFFER_SIZE]);
    double result = -1.0;
    AudioFrame frame;
    if (block && FirstFrame(source_, block.get(), &frame))
        result = double(offset == 0 ? length : offset) * frame.seconds / double(frame.size);
    RestorePosition(saved);
    return result;
}
