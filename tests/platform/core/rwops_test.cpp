/*
 * Exercises the stream interface over memory and stdio files, along with the helpers that read and
 * write integers in a given byte order. The streams are used through function pointers in
 * QEL_RWops, and the integer helpers work on top of the same streams. Reads, writes and seeks
 * share one position, so the tests seek back before reading again. Each successfully opened stream
 * is closed through its own close entry.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "qel.h"

namespace {

TEST(MemStream, SeekClampsAndRefusesUnknownWhence)
{
    std::array<uint8_t, 10> bytes{};
    QEL_RWops *rw = QEL_RWFromMem(bytes.data(), 10);
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(rw->seek(rw, 0, QEL_RW_SEEK_END), 10);
    // Position 15 would lie past the 10 bytes, so it is held at 10. The next seek would reach -10
    // and is held at 0.
    EXPECT_EQ(rw->seek(rw, 5, QEL_RW_SEEK_END), 10);
    EXPECT_EQ(rw->seek(rw, -20, QEL_RW_SEEK_CUR), 0);
    EXPECT_EQ(rw->seek(rw, 3, QEL_RW_SEEK_SET), 3);
    EXPECT_EQ(rw->seek(rw, 0, 3), -1);
    EXPECT_STREQ(QEL_GetError(), "Unknown value for 'whence'");
    EXPECT_EQ(rw->close(rw), 0);
}

TEST(MemStream, ReadCountsWholeObjectsAndConsumesTheTail)
{
    std::array<uint8_t, 10> bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    QEL_RWops *rw = QEL_RWFromConstMem(bytes.data(), 10);
    uint8_t out[12] = {};
    // Twelve bytes are asked for and ten are there. Only two whole objects of 4 count, yet the
    // last two bytes are copied and consumed as well.
    EXPECT_EQ(rw->read(rw, out, 4, 3), 2);
    EXPECT_EQ(out[9], 9);
    EXPECT_EQ(rw->seek(rw, 0, QEL_RW_SEEK_CUR), 10);
    EXPECT_EQ(rw->read(rw, out, 1, 1), 0);
    rw->seek(rw, 0, QEL_RW_SEEK_SET);
    EXPECT_EQ(rw->read(rw, out, 1, 0), 0);
    // The product is 2 to the power of 32, which wraps to 0 in 32 bits. Nothing is read and the
    // position stays at 0.
    EXPECT_EQ(rw->read(rw, out, 0x10000, 0x10000), 0);
    EXPECT_EQ(rw->seek(rw, 0, QEL_RW_SEEK_CUR), 0);
    rw->close(rw);
}

TEST(MemStream, WriteStopsAtTheEnd)
{
    std::array<uint8_t, 10> bytes{};
    const uint8_t src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    QEL_RWops *rw = QEL_RWFromMem(bytes.data(), 10);
    rw->seek(rw, 2, QEL_RW_SEEK_SET);
    // From position 2 there is room for 8 bytes, so two of the three objects fit: source values 1
    // to 8 land in bytes 2 to 9.
    EXPECT_EQ(rw->write(rw, src, 4, 3), 2);
    EXPECT_EQ(rw->seek(rw, 0, QEL_RW_SEEK_CUR), 10);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[9], 8);
    EXPECT_EQ(rw->write(rw, src, -1, 1), 0);
    // Objects of size 0 need no room, so all five count as written even at the end of the buffer.
    EXPECT_EQ(rw->write(rw, src, 0, 5), 5);
    rw->close(rw);
}

TEST(MemStream, ReadOnlyRefusesWrites)
{
    const uint8_t bytes[4] = {};
    QEL_RWops *rw = QEL_RWFromConstMem(bytes, 4);
    // A refused write gives -1, unlike a full buffer, which gives a count of 0.
    EXPECT_EQ(QEL_WriteLE16(rw, 1), -1);
    EXPECT_STREQ(QEL_GetError(), "Can't write to read-only memory");
    rw->close(rw);
}

TEST(EndianIO, ReadersTakeTheNamedByteOrder)
{
    const uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QEL_RWops *rw = QEL_RWFromConstMem(b, 8);
    EXPECT_EQ(QEL_ReadLE16(rw), 0x201);
    rw->seek(rw, 0, QEL_RW_SEEK_SET);
    EXPECT_EQ(QEL_ReadBE16(rw), 0x102);
    rw->seek(rw, 0, QEL_RW_SEEK_SET);
    EXPECT_EQ(QEL_ReadLE32(rw), 0x04030201u);
    rw->seek(rw, 0, QEL_RW_SEEK_SET);
    EXPECT_EQ(QEL_ReadBE32(rw), 0x01020304u);
    rw->seek(rw, 0, QEL_RW_SEEK_SET);
    EXPECT_EQ(QEL_ReadLE64(rw), 0x0807060504030201ull);
    rw->seek(rw, 0, QEL_RW_SEEK_SET);
    EXPECT_EQ(QEL_ReadBE64(rw), 0x0102030405060708ull);
    // A short read gives 0, not what a buffer happened to hold.
    rw->seek(rw, 7, QEL_RW_SEEK_SET);
    // Only one byte is left at position 7, too few for the four needed.
    EXPECT_EQ(QEL_ReadBE32(rw), 0u);
    rw->close(rw);
}

TEST(EndianIO, WritersRoundTrip)
{
    uint8_t b[32] = {};
    QEL_RWops *rw = QEL_RWFromMem(b, sizeof b);
    EXPECT_EQ(QEL_WriteBE32(rw, 0x102), 1);
    EXPECT_EQ(QEL_WriteLE64(rw, 1), 1);
    EXPECT_EQ(QEL_WriteBE16(rw, 0xABCD), 1);
    EXPECT_EQ(QEL_WriteLE16(rw, 0xABCD), 1);
    EXPECT_EQ(QEL_WriteLE32(rw, 0xDEADBEEF), 1);
    EXPECT_EQ(QEL_WriteBE64(rw, 0x1122334455667788ull), 1);
    // The first 12 bytes show the order in memory: 0x102 with its high byte first, then the 64-bit
    // 1 with its low byte first.
    const uint8_t expect[] = {0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(b, expect, sizeof expect), 0);
    rw->seek(rw, 0, QEL_RW_SEEK_SET);
    EXPECT_EQ(QEL_ReadBE32(rw), 0x102u);
    EXPECT_EQ(QEL_ReadLE64(rw), 1u);
    EXPECT_EQ(QEL_ReadBE16(rw), 0xABCD);
    EXPECT_EQ(QEL_ReadLE16(rw), 0xABCD);
    EXPECT_EQ(QEL_ReadLE32(rw), 0xDEADBEEFu);
    EXPECT_EQ(QEL_ReadBE64(rw), 0x1122334455667788ull);
    rw->close(rw);
}

TEST(FileStream, OpenFailuresSayWhy)
{
    // An empty name and a missing mode are refused with the same text, before any file is opened.
    EXPECT_EQ(QEL_RWFromFile("", "rb"), nullptr);
    EXPECT_STREQ(QEL_GetError(), "QEL_RWFromFile(): No file or no mode specified");
    EXPECT_EQ(QEL_RWFromFile("x", nullptr), nullptr);
    EXPECT_STREQ(QEL_GetError(), "QEL_RWFromFile(): No file or no mode specified");
    EXPECT_EQ(QEL_RWFromFile("/nonexistent/file", "rb"), nullptr);
    EXPECT_STREQ(QEL_GetError(), "Couldn't open /nonexistent/file");
}

TEST(FileStream, SeekReadWriteThroughStdio)
{
    std::FILE *fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    QEL_RWops *rw = QEL_RWFromFP(fp, 0);
    EXPECT_EQ(QEL_WriteBE32(rw, 0xCAFEBABE), 1);
    // Besides checking the length, the seeks are needed because stdio wants a reposition between
    // writing and reading the same stream.
    EXPECT_EQ(rw->seek(rw, 0, QEL_RW_SEEK_END), 4);
    EXPECT_EQ(rw->seek(rw, -2, QEL_RW_SEEK_CUR), 2);
    // Two bytes back from the end of CA FE BA BE leaves BA BE to read.
    EXPECT_EQ(QEL_ReadBE16(rw), 0xBABE);
    EXPECT_EQ(rw->seek(rw, -1, QEL_RW_SEEK_SET), -1);
    EXPECT_STREQ(QEL_GetError(), "Error seeking in datastream");
    rw->close(rw);
    // Without autoclose the stdio stream stays open and usable.
    EXPECT_EQ(std::fseek(fp, 0, SEEK_SET), 0);
    // The big-endian write put the high byte first, and it has reached the stdio stream.
    EXPECT_EQ(std::fgetc(fp), 0xCA);
    std::fclose(fp);
}

} // namespace
