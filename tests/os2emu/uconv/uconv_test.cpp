// Unicode conversion objects: code page 850 (the machine's) and others to
// UCS-2 through the C library, the way the window procedure converts one
// character, and the answers for full buffers, broken input and bad objects.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "os2/uconv.h"
#include "os2emu/control.h"

namespace {

// Stops at the first zero character, so a text that contains one has to have it appended
// separately.
std::u16string U(const char16_t *s) { return std::u16string(s); }

// The code page, the injected failures and the object count are shared by the whole process. The
// reset on both sides keeps one test's settings out of the next.
class Uconv : public testing::Test {
protected:
    void SetUp() override { os2emu_UconvReset(); }
    void TearDown() override { os2emu_UconvReset(); }

    // The caller owns the object and has to free it. On failure the test is marked as failed and
    // the null pointer is returned, as a function with a return value cannot use ASSERT.
    static UconvObject Make(const char16_t *name)
    {
        UconvObject obj = nullptr;
        EXPECT_EQ(UniCreateUconvObject(reinterpret_cast<const UniChar *>(name), &obj), ULS_SUCCESS);
        return obj;
    }

    // Converts all of bytes with room for `room` characters.
    static int Convert(UconvObject obj, const std::string &bytes, size_t room, std::u16string &out,
                       size_t *left_in = nullptr, size_t *subst = nullptr)
    {
        // With no room asked for, there is still one element, so the pointer passed on is valid,
        // while o_left tells the converter it may write nothing.
        std::vector<UniChar> buf(room ? room : 1);
        void *in = const_cast<char *>(bytes.data());
        size_t in_left = bytes.size();
        UniChar *o = buf.data();
        size_t o_left = room;
        size_t s = 0;
        const int rc = UniUconvToUcs(obj, &in, &in_left, &o, &o_left, &s);
        // The converter moves the pointers and lowers the counts, and the two must agree on both
        // sides, in failed calls too. A caller that resumes after a full buffer relies on this.
        EXPECT_EQ(static_cast<size_t>(static_cast<char *>(in) - bytes.data()), bytes.size() - in_left);
        EXPECT_EQ(static_cast<size_t>(o - buf.data()), room - o_left);
        // Only the part really written is handed back, also when the conversion stops early.
        out.assign(buf.begin(), buf.begin() + static_cast<long>(room - o_left));
        if (left_in)
            *left_in = in_left;
        if (subst)
            *subst = s;
        return rc;
    }
};

TEST_F(Uconv, CodePage850ToUcs2)
{
    UconvObject obj = Make(u""); // the process's code page
    std::u16string out;
    const std::string text = "A\x80\x81\x9B\xD5\xE1\xF2\xB0\xFF";
    ASSERT_EQ(Convert(obj, text, 16, out), ULS_SUCCESS);
    EXPECT_EQ(out, U(u"A\u00C7\u00FC\u00F8\u0131\u00DF\u2017\u2591\u00A0"));

    // One key's character as the window procedure hands it over: the byte and
    // a zero, with room for eight characters.
    ASSERT_EQ(Convert(obj, std::string("\x84\0", 2), 8, out), ULS_SUCCESS);
    // The zero byte is converted like any other character and does not end the text, so two
    // characters come out.
    EXPECT_EQ(out, U(u"\u00E4") + char16_t(0));
    EXPECT_EQ(UniFreeUconvObject(obj), ULS_SUCCESS);

    UconvObject named = Make(u"IBM-850");
    ASSERT_EQ(Convert(named, "\x9C", 4, out), ULS_SUCCESS);
    EXPECT_EQ(out, U(u"\u00A3"));
    UniFreeUconvObject(named);
}

TEST_F(Uconv, OtherCodePagesByNameAndByDefault)
{
    struct Case {
        const char16_t *name;
        std::string bytes;
        std::u16string want;
    };
    // The byte 0x9B tells the code pages apart: it is U+00A2 in 437 but U+00F8 in 850. The names
    // are accepted in upper and lower case, and the three bytes given for 1208 make a single
    // character.
    const Case cases[] = {
        {u"IBM-437", "\x9B\xE1", u"\u00A2\u00DF"},
        {u"ibm-1252", "\x80\xE9", u"\u20AC\u00E9"},
        {u"IBM-819", "\xA4", u"\u00A4"},
        {u"IBM-1208", "\xE2\x82\xAC", u"\u20AC"},
        {u"UTF-8", "\xC3\xA9", u"\u00E9"},
    };
    for (const Case &c : cases) {
        UconvObject obj = Make(c.name);
        std::u16string out;
        EXPECT_EQ(Convert(obj, c.bytes, 8, out), ULS_SUCCESS);
        EXPECT_EQ(out, c.want);
        UniFreeUconvObject(obj);
    }
    // An empty name follows the process's code page, so the same byte that gave U+00F8 under 850
    // now gives U+00A2.
    os2emu_UconvSetCodePage(437);
    UconvObject obj = Make(u"");
    std::u16string out;
    EXPECT_EQ(Convert(obj, "\x9B", 4, out), ULS_SUCCESS);
    EXPECT_EQ(out, U(u"\u00A2"));
    UniFreeUconvObject(obj);
}

TEST_F(Uconv, FullBuffersAndBrokenInput)
{
    UconvObject cp = Make(u"IBM-850");
    std::u16string out;
    size_t left = 0, subst = 0;
    // Two of three characters fit. They are delivered and one byte stays unread, so the caller can
    // continue with a new buffer.
    EXPECT_EQ(Convert(cp, "abc", 2, out, &left), ULS_BUFFERFULL);
    EXPECT_EQ(out, U(u"ab"));
    EXPECT_EQ(left, 1u);
    UniFreeUconvObject(cp);

    UconvObject utf8 = Make(u"UTF-8");
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape. An invalid byte is replaced and counted, and the call still succeeds.
    EXPECT_EQ(Convert(utf8, "a\xFF" "b", 8, out, &left, &subst), ULS_SUCCESS);
    EXPECT_EQ(out, U(u"a\uFFFDb"));
    EXPECT_EQ(subst, 1u);
    // A character cut off at the end is not replaced: its two bytes stay unread, so more input can
    // complete it.
    EXPECT_EQ(Convert(utf8, "a\xE2\x82", 8, out, &left), ULS_ILLEGALSEQUENCE);
    EXPECT_EQ(out, U(u"a"));
    EXPECT_EQ(left, 2u); // left at the incomplete character
    UniFreeUconvObject(utf8);
}

TEST_F(Uconv, RefusalsAndInjectedFailures)
{
    UconvObject obj = nullptr;
    const char16_t *unknown = u"IBM-99999";
    EXPECT_EQ(UniCreateUconvObject(reinterpret_cast<const UniChar *>(unknown), &obj), ULS_INVALID);
    EXPECT_EQ(obj, nullptr);
    // U+0663 is a digit in Unicode but not an ASCII one, and must not be read as a 3.
    const char16_t *wide = u"IBM-\u0663";
    EXPECT_EQ(UniCreateUconvObject(reinterpret_cast<const UniChar *>(wide), &obj), ULS_INVALID);

    // Only one creation fails; the next succeeds. A null name is accepted.
    os2emu_UconvFailCreate(ULS_NOMEMORY, 1);
    EXPECT_EQ(UniCreateUconvObject(nullptr, &obj), ULS_NOMEMORY);
    ASSERT_EQ(UniCreateUconvObject(nullptr, &obj), ULS_SUCCESS);
    EXPECT_EQ(os2emu_UconvObjects(), 1);
    EXPECT_EQ(UniFreeUconvObject(obj), ULS_SUCCESS);
    EXPECT_EQ(os2emu_UconvObjects(), 0);
    // The freed object is recognised as bad both here and in the conversion below.
    EXPECT_EQ(UniFreeUconvObject(obj), ULS_BADOBJECT);
    std::u16string out;
    EXPECT_EQ(Convert(obj, "a", 2, out), ULS_BADOBJECT);
}

// One object shared by threads: each conversion is whole.
TEST_F(Uconv, SharedObjectConvertsWholeTexts)
{
    UconvObject obj = Make(u"IBM-850");
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed, and the counts are read only
    // after the joins.
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                std::u16string out;
                if (Convert(obj, "\x80\x81\x82", 3, out) != ULS_SUCCESS || out != U(u"\u00C7\u00FC\u00E9"))
                    ++bad[t];
            }
        });
    for (std::thread &t : threads)
        t.join();
    for (int b : bad)
        EXPECT_EQ(b, 0);
    UniFreeUconvObject(obj);
}

} // namespace
