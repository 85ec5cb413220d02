// The size texts of the information labels and the pixel rounding.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <vector>

#include "platform/number_format.h"

using namespace velmoran;

namespace {

TEST(FileSizeText, Table) {
    struct Case {
        long long bytes;
        const char* number;
        bool megabytes;
    };
    const std::vector<Case> cases = {
        {0, "0", false},
        {1152, "1.13", false},        // 1.125: halves away from zero
        {1024, "1", false},
        {12595, "12.3", false},       // 12.2998.. -> 12.30, shown without the zero
        {353966, "345.67", false},
        {1048064, "1023.5", false},
        {1048570, "1023.99", false},
        {1048571, "1", true},         // 1023.995.. KB rounds to 1024.00 and becomes MB
        {1048576, "1", true},
        {1572864, "1.5", true},
        {5 * 1048576LL + 5243, "5.01", true},  // MB from the rounded KB value
        {3LL << 40, "3145728", true},
    };
    for (const Case& c : cases) {
        const FileSize s = fileSize(c.bytes);
        EXPECT_EQ(s.number(), QString::fromUtf8(c.number)) << c.bytes;
        EXPECT_EQ(s.megabytes, c.megabytes) << c.bytes;
    }
}

TEST(RoundHalfEven, Table) {
    const std::vector<std::pair<double, long long>> cases = {
        {102.3, 102}, {76.7, 77}, {102.5, 102}, {103.5, 104}, {0.5, 0}, {1.5, 2}, {204.6, 205}, {-2.5, -2}, {7, 7},
        // Out of range: the nearest end, never a wrapped value.
        {1e19, LLONG_MAX}, {-1e19, LLONG_MIN}, {9223372036854775808.0, LLONG_MAX},
        {-9223372036854775808.0, LLONG_MIN}, {std::nan(""), 0},
    };
    for (auto [value, expected] : cases) EXPECT_EQ(roundHalfEven(value), expected) << value;
}

TEST(InfoTexts, ComeTogetherWithoutExtraSpaces) {
    EXPECT_EQ(originalInfoText(353966, 1024, 768), QStringLiteral("原图片大小： =345.67 KB  WxH = 1024 x768"));
    EXPECT_EQ(originalInfoText(1048576, 4000, 3000), QStringLiteral("原图片大小： =1 MB  WxH = 4000 x3000"));
    EXPECT_EQ(newInfoText(1048064, 102, 77), QStringLiteral("新图片大小：=1023.5 KB  WxH = 102 x77"));
    EXPECT_EQ(percentText(50), QStringLiteral("50%"));
}

}  // namespace
