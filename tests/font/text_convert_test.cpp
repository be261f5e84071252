/*
 * text_convert_test.cpp - Latin-1 and UTF-8 texts into UCS-2 units, with
 * invalid and cut-short UTF-8, read from buffers exactly as long as the text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "font/text_convert.h"

namespace {

// Converts bytes held in a heap block of exactly their length, so a read past
// the end is caught by the address sanitizer.
std::vector<uint16_t> Utf8(const std::string &bytes) {
    std::unique_ptr<char[]> exact(new char[bytes.size() ? bytes.size() : 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    std::vector<uint16_t> units(bytes.size() + 1, 0xAAAA);
    KRT_UTF8ToUCS2(units.data(), exact.get(), static_cast<int>(bytes.size()));
    std::vector<uint16_t> out;
    for (uint16_t u : units) {
        if (u == 0) {
            return out;
        }
        out.push_back(u);
    }
    ADD_FAILURE() << "no terminating unit";
    return out;
}

TEST(TextConvert, Utf8SequencesGiveOneUnitEach) {
    struct Case {
        std::string bytes;
        std::vector<uint16_t> units;
    };
    const Case cases[] = {
        {"", {}},
        {"Ab~", {'A', 'b', '~'}},
        {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xEF\xBB\xBF", {0xFEFF}},
        // Above U+FFFF only the low 16 bits survive: U+1F600 gives 0xF600.
        {"\xF0\x9F\x98\x80!", {0xF600, '!'}},
        // Stray continuation bytes stand for themselves.
        {"\x80\xBF", {0x80, 0xBF}},
        // Continuations are taken as they come: only their low 6 bits count.
        {"\xC3" "A", {0xC1}},
        {"\xE2" "ab" "c", {0x2000 | (('a' & 0x3F) << 6) | ('b' & 0x3F), 'c'}},
        // A lead byte the end cuts short yields nothing, and nothing is read
        // past the end.
        {"ok\xC3", {'o', 'k'}},
        {"ok\xE2\x82", {'o', 'k'}},
        {"\xF0\x9F\x98", {}},
        {"\xFF", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Utf8(c.bytes), c.units);
    }
}

TEST(TextConvert, Latin1BytesAreTheirOwnCodes) {
    const char text[] = "A\xE9\xFF\x80";
    uint16_t units[5];
    KRT_Latin1ToUCS2(units, text, 4);
    EXPECT_EQ(units[0], 'A');
    EXPECT_EQ(units[1], 0xE9);
    EXPECT_EQ(units[2], 0xFF);
    EXPECT_EQ(units[3], 0x80);
    EXPECT_EQ(units[4], 0);
}

TEST(TextConvert, SwapExchangesTheBytes) {
    EXPECT_EQ(KRT_Swap16(0x1234), 0x3412);
    EXPECT_EQ(KRT_Swap16(0xFEFF), 0xFFFE);
    EXPECT_EQ(KRT_Swap16(0x00FF), 0xFF00);
}

TEST(TextConvert, WrapperStartsWithTheNativeMark) {
    krt::UCS2Text latin1("h\xE9", KRT_Latin1ToUCS2);
    ASSERT_NE(latin1.units(), nullptr);
    EXPECT_EQ(latin1.units()[0], 0xFEFF);
    EXPECT_EQ(latin1.units()[1], 'h');
    EXPECT_EQ(latin1.units()[2], 0xE9);
    EXPECT_EQ(latin1.units()[3], 0);
    krt::UCS2Text utf8("h\xC3\xA9", KRT_UTF8ToUCS2);
    ASSERT_NE(utf8.units(), nullptr);
    EXPECT_EQ(utf8.units()[2], 0xE9);
    EXPECT_EQ(utf8.units()[3], 0);
}

}  // namespace
