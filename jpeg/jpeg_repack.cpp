#include "jpeg/jpeg_repack.h"

// jpeglib.h expects FILE and size_t to be declared before it.
#include <cstdio>
#include <cstdlib>
#include <csetjmp>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "jpeg/jpeg_table_segments.h"
#include "jpeg/scan_scripts.h"

namespace velmoran {

namespace {

// libjpeg reports failures through error_exit, which must not return: it
// jumps back to the setjmp of the function that called libjpeg. A warning
// (damaged or missing data, which libjpeg would fill with zeros) counts as a
// failure too: repacking such a file would quietly keep the damage.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void errorExit(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    cinfo->err->format_message(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

void stopOnWarning(j_common_ptr cinfo, int level) {
    if (level < 0) errorExit(cinfo);
}

void outputNothing(j_common_ptr) {}

// The reader, the writer and the output buffer of one repacking; whatever
// libjpeg made is freed here, also after a jump out of libjpeg.
struct Session {
    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    ErrorManager errors{};
    bool reading = false, writing = false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jvirt_barray_ptr* coefficients = nullptr;
    bool keepMarkers = true;

    Session() {
        in.err = out.err = jpeg_std_error(&errors.pub);
        errors.pub.error_exit = errorExit;
        errors.pub.emit_message = stopOnWarning;
        errors.pub.output_message = outputNothing;
    }
    ~Session() {
        endWriting();
        if (reading) jpeg_destroy_decompress(&in);
        std::free(buffer);
    }
    void endWriting() {
        if (writing) jpeg_destroy_compress(&out);
        writing = false;
    }
};

// Reads the file's coefficients (and its markers unless they are dropped).
// Nothing with a destructor lives in this frame.
bool readCoefficients(Session& s, const std::uint8_t* data, std::size_t size, bool keepMarkers) {
    if (setjmp(s.errors.jump)) return false;
    s.keepMarkers = keepMarkers;
    jpeg_create_decompress(&s.in);
    s.reading = true;
    jpeg_mem_src(&s.in, data, static_cast<unsigned long>(size));
    if (keepMarkers) {
        jpeg_save_markers(&s.in, JPEG_COM, 0xFFFF);
        for (int m = 0; m < 16; ++m) jpeg_save_markers(&s.in, JPEG_APP0 + m, 0xFFFF);
    }
    jpeg_read_header(&s.in, TRUE);
    s.coefficients = jpeg_read_coefficients(&s.in);
    return s.coefficients != nullptr;
}

bool startsWith(const jpeg_saved_marker_ptr m, const char* id, unsigned length) {
    return m->data_length >= length && std::memcmp(m->data, id, length) == 0;
}

// The source's markers, but for the JFIF and Adobe headers libjpeg has
// written already for the new file.
void copyMarkers(Session& s) {
    for (jpeg_saved_marker_ptr m = s.in.marker_list; m; m = m->next) {
        if (s.out.write_JFIF_header && m->marker == JPEG_APP0 && startsWith(m, "JFIF", 5)) continue;
        if (s.out.write_Adobe_marker && m->marker == JPEG_APP0 + 14 && startsWith(m, "Adobe", 5)) continue;
        jpeg_write_marker(&s.out, m->marker, m->data, m->data_length);
    }
}

// Codes the coefficients read into s.buffer in one sequential scan, or in
// progressive scans by `script` (libjpeg's own script when there is none).
// Nothing with a destructor lives in this frame.
bool writeCoefficients(Session& s, bool progressive, const ScanScript* script) {
    if (setjmp(s.errors.jump)) {
        s.endWriting();
        return false;
    }
    std::free(s.buffer);
    s.buffer = nullptr;
    s.size = 0;
    jpeg_create_compress(&s.out);
    s.writing = true;
    jpeg_mem_dest(&s.out, &s.buffer, &s.size);
    jpeg_copy_critical_parameters(&s.in, &s.out);
    // A file kept with its markers gets no JFIF header it did not have
    // (its Adobe marker, if any, tells the colours).
    if (s.keepMarkers && !s.in.saw_JFIF_marker) s.out.write_JFIF_header = FALSE;
    s.out.optimize_coding = TRUE;
    if (script) {
        s.out.scan_info = script->scans.data();
        s.out.num_scans = int(script->scans.size());
    } else if (progressive) {
        jpeg_simple_progression(&s.out);
    }
    jpeg_write_coefficients(&s.out, s.coefficients);
    writeTablesInOneSegment(&s.out);
    copyMarkers(s);
    jpeg_finish_compress(&s.out);
    s.endWriting();
    return true;
}

}  // namespace

Repacked repackJpeg(const std::uint8_t* data, std::size_t size, const RepackOptions& options) {
    Repacked result;
    Session s;
    if (!data || size == 0 || !readCoefficients(s, data, size, !options.stripMetadata)) {
        result.error = s.errors.message[0] ? s.errors.message : "not a JPEG file";
        return result;
    }
    // The sequential scan, or the smallest of the progressive scan scripts
    // (libjpeg's own first). A script the picture cannot take (too many
    // blocks in an interleaved scan) is passed over.
    std::vector<ScanScript> scripts;
    if (options.progressive) scripts = progressiveScripts(s.in.num_components);
    for (std::size_t i = 0; i <= scripts.size(); ++i) {
        if (!writeCoefficients(s, options.progressive, i == 0 ? nullptr : &scripts[i - 1])) {
            if (result.error.empty()) result.error = s.errors.message;
            continue;
        }
        if (result.bytes.empty() || s.size < result.bytes.size()) result.bytes.assign(s.buffer, s.buffer + s.size);
    }
    if (result.bytes.empty()) return result;
    result.error.clear();
    result.ok = true;
    return result;
}

}  // namespace velmoran
