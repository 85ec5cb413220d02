// File names as bytes: every name survives the trip through a QString, and
// messages show it on one line.

#include <gtest/gtest.h>

#include <QFile>

#include "imaging/file_names.h"

using namespace velmoran;

namespace {

TEST(FileNames, EveryNameComesBackAsItsBytes) {
    const QByteArray names[] = {
        "plain.jpg",
        "\xE7\x85\xA7\xE7\x89\x87.jpg",  // 照片: UTF-8 stays text
        "caf\xE9.jpg",                   // Latin-1
        "cut\xE7\x85.jpg",               // a UTF-8 sequence cut short
        "over\xC0\xAF.jpg",              // an overlong "/"
        "sur\xED\xA0\x80.jpg",           // a surrogate in UTF-8 form
        "\xFF\xFE\x80",
        "emoji\xF0\x9F\x98\x80",
    };
    for (const QByteArray& bytes : names) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        const QString name = fileNameFromBytes(bytes);
        EXPECT_EQ(fileNameBytes(name), bytes);
        // UTF-8 names read as Qt reads them.
        if (QString::fromUtf8(bytes).toUtf8() == bytes) EXPECT_EQ(name, QFile::decodeName(bytes));
    }
}

TEST(FileNames, MessagesShowNamesOnOneLine) {
    const struct {
        QByteArray bytes;
        std::string shown;
    } cases[] = {
        {"caf\xE9.jpg", "caf\\xE9.jpg"},
        {"two\nlines.jpg", "two\\nlines.jpg"},
        {"tab\there\r", "tab\\there\\r"},
        {"back\\slash", "back\\\\slash"},
        {"bell\x07", "bell\\x07"},
        {"\xE7\x85\xA7.jpg", "\xE7\x85\xA7.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(printableFileName(c.bytes), c.shown);
}

}  // namespace
