#include "cli/batch_report.h"

#include <QString>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "imaging/file_names.h"

namespace velmoran::cli {
namespace {

// A number with one decimal, whatever the locale's decimal point.
std::string oneDecimal(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1).ptr;
    return std::string(text, end);
}

// ",\"score\":81.2" when the file's score was measured.
std::string score(const ReportLine& l) { return l.score ? ",\"score\":" + oneDecimal(*l.score) : std::string(); }

}  // namespace

std::string jsonString(const std::string& text) {
    // Decoded as file names are: a byte that is not UTF-8 becomes the lone
    // surrogate U+DC00 + byte, written as its escape, so no byte is lost.
    const QString decoded = fileNameFromBytes(QByteArray::fromStdString(text));
    std::string out = "\"";
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const char16_t c = decoded[i].unicode();
        char code[8];
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || (QChar::isSurrogate(c) && !(QChar::isHighSurrogate(c) && i + 1 < decoded.size() &&
                                                         decoded[i + 1].isLowSurrogate()))) {
                std::snprintf(code, sizeof code, "\\u%04x", unsigned(c));
                out += code;
            } else if (c < 0x80) {
                out += char(c);
            } else {
                const qsizetype units = QChar::isHighSurrogate(c) ? 2 : 1;
                out += decoded.mid(i, units).toStdString();
                i += units - 1;
            }
        }
    }
    return out + "\"";
}

std::string reportJson(const ReportLine& l) {
    return "{\"src\":" + jsonString(l.src) + ",\"dst\":" + jsonString(l.dst) + ",\"status\":\"" + l.status +
           "\",\"reason\":" + jsonString(l.reason) + ",\"bytes_in\":" + std::to_string(l.bytesIn) +
           ",\"bytes_out\":" + std::to_string(l.bytesOut) + ",\"width\":" + std::to_string(l.width) +
           ",\"height\":" + std::to_string(l.height) + ",\"quality\":" + std::to_string(l.quality) +
           ",\"ms\":" + oneDecimal(l.ms) + score(l) + "}";
}

void Totals::add(const ReportLine& line) {
    if (std::strcmp(line.status, "written") == 0) {
        ++written;
        bytesIn += line.bytesIn;
        bytesOut += line.bytesOut;
    } else if (std::strcmp(line.status, "skipped") == 0) {
        ++skipped;
    } else {
        ++failed;
    }
}

ReportFile::~ReportFile() {
    if (own_ && file_) std::fclose(file_);
}

bool ReportFile::open(const std::string& path, std::string& error) {
    if (path == "-") {
        file_ = stdout;
        return true;
    }
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        error = "cannot write the report '" + path + "': " + std::strerror(errno);
        return false;
    }
    own_ = true;
    return true;
}

bool ReportFile::write(const ReportLine& line) {
    if (!file_) return true;
    const std::string text = reportJson(line) + "\n";
    return std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0;
}

}  // namespace velmoran::cli
