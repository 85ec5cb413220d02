// The velmoran-jxl module: JPEG XL read and written through libjxl.

#include "encoders/encoder_module.h"
#include "imaging/reader_module.h"
#include "modules/module_loader.h"

VELMORAN_MODULE_ENTRY const void* velmoran_reader_module() {
    // Static because the loader keeps the returned address in its cache and hands it out again on
    // later loads, after this call has ended.
    static const velmoran::ReaderModule table{velmoran::kReaderModuleVersion, &velmoran::kJxlReader,
                                              velmoran::decodeWrittenJxl, nullptr};
    return &table;
}

// Looked up apart from the reader's entry: the loader caches answers by module name and symbol
// together.
VELMORAN_MODULE_ENTRY const void* velmoran_encoder_module() {
    static const velmoran::encoders::EncoderModule table{velmoran::encoders::kEncoderModuleVersion,
                                                         velmoran::encoders::writeJxl};
    return &table;
}
