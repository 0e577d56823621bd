// The drivers' PNG writer, read back by Qt's own decoder pixel by pixel.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

#include "framework/testing/PngWriter.h"
#include "support/TempDir.h"

namespace morvex::test {
namespace {

struct PngCase {
    const char* name;
    int width;
    int height;
};

class PngWriterTest : public ::testing::TestWithParam<PngCase> {};

// Every pixel a different colour, so a row or channel out of place shows.
std::uint8_t Channel(int x, int y, int channel) {
    return static_cast<std::uint8_t>((x * 7 + y * 13 + channel * 101) & 0xFF);
}

TEST_P(PngWriterTest, QtReadsBackEveryPixel) {
    const PngCase& png = GetParam();
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) {
            for (int channel = 0; channel < 3; ++channel) {
                rgb.push_back(Channel(x, y, channel));
            }
        }
    }
    TempDir dir;
    const std::string path = dir.file("picture.png");
    ASSERT_TRUE(fw::testing::WritePng(path, png.width, png.height, rgb));

    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(path), "PNG"));
    ASSERT_EQ(image.width(), png.width);
    ASSERT_EQ(image.height(), png.height);
    int wrong = 0;
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.red() != Channel(x, y, 0) || colour.green() != Channel(x, y, 1) ||
                colour.blue() != Channel(x, y, 2)) {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(PngWriterFailure, AFolderThatDoesNotExistIsReported) {
    TempDir dir;
    EXPECT_FALSE(fw::testing::WritePng(dir.file("missing/picture.png"), 1, 1, {0, 0, 0}));
}

// The second case's rows need more than one stored deflate block (65,535 bytes each).
INSTANTIATE_TEST_SUITE_P(Sizes, PngWriterTest,
                         ::testing::Values(PngCase{"OnePixel", 1, 1}, PngCase{"OddWidth", 3, 2},
                                           PngCase{"SeveralDeflateBlocks", 160, 140}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvex::test
