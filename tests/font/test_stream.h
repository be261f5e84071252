/*
 * test_stream.h - a byte stream over memory for the font tests, whose seeks
 * and reads can be made to fail, whose reads can be cut short, and which
 * counts its closes.
 */
#ifndef TESTS_FONT_TEST_STREAM_H
#define TESTS_FONT_TEST_STREAM_H

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "qel.h"

namespace krt_test {

// Serves a byte vector through the QEL_RWops callbacks, so that code taking a stream meets chosen
// failures at chosen positions. The constructor stores the object's address in the stream's user
// data, and Seek, Read and Close find the object again through it. Position and close count live
// in the object rather than in the stream, so a test can still read them after the stream has been
// closed and freed.
struct StreamBehaviour {
    bool seekable = true;
    int64_t seek_limit = INT64_MAX;  // absolute seeks beyond this position fail
    int64_t read_limit = INT64_MAX;  // reads at or beyond this position fail
    int max_chunk = INT_MAX;         // the most bytes one read hands over
};

class TestStream {
public:
    TestStream(std::vector<uint8_t> data, StreamBehaviour behaviour = {})
        : data_(std::move(data)), behaviour_(behaviour) {
        rw_ = QEL_AllocRW();
        rw_->seek = Seek;
        rw_->read = Read;
        rw_->write = Write;
        rw_->close = Close;
        rw_->hidden.unknown.data1 = this;
    }
    // rw_ is null here once Close has run, so the stream is freed just once whichever side ends
    // it.
    ~TestStream() {
        if (rw_) {
            QEL_FreeRW(rw_);
        }
    }
    TestStream(const TestStream &) = delete;
    TestStream &operator=(const TestStream &) = delete;

    QEL_RWops *rw() { return rw_; }
    int closes() const { return closes_; }
    int64_t position() const { return position_; }
    void SetPosition(int64_t position) { position_ = position; }

private:
    static TestStream *Self(QEL_RWops *rw) { return static_cast<TestStream *>(rw->hidden.unknown.data1); }

    static int Seek(QEL_RWops *rw, int offset, int whence) {
        TestStream *self = Self(rw);
        if (!self->behaviour_.seekable) {
            return -1;
        }
        int64_t base = whence == QEL_RW_SEEK_SET ? 0
                       : whence == QEL_RW_SEEK_CUR ? self->position_
                                                   : static_cast<int64_t>(self->data_.size());
        int64_t target = base + offset;
        // A seek exactly to the end is allowed. A refused seek leaves the position as it was.
        if (target < 0 || target > static_cast<int64_t>(self->data_.size()) || (whence == QEL_RW_SEEK_SET && target > self->behaviour_.seek_limit)) {
            return -1;
        }
        self->position_ = target;
        return static_cast<int>(target);
    }

    static int Read(QEL_RWops *rw, void *ptr, int size, int maxnum) {
        TestStream *self = Self(rw);
        // Only the starting position is tested: with a limit of 10, a read from 6 may still hand
        // over bytes beyond 10.
        if (self->position_ >= self->behaviour_.read_limit) {
            return -1;
        }
        int64_t left = static_cast<int64_t>(self->data_.size()) - self->position_;
        int64_t want = std::min<int64_t>(static_cast<int64_t>(size) * maxnum, self->behaviour_.max_chunk);
        // Only whole items are handed over: 10 bytes left and 5 items of 4 wanted give 8 bytes,
        // returned as 2 items.
        int64_t bytes = std::min(left, want) / size * size;
        std::memcpy(ptr, self->data_.data() + self->position_, static_cast<size_t>(bytes));
        self->position_ += bytes;
        return static_cast<int>(bytes / size);
    }

    static int Write(QEL_RWops *, const void *, int, int) { return -1; }

    static int Close(QEL_RWops *rw) {
        TestStream *self = Self(rw);
        ++self->closes_;
        QEL_FreeRW(rw);
        self->rw_ = nullptr;
        return 0;
    }

    std::vector<uint8_t> data_;
    StreamBehaviour behaviour_;
    QEL_RWops *rw_ = nullptr;
    int64_t position_ = 0;
    int closes_ = 0;
};

}  // namespace krt_test

#endif
