// HEIC and HEIF through libheif (HEVC by libde265). libheif applies the container's rotation and mirroring (irot,
// imir) itself, so the pixels come out upright. A thumbnail stored in the
// file stands in for the picture when it covers the size asked for. The
// colour profile is the embedded ICC profile, or one made from the nclx
// primaries when the file gives only those. Built into the velmoran-heif
// module, the one part of the program that links libheif.

#include <libheif/heif.h>

#include <QColorSpace>
#include <QPointF>

#include <memory>
#include <vector>

#include "imaging/bmff_boxes.h"
#include "imaging/reader_module.h"

namespace velmoran {
namespace {

LoadError errorOf(const heif_error& e) {
    switch (e.code) {
    case heif_error_Ok: return LoadError::None;
    case heif_error_Memory_allocation_error: return LoadError::OutOfMemory;
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature: return LoadError::Unsupported;
    case heif_error_Decoder_plugin_error:
        return e.subcode == heif_suberror_Unsupported_codec ? LoadError::Unsupported : LoadError::Damaged;
    case heif_error_Invalid_input: return e.subcode == heif_suberror_End_of_data ? LoadError::Truncated : LoadError::Damaged;
    default: return LoadError::Damaged;
    }
}

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;

// The file read far enough to know its primary picture.
struct Opened {
    Context context;
    Handle primary;
    LoadError error = LoadError::None;
};

Opened open(const QByteArray& bytes) {
    static const bool initialised = heif_init(nullptr).code == heif_error_Ok;
    (void)initialised;
    Opened out;
    out.context.reset(heif_context_alloc());
    if (!out.context) return {nullptr, nullptr, LoadError::OutOfMemory};
    heif_error e = heif_context_read_from_memory_without_copy(out.context.get(), bytes.constData(),
                                                              std::size_t(bytes.size()), nullptr);
    if (e.code != heif_error_Ok) return {nullptr, nullptr, boxesCutOff(bytes) ? LoadError::Truncated : errorOf(e)};
    heif_image_handle* handle = nullptr;
    e = heif_context_get_primary_image_handle(out.context.get(), &handle);
    if (e.code != heif_error_Ok) return {nullptr, nullptr, errorOf(e)};
    out.primary.reset(handle);
    return out;
}

QSize sizeOf(const heif_image_handle* h) {
    return QSize(heif_image_handle_get_width(h), heif_image_handle_get_height(h));
}

// An ICC profile for nclx primaries other than sRGB's, or empty.
QByteArray profileFromNclx(const heif_image_handle* h) {
    heif_color_profile_nclx* raw = nullptr;
    const heif_error e = heif_image_handle_get_nclx_color_profile(h, &raw);
    // libheif may hand out the profile together with an error (unknown
    // primaries), so it is freed whatever the outcome.
    const std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)> nclx(
        raw, heif_nclx_color_profile_free);
    if (e.code != heif_error_Ok || !nclx) return {};
    const int primaries = nclx->color_primaries, transfer = nclx->transfer_characteristics;
    QColorSpace space;
    const bool srgbPrimaries = primaries == heif_color_primaries_ITU_R_BT_709_5 ||
                               primaries == heif_color_primaries_unspecified;
    const bool curveKnown = transfer != heif_transfer_characteristic_ITU_R_BT_2100_0_PQ &&
                            transfer != heif_transfer_characteristic_ITU_R_BT_2100_0_HLG;
    if (!srgbPrimaries && curveKnown) {
        const bool linear = transfer == heif_transfer_characteristic_linear;
        space = QColorSpace(QPointF(nclx->color_primary_white_x, nclx->color_primary_white_y),
                            QPointF(nclx->color_primary_red_x, nclx->color_primary_red_y),
                            QPointF(nclx->color_primary_green_x, nclx->color_primary_green_y),
                            QPointF(nclx->color_primary_blue_x, nclx->color_primary_blue_y),
                            linear ? QColorSpace::TransferFunction::Linear : QColorSpace::TransferFunction::SRgb);
    }
    return space.isValid() ? space.iccProfile() : QByteArray();
}

QByteArray colourProfile(const heif_image_handle* h) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(h);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(h)), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(h, icc.data()).code == heif_error_Ok) return icc;
    }
    return profileFromNclx(h);
}

// The smallest stored thumbnail that covers `wanted`, or null.
Handle coveringThumbnail(const heif_image_handle* primary, QSize wanted) {
    if (wanted.isEmpty()) return nullptr;
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    std::vector<heif_item_id> ids(std::size_t(std::max(count, 0)));
    heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    Handle best;
    for (heif_item_id id : ids) {
        heif_image_handle* t = nullptr;
        if (heif_image_handle_get_thumbnail(primary, id, &t).code != heif_error_Ok) continue;
        Handle thumb(t);
        const QSize s = sizeOf(t);
        if (s.width() >= wanted.width() && s.height() >= wanted.height() &&
            (!best || qint64(s.width()) * s.height() < qint64(sizeOf(best.get()).width()) * sizeOf(best.get()).height()))
            best = std::move(thumb);
    }
    return best;
}

// The decoded pixels wrapped without a copy: 8-bit RGB(A), or 16-bit
// RGBA for deeper pictures.
QImage decodePixels(const heif_image_handle* h, LoadError& error) {
    const bool alpha = heif_image_handle_has_alpha_channel(h);
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(h) > 8;
    const heif_chroma chroma = deep ? heif_chroma_interleaved_RRGGBBAA_LE
                                    : alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    heif_image* image = nullptr;
    const heif_error e = heif_decode_image(h, &image, heif_colorspace_RGB, chroma, nullptr);
    if (e.code != heif_error_Ok) {
        error = errorOf(e);
        return {};
    }
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image, heif_channel_interleaved);
    const int h2 = heif_image_get_height(image, heif_channel_interleaved);
    if (!plane || w <= 0 || h2 <= 0) {
        heif_image_release(image);
        error = LoadError::Damaged;
        return {};
    }
    const QImage::Format format = deep ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                       : alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    if (deep) {
        // libheif gives the samples at their own depth (10 or 12 bits); Qt's
        // 16-bit formats want the full range.
        const int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
        QImage out(w, h2, format);
        if (out.isNull()) {
            heif_image_release(image);
            error = LoadError::OutOfMemory;
            return {};
        }
        const quint32 top = (1u << bits) - 1;
        for (int y = 0; y < h2; ++y) {
            const auto* in = reinterpret_cast<const quint16*>(plane + std::ptrdiff_t(y) * stride);
            auto* dst = reinterpret_cast<quint16*>(out.scanLine(y));
            for (int x = 0; x < w * 4; ++x)
                dst[x] = alpha || x % 4 != 3 ? quint16((quint32(in[x]) * 65535 + top / 2) / top) : 65535;
        }
        heif_image_release(image);
        return out;
    }
    return QImage(plane, w, h2, stride, format, [](void* i) { heif_image_release(static_cast<heif_image*>(i)); },
                  image);
}

// The primary picture's size, or why it cannot be opened.
DecodedPicture sizeOrFailure(const Opened& file) {
    if (file.error != LoadError::None) return decodeFailure(file.error);
    DecodedPicture out;
    out.size = sizeOf(file.primary.get());
    if (out.size.isEmpty()) return decodeFailure(LoadError::Damaged);
    if (beyondMaxPixels(out.size)) return decodeFailure(LoadError::TooLarge, out.size);
    return out;
}

DecodedPicture readSize(const QByteArray& bytes) { return sizeOrFailure(open(bytes)); }

DecodedPicture decode(const QByteArray& bytes, const WantedSize& wanted) {
    const Opened file = open(bytes);
    DecodedPicture out = sizeOrFailure(file);
    if (out.error != LoadError::None) return out;
    out.icc = colourProfile(file.primary.get());
    const Handle thumbnail = coveringThumbnail(file.primary.get(), wanted ? wanted(out.size) : QSize());
    LoadError error = LoadError::None;
    out.pixels = decodePixels(thumbnail ? thumbnail.get() : file.primary.get(), error);
    if (out.pixels.isNull()) return decodeFailure(error == LoadError::None ? LoadError::OutOfMemory : error, out.size);
    return out;
}

}  // namespace

const FormatAdaptor kHeifReader{"HEIF", nullptr, decode, readSize, nullptr};

}  // namespace velmoran
