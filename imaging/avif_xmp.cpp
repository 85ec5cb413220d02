#include "imaging/avif_xmp.h"

#include "imaging/reader_module.h"

namespace velmoran {

std::string readAvifXmp(const std::string& path) {
    const ReaderModule* avif = readerModule(ReaderModuleId::Avif).module;
    return avif && avif->readXmp ? avif->readXmp(path) : std::string();
}

}  // namespace velmoran
