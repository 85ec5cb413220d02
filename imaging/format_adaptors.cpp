#include "imaging/format_adaptors.h"

namespace velmoran {

const FormatAdaptor* adaptorFor(const QByteArray& bytes) {
    static const FormatAdaptor* const kAdaptors[] = {&kWebpAdaptor, &kAvifAdaptor, &kHeifAdaptor, &kJxlAdaptor};
    for (const FormatAdaptor* a : kAdaptors)
        if (a->recognises(bytes)) return a;
    return nullptr;
}

}  // namespace velmoran
