// The reference-counted stream: two owners close it, the last close closes
// the stream it wraps; everything else passes through.
#include <gtest/gtest.h>

#include "sound/core/decoder.h"
#include "sound/support/sound_test_support.h"

namespace {

using namespace vantu_test;

TEST(RefCountedStream, TheLastCloseClosesTheWrappedStream)
{
    int closes = 0;
    QEL_RWops *inner = FaultyStream(Bytes{1, 2, 3, 4, 5}, FaultPlan{-1, 0, true, &closes});
    QEL_RWops *counted = RWops_RWRefCounter_new(inner);
    ASSERT_NE(counted, nullptr);
    Vantu_RefCounterAddRef(counted);

    uint8_t buf[3];
    EXPECT_EQ(counted->seek(counted, 1, QEL_RW_SEEK_SET), 1);
    EXPECT_EQ(counted->read(counted, buf, 1, 3), 3);
    EXPECT_EQ(buf[0], 2);
    EXPECT_EQ(counted->seek(counted, 0, QEL_RW_SEEK_CUR), 4);
    EXPECT_EQ(counted->write(counted, buf, 1, 1), inner->write(inner, buf, 1, 1));

    EXPECT_EQ(counted->close(counted), 0);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(counted->read(counted, buf, 1, 1), 1);   // the other owner still reads
    EXPECT_EQ(counted->close(counted), 0);             // the wrapped close's result
    EXPECT_EQ(closes, 1);
}

TEST(RefCountedStream, ANullStreamIsRefusedWithQel12sText)
{
    QEL_ClearError();
    EXPECT_EQ(RWops_RWRefCounter_new(nullptr), nullptr);
    EXPECT_STREQ(QEL_GetError(), "NULL argument to RWops_RWRefCounter_new().");
    Vantu_RefCounterAddRef(nullptr);
}

class RefCountedSample : public LibraryTest {};

// A sample whose stream was replaced by a wrapper with one reference (what
// the MPEG adapter leaves after a refusal) closes the caller's stream once.
TEST_F(RefCountedSample, ASampleOverAWrapperClosesTheCallersStreamOnce)
{
    int closes = 0;
    QEL_RWops *inner = FaultyStream(ReadFile("wav/pcm_u8_mono_8000.wav"), FaultPlan{-1, 0, true, &closes});
    Vantu_Sample *sample = Vantu_NewSample(RWops_RWRefCounter_new(inner), "wav", nullptr, 4096);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(DecodeToEnd(sample), ReadFile("wav/pcm_u8_mono_8000.u8"));
    Vantu_FreeSample(sample);
    EXPECT_EQ(closes, 1);
}

} // namespace
