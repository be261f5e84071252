// The desktop framebuffer: encodings round-trip colours, and PM rectangles
// land on the rows that PM's upward coordinates name.
#include <gtest/gtest.h>

#include <vector>

#include "desktop/desktop.h"
#include "os2emu/control.h"

namespace dt = os2emu::desktop;

namespace {

// Checks the simulated desktop at two levels: packing, four-character codes and rectangle fills
// through the internal interface, then a copied picture decoded with nothing but the format
// reported beside it. The desktop is state shared by the whole process, so the fixture resets it
// after each test, and the test without the fixture does so itself at its end.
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
    // R565 keeps 5, 6 and 5 bits: green 0x80 packs to 32 and comes back as (32 << 2) | (32 >> 4) =
    // 0x82, blue 0x40 packs to 8 and comes back as 0x42. With five bits, green packs to 16 and
    // returns as 0x84.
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
    // The right and top bounds are exclusive, so columns 0 and 1 are filled, and PM row 0 is
    // framebuffer row 4 - 1 - 0 = 3.
    dt::FillPmRect(-5, 0, 2, 1, 0xFFFFFF); // clipped on the left; bottom PM row
    dt::Pixels px;
    EXPECT_EQ(px.geometry().pitch, 16);
    EXPECT_EQ(px.Get(0, 3), 0xFFFFu);
    EXPECT_EQ(px.Get(1, 3), 0xFFFFu);
    EXPECT_EQ(px.Get(2, 3), 0u);
    EXPECT_EQ(px.Get(0, 2), 0u);
}

} // namespace

namespace {

// What the test control says about a picture is enough to read it: the
// masks pick each colour out of the raw pixels, top row first.
TEST(DesktopReadBack, FormatDescribesTheCopiedPicture)
{
    const uint32_t encodings[] = {FOURCC_R555, FOURCC_R565, FOURCC_RGB3, FOURCC_BGR3, FOURCC_BGR4};
    for (uint32_t fourcc : encodings) {
        ASSERT_EQ(os2emu_DisplayConfigure(5, 3, fourcc), 0);
        os2emu_DisplayFill(0x0000FF);
        dt::FillPmRect(0, 2, 5, 3, 0xFF0000); // the top row red
        // A call without a buffer returns the size needed, which sizes the vector for the real
        // copy.
        std::vector<uint8_t> picture(os2emu_DisplayCopyPicture(nullptr, 0, nullptr));
        os2emu_DisplayFormat f{};
        ASSERT_EQ(os2emu_DisplayCopyPicture(picture.data(), picture.size(), &f), picture.size());
        ASSERT_EQ(picture.size(), static_cast<size_t>(f.pitch) * f.height);
        auto raw = [&](int x, int y) {
            // Pixels are put together low byte first, the order in which the masks expect them.
            uint32_t v = 0;
            for (int i = 0; i < f.bytes_per_pixel; ++i)
                v |= static_cast<uint32_t>(picture[static_cast<size_t>(y) * f.pitch + x * f.bytes_per_pixel + i]) << (8 * i);
            return v;
        };
        EXPECT_EQ(raw(4, 0) & f.red_mask, f.red_mask) << fourcc;
        EXPECT_EQ(raw(4, 0) & (f.green_mask | f.blue_mask), 0u) << fourcc;
        EXPECT_EQ(raw(0, 2) & f.blue_mask, f.blue_mask) << fourcc;
        EXPECT_EQ(raw(0, 2) & f.red_mask, 0u) << fourcc;
        EXPECT_EQ(os2emu_DisplayGetPixel(4, 0), 0xFF0000u);
        // Column 5 is the first one outside a desktop 5 wide, and reads as 0.
        EXPECT_EQ(os2emu_DisplayGetPixel(5, 0), 0u);
    }
    EXPECT_EQ(os2emu_DisplayConfigure(0, 3, FOURCC_BGR4), -1);
    EXPECT_EQ(os2emu_DisplayConfigure(8193, 3, FOURCC_BGR4), -1);
    EXPECT_EQ(os2emu_DisplayConfigure(5, 3, MAKEFOURCC('R', 'G', 'B', '4')), -1);
    os2emu_DisplayReset();
}

} // namespace
