#include "imaging/file_names.h"

#include <cstdio>

namespace velmoran {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// The length of the well-formed UTF-8 sequence at `s[i]` (no overlong forms,
// no surrogates, nothing above U+10FFFF) and its code point; 0 when there is none.
int utf8Sequence(const QByteArray& s, qsizetype i, char32_t& code) {
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    int length = 0;
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) length = 2, code = lead & 0x1F, min = 0x80;
    else if ((lead & 0xF0) == 0xE0) length = 3, code = lead & 0x0F, min = 0x800;
    else if ((lead & 0xF8) == 0xF0) length = 4, code = lead & 0x07, min = 0x10000;
    else return 0;
    if (i + length > s.size()) return 0;
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string hexEscape(unsigned char b) {
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02X", b);
    return text;
}

}  // namespace

QString fileNameFromBytes(const QByteArray& bytes) {
    QString name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t code = 0;
        const int length = utf8Sequence(bytes, i, code);
        if (length == 0) {
            name += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        name += QString::fromUcs4(&code, 1);
        i += length;
    }
    return name;
}

QByteArray fileNameBytes(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            appendUtf8(bytes, QChar::surrogateToUcs4(u, name[i + 1].unicode()));
            ++i;
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            bytes += char(u - kEscapeBase);
        } else if (QChar::isSurrogate(u)) {
            appendUtf8(bytes, 0xFFFD);  // a lone surrogate that no name decodes to
        } else {
            appendUtf8(bytes, u);
        }
    }
    return bytes;
}

std::string printableFileName(const QByteArray& bytes) {
    std::string text;
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t code = 0;
        const int length = utf8Sequence(bytes, i, code);
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (length == 0 || code < 0x20 || code == 0x7F) {
            text += b == '\n' ? "\\n" : b == '\t' ? "\\t" : b == '\r' ? "\\r" : hexEscape(b);
            ++i;
            continue;
        }
        if (b == '\\') text += '\\';
        text.append(bytes.constData() + i, std::size_t(length));
        i += length;
    }
    return text;
}

QString printableFileName(const QString& name) {
    return QString::fromStdString(printableFileName(fileNameBytes(name)));
}

}  // namespace velmoran
