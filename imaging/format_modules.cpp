// The adaptors of the formats read by modules: each recognises its files by
// their first bytes, here, so that a file of a format whose module is not
// installed is still told apart from one that is no picture; decoding goes
// to the module, opened the first time such a file comes.

#include <cstring>

#include "imaging/bmff_boxes.h"
#include "imaging/format_adaptors.h"
#include "imaging/reader_module.h"
#include "modules/module_loader.h"

namespace velmoran {
namespace {

// The module's file name and the format's name in messages.
struct ModuleName {
    const char* file;
    const char* format;
};

ModuleName nameOf(ReaderModuleId id) {
    switch (id) {
    case ReaderModuleId::Heif: return {"velmoran-heif", "HEIF"};
    case ReaderModuleId::Avif: return {"velmoran-avif", "AVIF"};
    case ReaderModuleId::Jxl: return {"velmoran-jxl", "JPEG XL"};
    }
    return {"", ""};
}

bool isAvif(const QByteArray& b) { return hasBrand(b, "avif") || hasBrand(b, "avis"); }

// The brands of still pictures libheif decodes: HEVC, AV1 and the generic
// ones (AVIF files are taken by the AVIF adaptor before this one is asked).
bool isHeif(const QByteArray& b) {
    if (b.size() < 12 || std::memcmp(b.constData() + 4, "ftyp", 4) != 0) return false;
    static const char* const kBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif", "avis"};
    for (const char* brand : kBrands)
        if (std::memcmp(b.constData() + 8, brand, 4) == 0) return true;
    return false;
}

// A bare codestream, or the container's signature box.
bool isJxl(const QByteArray& b) {
    static constexpr char kContainer[] = "\0\0\0\x0CJXL \r\n\x87\n";
    if (b.size() >= 2 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0x0A) return true;
    return b.size() >= 12 && std::memcmp(b.constData(), kContainer, 12) == 0;
}

template <ReaderModuleId id>
std::string unavailable() {
    return readerModule(id).error;
}

// Called only after `unavailable` said the module is there; a decode that
// finds it gone all the same gives an unreadable picture, not a crash.
template <ReaderModuleId id>
DecodedPicture decode(const QByteArray& bytes, const WantedSize& wanted) {
    const ReaderModule* m = readerModule(id).module;
    return m ? m->adaptor->decode(bytes, wanted) : decodeFailure(LoadError::Unsupported);
}

template <ReaderModuleId id>
DecodedPicture readSize(const QByteArray& bytes) {
    const ReaderModule* m = readerModule(id).module;
    return m ? m->adaptor->readSize(bytes) : decodeFailure(LoadError::Unsupported);
}

template <ReaderModuleId id>
constexpr FormatAdaptor adaptor(const char* name, bool (*recognises)(const QByteArray&)) {
    return {name, recognises, decode<id>, readSize<id>, unavailable<id>};
}

}  // namespace

ReaderModuleLoad readerModule(ReaderModuleId id) {
    const ModuleName name = nameOf(id);
    const modules::Loaded loaded = modules::load(name.file, kReaderModuleEntry);
    if (!loaded.ok()) return {nullptr, std::string(name.format) + " support is not installed: " + loaded.error};
    const auto* m = static_cast<const ReaderModule*>(loaded.table);
    if (m->version != kReaderModuleVersion || !m->adaptor)
        return {nullptr, std::string(name.format) + " support is not installed: " + name.file +
                             ".so belongs to another version of the program"};
    return {m, {}};
}

constinit const FormatAdaptor kAvifAdaptor = adaptor<ReaderModuleId::Avif>("AVIF", isAvif);
constinit const FormatAdaptor kHeifAdaptor = adaptor<ReaderModuleId::Heif>("HEIF", isHeif);
constinit const FormatAdaptor kJxlAdaptor = adaptor<ReaderModuleId::Jxl>("JPEG XL", isJxl);

}  // namespace velmoran
