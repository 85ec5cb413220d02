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

// Every component's DC coefficients in one interleaved scan.
jpeg_scan_info allDc(int components) {
    jpeg_scan_info s{};
    s.comps_in_scan = components;
    for (int c = 0; c < components; ++c) s.component_index[c] = c;
    return s;
}

// Every component's DC coefficients, then the luma AC coefficients split
// after coefficient `split`, their lowest bit sent in a last scan of its own
// when `lowBit`; each chroma component's AC coefficients in one scan. Low
// and high frequencies have different statistics, so a table for each codes
// them in fewer bits.
ScanScript splitScript(int components, int split, bool lowBit) {
    ScanScript s;
    const int al = lowBit ? 1 : 0;
    s.scans.push_back(allDc(components));
    s.scans.push_back(scan(0, 1, split, 0, al));
    s.scans.push_back(scan(0, split + 1, 63, 0, al));
    for (int c = 1; c < components; ++c) s.scans.push_back(scan(c, 1, 63, 0, 0));
    if (lowBit) s.scans.push_back(scan(0, 1, 63, 1, 0));
    return s;
}

// libjpeg's own script with the luma split moved: every coefficient first
// without its lowest bits (DC one bit unless `dcWhole`, luma AC two, chroma
// AC one), those bits in later scans. Suits pictures with much fine detail.
ScanScript refinedScript(int components, int split, bool dcWhole = false) {
    ScanScript s;
    jpeg_scan_info dc = allDc(components);
    dc.Al = dcWhole ? 0 : 1;
    s.scans.push_back(dc);
    s.scans.push_back(scan(0, 1, split, 0, 2));
    for (int c = components - 1; c >= 1; --c) s.scans.push_back(scan(c, 1, 63, 0, 1));
    s.scans.push_back(scan(0, split + 1, 63, 0, 2));
    s.scans.push_back(scan(0, 1, 63, 2, 1));
    if (!dcWhole) {
        dc.Ah = 1;
        dc.Al = 0;
        s.scans.push_back(dc);
    }
    for (int c = components - 1; c >= 1; --c) s.scans.push_back(scan(c, 1, 63, 1, 0));
    s.scans.push_back(scan(0, 1, 63, 1, 0));
    return s;
}

}  // namespace

// Chosen by measurement on 15 photographs (0.1 to 2 MP): of 14 scripts
// (luma split after 0, 2, 5, 8 or 12, with and without its lowest bit apart,
// libjpeg's script with the split moved), these and libjpeg's own were the
// smallest for at least one photo; the others never.
std::vector<ScanScript> progressiveScripts(int components) {
    std::vector<ScanScript> scripts;
    if (components != 1 && components != 3) return scripts;
    scripts.push_back(splitScript(components, 2, false));
    scripts.push_back(splitScript(components, 2, true));
    scripts.push_back(splitScript(components, 5, true));
    for (int split : {2, 8, 12}) scripts.push_back(refinedScript(components, split));
    return scripts;
}

// The lowest AC bits in scans of their own pay from quality 88 up, where
// most coefficients are no longer 0 or 1 (15 photographs at 1 MP, median
// bytes against the script below 88: 0.995 with luma's lowest bit apart at
// quality 90; 0.983 with luma's two and chroma's one at 95, where that was
// smaller than one bit apart on 12 of the 15). The DC coefficients stay
// whole, coded as one sequential scan codes them.
ScanScript fixedProgressiveScript(int components, int quality) {
    if (quality < 88) return splitScript(components, 2, false);
    if (quality < 91) return splitScript(components, 2, true);
    return refinedScript(components, 2, true);
}

}  // namespace velmoran
