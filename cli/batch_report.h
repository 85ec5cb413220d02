#pragma once
// --report FILE: one JSON object a source, one a line (JSON Lines), each
// line flushed as its file finishes, so the report of a killed run is valid
// up to its last finished file. Also the run's totals for the summary.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace velmoran::cli {

struct ReportLine {
    std::string src;
    std::string dst;
    const char* status = "written";  // written, skipped (done before) or failed
    std::string reason;              // why skipped or failed; empty when written
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    int width = 0;
    int height = 0;
    int quality = 0;  // 0: no JPEG coded (skipped, failed, or copied unchanged)
    double ms = 0;
    std::optional<double> score;  // written only when measured (--score, --verbose)
};

// `text` as a JSON string with its quotes. A byte that is not UTF-8 (a file
// name in another encoding) becomes the escape of U+DC00 + the byte (\udce9),
// as Python's "surrogateescape" reads it back to the byte.
std::string jsonString(const std::string& text);

// One line of the report, without its newline.
std::string reportJson(const ReportLine& line);

struct Totals {
    std::uint64_t written = 0, skipped = 0, failed = 0;
    std::uint64_t bytesIn = 0, bytesOut = 0;  // of the written files
    void add(const ReportLine& line);
};

class ReportFile {
public:
    ReportFile() = default;
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Opens (creates or empties) `path`; "-" is standard output. False with
    // `error` set when it cannot be written.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    // Appends and flushes one line; false when it could not be written.
    bool write(const ReportLine& line);

private:
    std::FILE* file_ = nullptr;
    bool own_ = false;
};

}  // namespace velmoran::cli
