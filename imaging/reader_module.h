#pragma once
// What a format module hands the picture loader (see modules/module_loader.h):
// the adaptor of its format, and the module's other readers. Only these few
// entry points cross the module's boundary, never the library's own.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/format_adaptors.h"

namespace velmoran {

// Raised whenever ReaderModule changes: a module of another build is refused.
inline constexpr int kReaderModuleVersion = 1;

struct ReaderModule {
    int version;                   // kReaderModuleVersion
    const FormatAdaptor* adaptor;  // decode and readSize (the program recognises the files itself)
    // A file just written in the module's format decoded to its own pixels,
    // alpha kept; null when the module writes nothing.
    QImage (*decodeWritten)(const std::uint8_t* data, std::size_t size);
    // The XMP packet of the file at `path`; null when the format has none to read.
    std::string (*readXmp)(const std::string& path);
};

// The modules' entry point, returning a ReaderModule: extern "C" const void* velmoran_reader_module().
inline constexpr const char kReaderModuleEntry[] = "velmoran_reader_module";

enum class ReaderModuleId { Heif, Avif, Jxl };

struct ReaderModuleLoad {
    const ReaderModule* module = nullptr;  // null when unavailable
    std::string error;                     // then why, in English
};

// The module reading `id`'s format, opened on first use.
ReaderModuleLoad readerModule(ReaderModuleId id);

// Defined in the modules, each in its format's reader file.
extern const FormatAdaptor kHeifReader;
extern const FormatAdaptor kAvifReader;
extern const FormatAdaptor kJxlReader;
QImage decodeWrittenAvif(const std::uint8_t* data, std::size_t size);
QImage decodeWrittenJxl(const std::uint8_t* data, std::size_t size);
std::string avifXmpOfFile(const std::string& path);

}  // namespace velmoran
