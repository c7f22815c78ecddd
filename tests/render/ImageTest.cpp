#include "engine/render/Image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Engine::Image;

// Image keeps the bottom row first and files keep the top row first: a round trip must land
// every pixel where it was, alpha included when asked for.
TEST(ImageTest, PNGRoundTripKeepsEveryPixelInPlace) {
    Image picture(3, 2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) {
            uint8_t* p = picture.Pixel(x, y);
            p[0] = static_cast<uint8_t>(40 * x);
            p[1] = static_cast<uint8_t>(200 * y);
            p[2] = 7;
            p[3] = static_cast<uint8_t>(100 + x + y);
        }
    for (int channels : {3, 4}) {
        SCOPED_TRACE(channels);
        std::vector<uint8_t> png;
        ASSERT_TRUE(Image::EncodePNG(picture, channels, png));
        Image back;
        int inFile = 0;
        ASSERT_TRUE(Image::DecodePNG(png, back, &inFile));
        EXPECT_EQ(inFile, channels);
        ASSERT_EQ(back.width, 3);
        ASSERT_EQ(back.height, 2);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) {
                const uint8_t *a = picture.Pixel(x, y), *b = back.Pixel(x, y);
                EXPECT_EQ(b[0], a[0]) << x << "," << y;
                EXPECT_EQ(b[1], a[1]) << x << "," << y;
                EXPECT_EQ(b[3], channels == 4 ? a[3] : 255) << x << "," << y;
            }
    }
}

TEST(ImageTest, BytesThatAreNoPNGAreRefusedWithAReason) {
    const std::string text = "not a picture";
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{}, std::vector<uint8_t>(text.begin(), text.end())}) {
        Image out(1, 1);
        std::string why;
        EXPECT_FALSE(Image::DecodePNG(bytes, out, nullptr, &why));
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
