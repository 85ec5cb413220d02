// The velmoran-heif module: HEIC and HEIF read through libheif.

#include "imaging/reader_module.h"
#include "modules/module_loader.h"

VELMORAN_MODULE_ENTRY const void* velmoran_reader_module() {
    static const velmoran::ReaderModule table{velmoran::kReaderModuleVersion, &velmoran::kHeifReader, nullptr, nullptr};
    return &table;
}
