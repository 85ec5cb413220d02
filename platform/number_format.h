#pragma once
// The number rules of the size information: file sizes in KB (MB from
// 1024 KB on) rounded to two decimals with halves away from zero and shown
// in the shortest decimal form; pixel sizes rounded with halves to even.

#include <QString>

namespace velmoran {

struct FileSize {
    long long hundredths = 0;  // the size in hundredths of the unit
    bool megabytes = false;    // else kilobytes

    double value() const { return double(hundredths) / 100; }
    QString number() const;    // shortest decimal form: "1", "1023.5", "1.13"
    QString unitPart() const;  // " KB  WxH = " or " MB  WxH = "
};

// The size of a file of `bytes` bytes. The MB value is taken from the KB
// value already rounded to two decimals.
FileSize fileSize(long long bytes);

// Nearest whole number, halves to the even one (102.5 -> 102, 76.7 -> 77).
// Values beyond the range of long long give its nearest end, NaN gives 0.
long long roundHalfEven(double value);

// "原图片大小： =" + size + unit part + width + " x" + height.
QString originalInfoText(long long bytes, long long width, long long height);

// "新图片大小：=" + size + unit part + width + " x" + height.
QString newInfoText(long long bytes, long long width, long long height);

// The value of a scroll bar as its label shows it: "50%".
QString percentText(int value);

}  // namespace velmoran
