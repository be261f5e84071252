/*
 * mpeg_system.h - MPEGsystem, the demultiplexer: reads the player's byte
 * stream and cuts it into packets, one MPEGqueue per elementary stream.  It
 * reads MPEG-1 system streams (pack headers, the system header, packets with
 * their time stamps, padding) and bare streams of MPEG audio frames or MPEG-1
 * video without a system layer.  It finds where the MPEG data begin, tells the
 * length in bytes and seconds, seeks to a byte and skips forward by time in
 * system streams.
 *
 * There is no demultiplexer thread: a consumer whose queue runs dry posts a
 * request (RequestData) and runs the steps for it on its own thread
 * (WaitForData).  Every step, refill, seek and query runs under the
 * demultiplexer's mutex, which is recursive; a queue's mutex may be taken
 * inside it, never the other way round.
 *
 * The source is not owned: the player closes it.
 */
#ifndef VANTU_MPEG_SYSTEM_H
#define VANTU_MPEG_SYSTEM_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "qel_rwops.h"
#include "qel_thread.h"
#include "sound/mpeg/mpeg_errortext.h"
#include "sound/mpeg/mpeg_queue.h"

inline constexpr int MPEG_BUFFER_SIZE = 16384;

// Stream ids of the queues the player looks for, and of the system queue.
inline constexpr uint8_t MPEG_SYSTEM_STREAMID = 0xBB;
inline constexpr uint8_t MPEG_AUDIO_STREAMID = 0xC0;
inline constexpr uint8_t MPEG_VIDEO_STREAMID = 0xE0;

// While a queue that never received a packet is waited for, the other
// queues may hold at most this many bytes before the wait gives up: a stream
// that the system header announces but that has no packets would otherwise
// pull the whole file into memory.
inline constexpr int MPEG_ABSENT_STREAM_HOLD_LIMIT = 16 * 1024 * 1024;

class MPEGsystem {
public:
    // Finds the first header and reads far enough to know the streams.  Any
    // failure is in the error holder.
    explicit MPEGsystem(QEL_RWops *source);
    MPEGsystem();
    MPEGsystem(const MPEGsystem &) = delete;
    MPEGsystem &operator=(const MPEGsystem &) = delete;
    virtual ~MPEGsystem();

    virtual void BeginDemux();
    // Seeks the source; false on a failed seek (no text for a source that
    // cannot seek at all).  The caller must have stopped every reader.
    virtual bool SeekToByte(int offset);
    virtual int ByteLength();
    virtual double Duration();
    virtual double TimeAtByte(int offset);
    virtual bool FindFirstHeader();
    virtual bool FindNextHeader();
    // One demultiplexing unit; the stream id it handled, 0 when none.
    virtual uint8_t FillBuffer();
    virtual void RefillBuffer();

    // The queues, null-terminated; entry 0 is the system queue.  Only stable
    // while no reader runs (the demultiplexer adds queues as it meets them).
    MPEGqueue **Queues() { return queues_.data(); }
    MPEGqueue *FindQueue(uint8_t id);
    uint8_t MatchQueueId(uint8_t id, uint8_t mask);
    void AddQueue(MPEGqueue *queue);
    void ResetQueues();
    void EndQueues();
    void Halt();

    void RequestData();
    // Runs steps while requests are outstanding; false when the stream failed.
    bool WaitForData();
    bool DemuxStep();
    int DemuxLoop();
    bool AtEnd() const { return end_flag_ || error_flag_; }
    void ReturnToStart() { SeekToByte(0); }
    void SkipSeconds(double seconds);
    int BytePosition();
    // Bytes held by every queue but the given one (for the absent-stream
    // limit).
    int QueuedBytesBesides(const MPEGqueue *queue);

    // Bytes stepped over from the read pointer to land on a 00 00 01 prefix.
    static int CountZeroPadding(const uint8_t *bytes, int count);

    MPEGerrortext &Error() { return error_; }
    const MPEGerrortext &Error() const { return error_; }
    QEL_RWops *Source() const { return source_; }
    double FrameTime() const { return frame_time_; }

private:
    int64_t Left() const { return read_size_ - pointer_; }
    const uint8_t *Here() const { return buffer_.get() + pointer_; }
    void Advance(int64_t bytes);
    bool AudioAligned();
    bool SystemAligned();
    bool VideoAligned();
    bool SearchHeader(bool (MPEGsystem::*aligned)());
    bool GroupAligned();
    bool SystemAlignedAt(int64_t at);
    void ReadSystemHeader(int64_t start);
    void PassOver(int64_t bytes);
    MPEGqueue *NewQueue(uint8_t id);
    uint8_t BareUnit(int64_t *payload_size);
    bool RewindAtEnd();
    void SetSeekError();
    bool SavePosition(int *saved);
    bool RestorePosition(int saved);

    MPEGerrortext error_;
    QEL_RWops *source_ = nullptr;
    std::atomic<bool> running_{false};
    std::vector<MPEGqueue *> queues_;   // always ends with a null entry
    std::unique_ptr<uint8_t[]> buffer_;
    int64_t pointer_ = 0;               // read pointer, from the buffer start
    int64_t read_size_ = 0;             // bytes of data in the buffer
    int64_t read_total_ = 0;
    int packet_total_ = 0;
    QEL_Semaphore *request_ = nullptr;
    QEL_Mutex *mutex_ = nullptr;
    std::atomic<bool> end_flag_{false};
    std::atomic<bool> error_flag_{false};
    double frame_time_ = 0.0;
    double stream_timestamp_ = 0.0;
    double pack_time_ = 0.0;
    double skip_target_ = -1.0;
    int rewinds_ = 0;                   // times the data ran out
};

// Four bytes equal to code where mask has bits.
bool MPEGsystem_MatchStartCode(const uint8_t *bytes, uint32_t code, uint32_t mask);
// A 33-bit 90 kHz time stamp in five bytes, in seconds.
double MPEGsystem_ReadTimeStamp(const uint8_t *bytes);

#endif
