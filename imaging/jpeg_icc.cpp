#include "imaging/jpeg_icc.h"

#include <cstring>
#include <map>

namespace velmoran {

QByteArray jpegIccProfile(const std::uint8_t* data, std::size_t size) {
    static constexpr char kId[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return {};
    std::map<int, QByteArray> chunks;
    int count = 0;
    std::size_t at = 2;
    // The marker segments up to the start of the scan.
    while (at + 4 <= size && data[at] == 0xFF) {
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xDA || marker == 0xD9) break;
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        const std::size_t length = std::size_t(data[at + 2]) << 8 | data[at + 3];
        if (length < 2 || at + 2 + length > size) break;
        const std::uint8_t* body = data + at + 4;
        if (marker == 0xE2 && length - 2 > 14 && std::memcmp(body, kId, 12) == 0) {
            const int number = body[12];
            if (count != 0 && body[13] != count) return {};
            count = body[13];
            if (chunks.count(number)) return {};
            chunks[number] = QByteArray(reinterpret_cast<const char*>(body + 14), qsizetype(length - 2 - 14));
        }
        at += 2 + length;
    }
    if (count == 0 || int(chunks.size()) != count || chunks.begin()->first != 1 || chunks.rbegin()->first != count)
        return {};
    QByteArray icc;
    for (const auto& chunk : chunks) icc += chunk.second;
    return icc;
}

}  // namespace velmoran
