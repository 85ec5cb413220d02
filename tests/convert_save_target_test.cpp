// Depth lists, proposed and completed names, the writer each choice calls and
// the quality check of the conversion window.

#include <gtest/gtest.h>

#include "convert/picture_writer.h"
#include "convert/save_target.h"

using namespace velmoran::convert;

TEST(DepthList, EntriesAndExtrasPerFormat) {
    EXPECT_EQ(depthListFor("bmp").entries, QStringList({"24位真色彩", "8位256色", "4位16色"}));
    const DepthList ico = depthListFor("ico");
    EXPECT_EQ(ico.entries.size(), 3);
    EXPECT_TRUE(ico.iconOptions);
    EXPECT_FALSE(ico.quality);
    EXPECT_EQ(depthListFor("gif").entries, QStringList({"8位256色", "2位4色"}));
    const DepthList jpg = depthListFor("jpg");
    EXPECT_EQ(jpg.entries, QStringList({"真色彩", "8位灰度"}));
    EXPECT_TRUE(jpg.quality);
    EXPECT_TRUE(depthListFor("png").entries.isEmpty());
    EXPECT_TRUE(depthListFor("BMP").entries.isEmpty());
}

TEST(SaveName, ProposedFromTheOpenedName) {
    EXPECT_EQ(proposedSaveName("cat.bmp", Format::Ico), "cat.ico");
    EXPECT_EQ(proposedSaveName("photo.jpg", Format::Gif), "photo.gif");
    EXPECT_EQ(proposedSaveName("ab", Format::Bmp), "bmp");  // too short: nothing left to keep
}

TEST(SaveName, ExtensionAppendedUnlessPresentInTheSameCase) {
    struct Case { const char* typed; Format f; const char* written; };
    const Case cases[] = {
        {"cat", Format::Ico, "cat.ico"},
        {"cat.ico", Format::Ico, "cat.ico"},
        {"cat.ICO", Format::Ico, "cat.ICO.ico"},
        {"a.BMP", Format::Bmp, "a.BMP.bmp"},
        {"a.bmp", Format::Jpg, "a.bmp.jpg"},
        {"", Format::Gif, ".gif"},
    };
    for (const auto& c : cases) EXPECT_EQ(withExtension(c.typed, c.f), c.written) << c.typed;
}

TEST(WriterCall, DepthAndQualityOfEachChoice) {
    struct Case { Format f; int index; int depth; };
    const Case cases[] = {
        {Format::Bmp, 0, 24}, {Format::Bmp, 1, 8}, {Format::Bmp, 2, 4}, {Format::Bmp, 7, 4},
        {Format::Ico, 0, 24}, {Format::Ico, 2, 4},
        {Format::Gif, 0, 8},  {Format::Gif, 1, 2},
        {Format::Jpg, 0, 24}, {Format::Jpg, 1, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(writerCall(c.f, c.index).depth, c.depth) << static_cast<int>(c.f) << "/" << c.index;
    const WriterCall grey = writerCall(Format::Jpg, depthListFor("jpg").entries.indexOf("8位灰度"), 85);
    EXPECT_EQ(grey.depth, 8);
    EXPECT_EQ(grey.quality, 85);
    EXPECT_EQ(writerCall(Format::Gif, depthListFor("gif").entries.indexOf("2位4色")).depth, 2);
}

TEST(Quality, WholeNumbersFromTwentyToHundred) {
    EXPECT_EQ(parseQuality("85"), 85);
    EXPECT_EQ(parseQuality("20"), 20);
    EXPECT_EQ(parseQuality(" 100 "), 100);
    for (const char* bad : {"19", "101", "abc", "", "0", "-50", "１００", "19.4", "100.6", "nan", "inf"})
        EXPECT_FALSE(parseQuality(bad).has_value()) << bad;
}

TEST(Quality, DecimalsRoundHalfToEvenBeforeTheRangeCheck) {
    for (const auto& [typed, quality] : {std::pair{"85.5", 86}, std::pair{"50.5", 50}, std::pair{"19.5", 20},
                                         std::pair{"100.5", 100}, std::pair{"84.6", 85}})
        EXPECT_EQ(parseQuality(typed), quality) << typed;
}

// A zoomed picture whose pixels need more memory than the machine has is
// refused before any work, with the sizes named; a small one goes ahead.
TEST(MemoryRefusal, OnlyPicturesBeyondTheMachinesMemory) {
    EXPECT_TRUE(velmoran::convert::memoryRefusal(QSize(640, 480)).isEmpty());
    const QString refused = velmoran::convert::memoryRefusal(QSize(1000000, 1000000));  // 4 TB of pixels
    ASSERT_FALSE(refused.isEmpty());
    EXPECT_TRUE(refused.contains(QStringLiteral("1000000 × 1000000")));
    EXPECT_TRUE(refused.contains(QStringLiteral("文件没有保存")));
}
