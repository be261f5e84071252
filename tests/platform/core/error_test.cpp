/*
 * Checks the text that QEL_GetError returns after QEL_SetError has formatted a message, QEL_Error
 * has chosen a fixed one or QEL_ClearError has hidden it. The formatter is narrower than printf,
 * with limits on string length and on the number of conversions. The error is state shared between
 * calls, so the tests set their own before reading it.
 */
#include <gtest/gtest.h>

#include <string>

#include "qel.h"

namespace {

TEST(ErrorText, NullStringPrintsNull)
{
    QEL_SetError("Couldn't open %s", static_cast<const char *>(nullptr));
    EXPECT_STREQ(QEL_GetError(), "Couldn't open (null)");
}

TEST(ErrorText, StringsAreCutTo127Characters)
{
    const std::string a(200, 'a'), b(200, 'b');
    QEL_SetError("[%s] %s", a.c_str(), b.c_str());
    EXPECT_EQ(std::string(QEL_GetError()), "[" + std::string(127, 'a') + "] " + std::string(127, 'b'));
}

TEST(ErrorText, ConversionsAsTheyArePrinted)
{
    // The arguments differ in number and type, so each case wraps its call in a lambda without
    // captures, which converts to a plain function pointer.
    struct Case {
        const char *expected;
        void (*set)();
    } cases[] = {
        {"50%", [] { QEL_SetError("%d%%", 50); }},
        {"[QEL_Delay] : Had error in DosAsyncTimer(), rc is 0xff\n",
         [] { QEL_SetError("[QEL_Delay] : Had error in %s(), rc is 0x%x\n", "DosAsyncTimer", 255u); }},
        {" 3.14", [] { QEL_SetError("%5.2f", 3.14159); }},
        // 'l' takes no argument and prints nothing; the 'd' after it is plain text.
        {"d", [] { QEL_SetError("%ld", 7L); }},
        // A '%' that ends the format ends the text.
        {"tail ", [] { QEL_SetError("tail %"); }},
    };
    for (const Case &c : cases) {
        c.set();
        EXPECT_STREQ(QEL_GetError(), c.expected);
    }
}

TEST(ErrorText, SixthConversionPrintsNothing)
{
    // Five conversions are the limit. The space at the end is the plain text before the sixth.
    QEL_SetError("%d %d %d %d %d %d", 1, 2, 3, 4, 5, 6);
    EXPECT_STREQ(QEL_GetError(), "1 2 3 4 5 ");
}

TEST(ErrorText, ExpansionIsBoundedBy1023Characters)
{
    const std::string s(127, 'x');
    QEL_SetError("%s%s%s%s%s%s%s%s%s", s.c_str(), s.c_str(), s.c_str(), s.c_str(), s.c_str(), s.c_str(),
                 s.c_str(), s.c_str(), s.c_str());
    // Nine strings would make 1143 characters, but the limit of five conversions applies first and
    // leaves 635.
    EXPECT_EQ(std::string(QEL_GetError()).size(), 5u * 127u);
    const std::string f(127, 'y');
    QEL_SetError("%s", f.c_str());
    EXPECT_EQ(std::string(QEL_GetError()), f);
}

TEST(ErrorText, ClearHidesUntilTheNextError)
{
    QEL_SetError("first");
    QEL_ClearError();
    EXPECT_STREQ(QEL_GetError(), "");
    QEL_SetError("second");
    EXPECT_STREQ(QEL_GetError(), "second");
}

TEST(ErrorText, FixedCodes)
{
    // The last two codes match no fixed text and fall back to the general one.
    const struct {
        int code;
        const char *text;
    } cases[] = {{QEL_ERR_NOMEM, "Out of memory"},
                 {QEL_ERR_READ, "Error reading from datastream"},
                 {QEL_ERR_WRITE, "Error writing to datastream"},
                 {QEL_ERR_SEEK, "Error seeking in datastream"},
                 {7, "Unknown QEL error"},
                 {-1, "Unknown QEL error"}};
    for (const auto &c : cases) {
        QEL_Error(c.code);
        EXPECT_STREQ(QEL_GetError(), c.text) << c.code;
    }
}

} // namespace
