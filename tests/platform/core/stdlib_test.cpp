/*
 * Checks the QEL string-to-number, comparison and copy functions, the CPU feature flags and the
 * loading of shared objects, through their return values and error texts. The number, comparison
 * and mask tests feed a table of cases through one loop and print the input on a mismatch. The
 * loading tests depend on call order: the loaded object counts its own calls, and an error text is
 * read right after the call that failed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/core/cpu_features.h"
#include "qel.h"

namespace {

TEST(Strtoul, ScansAsTheLibraryDefinesIt)
{
    // The used column is the number of characters read, so 0 means the end pointer stays at the
    // start. With base 8, "19" gives 1 * 8 + 9 = 17 and uses both characters.
    const struct {
        const char *text;
        int base;
        uint32_t value;
        long used;
    } cases[] = {
        {"0x1F", 0, 31, 4},
        {"0X1F", 0, 0, 1},   // upper-case X is no prefix: decimal, stops at 'X'
        {"19", 8, 17, 2},    // digits are not checked against the base
        {"0x", 0, 0, 1},     // too short for a prefix: decimal
        {"ff", 16, 255, 2},
        {"0xff", 16, 255, 4},
        {"FFz", 16, 255, 2},
        {"-5", 10, 0, 0},    // no sign
        {" 5", 10, 0, 0},    // no blanks
        {"4294967296", 10, 0, 10}, // wraps without complaint
        {"12ab", 10, 12, 2}, // letters only in base 16
        {"", 10, 0, 0},
    };
    for (const auto &c : cases) {
        char *end = nullptr;
        EXPECT_EQ(QEL_strtoul(c.text, &end, c.base), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.used) << c.text;
    }
    EXPECT_EQ(QEL_strtoul("42", nullptr, 10), 42u);
}

TEST(Strtoull, KeepsSixtyFourBits)
{
    char *end = nullptr;
    EXPECT_EQ(QEL_strtoull("0x123456789ABCDEF0", &end, 0), 0x123456789ABCDEF0ull);
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(QEL_strtoull("18446744073709551615", nullptr, 10), UINT64_MAX);
    // One past UINT64_MAX is 2^64, which wraps to 0.
    EXPECT_EQ(QEL_strtoull("18446744073709551616", nullptr, 10), 0u);
}

TEST(Strncasecmp, FoldsAsciiLettersAndStopsAtEitherEnd)
{
    const struct {
        const char *a, *b;
        uint32_t n;
        int sign;
    } cases[] = {
        {"Disk", "dISK", 4, 0}, {"abc", "abd", 3, -1}, {"abd", "abc", 3, 1},
        {"abc", "ab", 10, 0},   // a string and its prefix compare equal
        {"abc", "xyz", 0, 0},   {"abX", "abY", 2, 0},  {"[", "{", 1, -1}, // '[' is not a letter
    };
    for (const auto &c : cases) {
        const int r = QEL_strncasecmp(c.a, c.b, c.n);
        // Only the sign is compared, since the table fixes no size for the difference. The bracket
        // pair is 32 apart, as upper and lower case letters are, so folding without a letter check
        // would call it equal.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b << " " << c.n;
    }
    EXPECT_EQ(QEL_strncasecmp("abc", "abd", 3), -1);
}

TEST(Revcpy, CopiesSafelyOntoAnOverlappingHigherDestination)
{
    unsigned char buf[] = {1, 2, 3, 4, 5};
    // Source and destination share three bytes. Copying from the last byte down reads each one
    // before it is overwritten; going upwards would spread the first byte and leave 1, 1, 1, 1, 1.
    EXPECT_EQ(QEL_revcpy(buf + 1, buf, 4), buf + 1);
    const unsigned char expect[] = {1, 1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(buf, expect, 5), 0);
    unsigned char dst[3] = {};
    QEL_revcpy(dst, "xyz", 3);
    EXPECT_EQ(std::memcmp(dst, "xyz", 3), 0);
    // A count of zero must write nothing, so the 'x' from the copy before stays.
    QEL_revcpy(dst, "q", 0);
    EXPECT_EQ(dst[0], 'x');
}

TEST(CpuFeatures, MatchWhatTheProcessorSays)
{
    // Every x86-64 processor has these.
    EXPECT_EQ(QEL_HasRDTSC(), 1);
    EXPECT_EQ(QEL_HasMMX(), 1);
    EXPECT_EQ(QEL_HasSSE(), 1);
    EXPECT_EQ(QEL_HasSSE2(), 1);
    // AltiVec belongs to PowerPC, so the flag is 0 on x86-64.
    EXPECT_EQ(QEL_HasAltiVec(), 0);
    EXPECT_EQ(QEL_CpuidPresent(), 1);
    __builtin_cpu_init();
    EXPECT_EQ(QEL_HasSSE2(), __builtin_cpu_supports("sse2") ? 1 : 0);
    const uint32_t mask = QEL_CpuFeatureMask();
    EXPECT_EQ(QEL_CpuFeatureMask(), mask); // computed once, kept
    EXPECT_EQ(mask & qel::kCpuAltiVec, 0u);
}

TEST(CpuFeatures, MaskFromCpuidRegisters)
{
    const struct {
        bool cpuid;
        uint32_t std_edx, ext_edx, mask;
    } cases[] = {
        {false, ~0u, ~0u, 0},
        {true, 0, 0, 0},
        // No extended leaves: no 3DNow! and no MMX extensions, whatever leaf 1 says.
        {true, (1u << 4) | (1u << 23) | (1u << 25) | (1u << 26), 0,
         qel::kCpuRDTSC | qel::kCpuMMX | qel::kCpuSSE | qel::kCpuSSE2},
        {true, 0, (1u << 22) | (1u << 30) | (1u << 31), qel::kCpuMMXExt | qel::kCpu3DNowExt | qel::kCpu3DNow},
        // Extended bits in the standard leaf mean nothing.
        {true, (1u << 22) | (1u << 30) | (1u << 31), 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qel::FeatureMaskFrom(c.cpuid, c.std_edx, c.ext_edx), c.mask) << c.std_edx << " " << c.ext_edx;
}

TEST(LoadableObjects, LoadCallAndUnloadARealObject)
{
    const uintptr_t obj = QEL_LoadObject(QEL_TEST_OBJECT);
    ASSERT_NE(obj, 0u) << QEL_GetError();
    auto answer = reinterpret_cast<int (*)()>(QEL_LoadFunction(obj, "qel_test_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    auto count = reinterpret_cast<int (*)()>(QEL_LoadFunction(obj, "qel_test_count"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), 1);
    // A second load is the same object, with its state.
    const uintptr_t again = QEL_LoadObject(QEL_TEST_OBJECT);
    // The counter goes on from 1 to 2 through the second handle, so no fresh copy of the object
    // was made.
    EXPECT_EQ(reinterpret_cast<int (*)()>(QEL_LoadFunction(again, "qel_test_count"))(), 2);
    // One load is still outstanding after this, so obj stays valid: the lookup below fails on the
    // symbol, not on the handle.
    QEL_UnloadObject(again);

    EXPECT_EQ(QEL_LoadFunction(obj, "qel_test_missing"), nullptr);
    EXPECT_STREQ(QEL_GetError(), "Failed loading qel_test_missing: Symbol not found");
    QEL_UnloadObject(obj);
    EXPECT_EQ(QEL_LoadFunction(obj, "qel_test_answer"), nullptr);
    EXPECT_STREQ(QEL_GetError(), "Failed loading qel_test_answer: Invalid module handle");
    QEL_UnloadObject(0);
}

TEST(LoadableObjects, FailedLoadNamesTheObject)
{
    EXPECT_EQ(QEL_LoadObject("/nonexistent/qel_nothing.so"), 0u);
    const std::string text = QEL_GetError();
    // With position 0, rfind can match only at the start, so this tests a prefix.
    EXPECT_EQ(text.rfind("Failed loading /nonexistent/qel_nothing.so: ", 0), 0u) << text;
    EXPECT_NE(text.find("No such file"), std::string::npos) << text;
    EXPECT_EQ(QEL_LoadObject(nullptr), 0u);
    EXPECT_STREQ(QEL_GetError(), "Failed loading (null): ");
}

} // namespace
