#include "jpeg/scan_scripts.h"

namespace velmoran {

namespace {

jpeg_scan_info scan(int component, int Ss, int Se, int Ah, int Al) {
    jpeg_scan_info s{};
    s.comps_in_scan = 1;
    s.component_index[0] = component;
    s.Ss = Ss;
    s.Se = Se;
    s.Ah = Ah;
    s.Al = Al;
    return s;
}

// Every component's DC coefficients in one scan, at full precision: DC
// differences code poorly when split into bit planes.
jpeg_scan_info allDc(int components) {
    jpeg_scan_info s{};
    s.comps_in_scan = components;
    for (int c = 0; c < components; ++c) s.component_index[c] = c;
    return s;
}

// The luma AC coefficients split at `split` (0: not split), their lowest
// bit sent in a last scan of its own when `lowBit`; each chroma component's
// AC coefficients in one scan. Low frequencies and high ones have different
// statistics, so one table for each codes them in fewer bits; the right
// split depends on how much detail the picture has.
ScanScript script(int components, int split, bool lowBit) {
    ScanScript s;
    const int al = lowBit ? 1 : 0;
    s.scans.push_back(allDc(components));
    if (split > 0) {
        s.scans.push_back(scan(0, 1, split, 0, al));
        s.scans.push_back(scan(0, split + 1, 63, 0, al));
    } else {
        s.scans.push_back(scan(0, 1, 63, 0, al));
    }
    for (int c = 1; c < components; ++c) s.scans.push_back(scan(c, 1, 63, 0, 0));
    if (lowBit) s.scans.push_back(scan(0, 1, 63, 1, 0));
    return s;
}

constexpr int kLumaSplits[] = {0, 2, 5, 8, 12};

}  // namespace

std::vector<ScanScript> progressiveScripts(int components) {
    std::vector<ScanScript> scripts;
    if (components != 1 && components != 3) return scripts;
    for (bool lowBit : {false, true})
        for (int split : kLumaSplits) scripts.push_back(script(components, split, lowBit));
    return scripts;
}

}  // namespace velmoran
