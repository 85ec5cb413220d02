#include "imaging/metafile.h"

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace velmoran {
namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr int kPlaceableHeaderSize = 22;
constexpr int kEmfHeaderSize = 88;
constexpr double kDotsPerInch = 96;
constexpr double kHimetricPerInch = 2540;

std::uint32_t u32(const QByteArray& b, int at) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(b.constData()) + at;
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t u16(const QByteArray& b, int at) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(b.constData()) + at;
    return std::uint16_t(p[0] | p[1] << 8);
}
std::int32_t i32(const QByteArray& b, int at) { return static_cast<std::int32_t>(u32(b, at)); }

bool isWmfHeader(const QByteArray& b, int at) {
    if (b.size() < at + 18) return false;
    std::uint16_t type = u16(b, at), headerWords = u16(b, at + 2), version = u16(b, at + 4);
    return (type == 1 || type == 2) && headerWords == 9 && (version == 0x0100 || version == 0x0300);
}

MetafileSvg failure(MetafileStatus status, std::string why) {
    MetafileSvg out;
    out.status = status;
    out.error = std::move(why);
    return out;
}

// libwmf keeps every allocation of one conversion; destroying the API frees them.
class WmfApi {
public:
    explicit WmfApi(wmf_error_t& err) {
        wmfAPI_Options options{};
        options.function = wmf_svg_function;
        unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        err = wmf_api_create(&api, flags, &options);
        if (err != wmf_E_None) api = nullptr;
    }
    ~WmfApi() {
        if (api) wmf_api_destroy(api);
    }
    WmfApi(const WmfApi&) = delete;
    WmfApi& operator=(const WmfApi&) = delete;
    wmfAPI* api = nullptr;
};

MetafileSvg sizeOnly(QSize size) {
    MetafileSvg out;
    out.size = size;
    return out;
}

MetafileSvg wmfToSvg(const QByteArray& bytes, bool draw) {
    int at = u32(bytes, 0) == kPlaceableKey ? kPlaceableHeaderSize : 0;
    if (bytes.size() < at + 18 || qint64(u32(bytes, at + 6)) * 2 > bytes.size() - at)
        return failure(MetafileStatus::Truncated, "the metafile ends early");

    wmf_error_t err = wmf_E_None;
    WmfApi wmf(err);
    if (!wmf.api) return failure(MetafileStatus::Damaged, "libwmf could not start");
    wmfAPI* api = wmf.api;
    // libwmf sets aside room for the largest record the header names before
    // reading any; no record is larger than the file, so a larger claim is
    // cut to the file's size (a copy: `bytes` may be a read-only mapping).
    QByteArray capped;
    const std::uint32_t fileWords = std::uint32_t((bytes.size() - at) / 2);
    if (u32(bytes, at + 12) > fileWords) {
        capped = bytes;
        for (int i = 0; i < 4; ++i) capped[at + 12 + i] = char(fileWords >> (8 * i));
    }
    const QByteArray& input = capped.isNull() ? bytes : capped;
    auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(input.constData()));
    wmfD_Rect bbox{};
    err = wmf_mem_open(api, data, input.size());
    if (err == wmf_E_None) err = wmf_scan(api, 0, &bbox);
    unsigned int width = 0, height = 0;
    if (err == wmf_E_None) err = wmf_display_size(api, &width, &height, kDotsPerInch, kDotsPerInch);
    if (err != wmf_E_None || width == 0 || height == 0)
        return failure(err == wmf_E_EOF ? MetafileStatus::Truncated : MetafileStatus::Damaged,
                       "libwmf cannot read the metafile");
    if (!draw) return sizeOnly(QSize(static_cast<int>(width), static_cast<int>(height)));

    wmf_svg_t* svg = WMF_SVG_GetData(api);
    svg->out = wmf_stream_create(api, nullptr);
    svg->Description = const_cast<char*>("Velmoran");
    svg->bbox = bbox;
    svg->width = width;
    svg->height = height;
    svg->flags |= WMF_SVG_INLINE_IMAGES;
    err = wmf_play(api, 0, &bbox);
    char* text = nullptr;
    unsigned long length = 0;
    wmf_stream_destroy(api, svg->out, &text, &length);
    if (err != wmf_E_None || !text || length == 0)
        return failure(err == wmf_E_EOF ? MetafileStatus::Truncated : MetafileStatus::Damaged,
                       "libwmf cannot draw the metafile");
    MetafileSvg out;
    out.svg = QByteArray(text, static_cast<qsizetype>(length));
    out.size = QSize(static_cast<int>(width), static_cast<int>(height));
    return out;
}

int himetricToPixels(std::int64_t himetric) {
    return static_cast<int>(std::lround(double(himetric) * kDotsPerInch / kHimetricPerInch));
}

// The frame (in 0.01 mm) gives the picture's physical size; the bounds (in
// device pixels) stand in when a writer left the frame empty.
QSize emfSize(const QByteArray& b) {
    QSize frame(himetricToPixels(std::int64_t(i32(b, 32)) - i32(b, 24)),
                himetricToPixels(std::int64_t(i32(b, 36)) - i32(b, 28)));
    if (frame.width() > 0 && frame.height() > 0) return frame;
    return QSize(int(std::int64_t(i32(b, 16)) - i32(b, 8) + 1), int(std::int64_t(i32(b, 20)) - i32(b, 12) + 1));
}

// libemf2svg reads the header's description wherever the header says it is,
// and without a length up to a zero character, past the end of the data.
// It is only a caption: one that does not lie inside the header is dropped.
void dropStrayDescription(QByteArray& emf) {
    if (emf.size() < kEmfHeaderSize) return;
    const std::uint64_t headerSize = u32(emf, 4), characters = u32(emf, 60), offset = u32(emf, 64);
    const bool inside = characters > 0 && headerSize <= std::uint64_t(emf.size()) &&
                        offset + 2 * characters <= headerSize;
    if (!inside) std::memset(emf.data() + 60, 0, 8);  // no characters, at offset 0
}

MetafileSvg emfToSvg(const QByteArray& bytes, bool draw) {
    if (bytes.size() < kEmfHeaderSize) return failure(MetafileStatus::Truncated, "the metafile ends early");
    if (qint64(u32(bytes, 48)) > bytes.size()) return failure(MetafileStatus::Truncated, "the metafile ends early");
    QSize size = emfSize(bytes);
    if (size.width() < 1 || size.height() < 1) return failure(MetafileStatus::Damaged, "the metafile has no size");
    if (!draw) return sizeOnly(size);

    generatorOptions options{};
    options.nameSpace = const_cast<char*>("");
    options.svgDelimiter = true;
    options.emfplus = true;
    options.imgWidth = size.width();
    options.imgHeight = size.height();
    char* text = nullptr;
    size_t length = 0;
    QByteArray copy = bytes;  // the converter takes a writable buffer
    dropStrayDescription(copy);
    int ok = emf2svg(copy.data(), static_cast<size_t>(copy.size()), &text, &length, &options);
    MetafileSvg out;
    if (ok && text && length) {
        out.svg = QByteArray(text, static_cast<qsizetype>(length));
        out.size = size;
    } else {
        out = failure(MetafileStatus::Damaged, "libemf2svg cannot read the metafile");
    }
    std::free(text);
    return out;
}

}  // namespace

MetafileKind detectMetafile(const QByteArray& bytes) {
    if (bytes.size() >= kEmfHeaderSize && u32(bytes, 0) == 1 && u32(bytes, 40) == kEmfSignature)
        return MetafileKind::Emf;
    if (bytes.size() >= kPlaceableHeaderSize && u32(bytes, 0) == kPlaceableKey)
        return MetafileKind::Wmf;
    if (isWmfHeader(bytes, 0)) return MetafileKind::Wmf;
    return MetafileKind::None;
}

MetafileSvg metafileToSvg(const QByteArray& bytes, MetafileKind kind) {
    switch (kind) {
    case MetafileKind::Wmf: return wmfToSvg(bytes, true);
    case MetafileKind::Emf: return emfToSvg(bytes, true);
    case MetafileKind::None: break;
    }
    return failure(MetafileStatus::Damaged, "not a metafile");
}

MetafileSvg metafileSize(const QByteArray& bytes, MetafileKind kind) {
    switch (kind) {
    case MetafileKind::Wmf: return wmfToSvg(bytes, false);
    case MetafileKind::Emf: return emfToSvg(bytes, false);
    case MetafileKind::None: break;
    }
    return failure(MetafileStatus::Damaged, "not a metafile");
}

namespace {
std::atomic<void (*)()> preparation{nullptr};
}  // namespace

void setBeforeDrawingMetafiles(void (*prepare)()) { preparation = prepare; }

void beforeDrawingMetafile() {
    if (auto prepare = preparation.load()) prepare();
}

}  // namespace velmoran
