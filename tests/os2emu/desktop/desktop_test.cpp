// The desktop framebuffer: encodings round-trip colours, and PM rectangles
// land on the rows that PM's upward coordinates name.
#include <gtest/gtest.h>

#include "desktop/desktop.h"

namespace dt = os2emu::desktop;

namespace {

class Desktop : public ::testing::Test {
protected:
    void TearDown() override { dt::Reset(); }
};

TEST_F(Desktop, EncodingsKeepTheirSignificantBits)
{
    struct Case {
        dt::Encoding encoding;
        uint32_t rgb;
        uint32_t raw;
        uint32_t back;
    };
    const Case cases[] = {
        {dt::Encoding::R565, 0xFF8040, 0xFC08, 0xFF8242},
        {dt::Encoding::R555, 0xFF8040, 0x7E08, 0xFF8442},
        {dt::Encoding::RGB3, 0x123456, 0x563412, 0x123456},
        {dt::Encoding::BGR3, 0x123456, 0x123456, 0x123456},
        {dt::Encoding::BGR4, 0x123456, 0x123456, 0x123456},
        {dt::Encoding::LUT8, 0x404040, 0x40, 0x404040},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dt::Pack(c.encoding, c.rgb), c.raw) << dt::Fourcc(c.encoding);
        EXPECT_EQ(dt::Unpack(c.encoding, c.raw), c.back) << dt::Fourcc(c.encoding);
    }
}

TEST_F(Desktop, FourccsNameTheirEncodings)
{
    dt::Encoding e{};
    ASSERT_TRUE(dt::EncodingFromFourcc(0x34524742u, e)); // "BGR4" in memory order
    EXPECT_EQ(e, dt::Encoding::BGR4);
    EXPECT_FALSE(dt::EncodingFromFourcc(0x31323334u, e));
}

TEST_F(Desktop, PmRectanglesCountRowsFromTheBottom)
{
    dt::Reconfigure(8, 4, dt::Encoding::R565);
    dt::FillPmRect(-5, 0, 2, 1, 0xFFFFFF); // clipped on the left; bottom PM row
    dt::Pixels px;
    EXPECT_EQ(px.geometry().pitch, 16);
    EXPECT_EQ(px.Get(0, 3), 0xFFFFu);
    EXPECT_EQ(px.Get(1, 3), 0xFFFFu);
    EXPECT_EQ(px.Get(2, 3), 0u);
    EXPECT_EQ(px.Get(0, 2), 0u);
}

} // namespace
