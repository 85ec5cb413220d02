#pragma once
// libjpeg itself, as the reference the faster JPEG coding is checked against:
// a picture coded by libjpeg with settings of the test's choosing, and a
// file's quantised coefficients as libjpeg reads them.

#include <QByteArray>
#include <QImage>

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <functional>
#include <vector>

namespace velmoran::test {

// `image` (RGB32) coded by libjpeg: jpeg_set_defaults, then `settings`, then
// jpeg_start_compress, then `started` (may be empty), then the rows.
QByteArray libjpegBytes(const QImage& image, const std::function<void(jpeg_compress_struct&)>& settings,
                        const std::function<void(jpeg_compress_struct&)>& started = {});

// Every component's quantised coefficients, component after component, as
// jpeg_read_coefficients gives them; `created` (may be empty) is called right
// after jpeg_create_decompress. Empty when libjpeg stops with an error.
std::vector<JCOEF> libjpegCoefficients(const QByteArray& jpeg,
                                       const std::function<void(jpeg_decompress_struct&)>& created = {});

}  // namespace velmoran::test
