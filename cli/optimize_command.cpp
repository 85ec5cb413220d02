#include "cli/optimize_command.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "cli/file_arguments.h"
#include "codecs/sink.h"
#include "jpeg/jpeg_repack.h"

namespace velmoran::cli {

const char* const kOptimizeUsage =
    "  optimize IN OUT [--progressive] [--strip]\n"
    "  optimize --in-place [--recursive] [--progressive] [--strip] FILES...\n"
    "             make JPEG files smaller without changing a pixel: the same coefficients\n"
    "             coded with Huffman tables computed for them, in progressive scans with\n"
    "             --progressive. Metadata is kept unless --strip. A file that would not get\n"
    "             smaller is kept as it is. With --in-place, each file is replaced safely\n"
    "             (mode and owner kept); with --recursive, also the *.jpg and *.jpeg files\n"
    "             of folders and their subfolders. With --verbose, each file's new size.\n";

namespace {

namespace fs = std::filesystem;

struct Tally {
    int smaller = 0, kept = 0, failed = 0;
    std::uintmax_t before = 0, after = 0;
};

void fail(Tally& tally, const std::string& path, const std::string& why) {
    std::fprintf(stderr, "velmoran-cli optimize: %s: %s\n", printable(path).c_str(), printable(why).c_str());
    ++tally.failed;
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot be read";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        why = "cannot be read";
        return false;
    }
    return true;
}

// Repacks `input` into `output` (the same path for in place). The original
// bytes are written instead when repacking does not make the file smaller;
// in place nothing is written then.
void optimizeFile(const std::string& input, const std::string& output, bool inPlace, const OptimizeRequest& r,
                  Tally& tally) {
    std::vector<std::uint8_t> original;
    std::string why;
    if (!readFile(input, original, why)) return fail(tally, input, why);
    const Repacked repacked = repackJpeg(original.data(), original.size(), {r.progressive, r.strip});
    if (!repacked.ok) return fail(tally, input, "not a JPEG file that can be read whole: " + repacked.error);
    const bool smaller = repacked.bytes.size() < original.size();
    const std::vector<std::uint8_t>& chosen = smaller ? repacked.bytes : original;
    if (smaller || !inPlace) {
        const codecs::Result written = codecs::writeFileAtomically(output, chosen.data(), chosen.size());
        if (!written) return fail(tally, output, written.message);
    }
    ++(smaller ? tally.smaller : tally.kept);
    tally.before += original.size();
    tally.after += chosen.size();
    if (verbose())
        std::printf("%s: %zu -> %zu bytes%s\n", printable(output).c_str(), original.size(), chosen.size(),
                    smaller ? "" : " (kept as it is)");
}

bool isJpegName(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".jpg" || ext == ".jpeg";
}

// The JPEG files under `folder`, in name order; symbolic links to folders
// are not followed.
std::vector<std::string> jpegFilesUnder(const std::string& folder, std::string& why) {
    std::vector<std::string> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (isJpegName(it->path()) && it->is_regular_file()) files.push_back(it->path().string());
    if (ec) why = ec.message();
    std::sort(files.begin(), files.end());
    return files;
}

void optimizeInPlace(const OptimizeRequest& r, Tally& tally) {
    for (const std::string& path : r.paths) {
        std::error_code ec;
        if (!fs::is_directory(path, ec)) {
            optimizeFile(path, path, true, r, tally);
            continue;
        }
        if (!r.recursive) {
            fail(tally, path, "is a folder (add --recursive to optimize the JPEG files in it)");
            continue;
        }
        std::string why;
        for (const std::string& file : jpegFilesUnder(path, why)) optimizeFile(file, file, true, r, tally);
        if (!why.empty()) fail(tally, path, "cannot be read whole: " + why);
    }
}

}  // namespace

std::optional<OptimizeRequest> parseOptimizeArgs(const Args& args, std::string& error) {
    OptimizeRequest r;
    bool optionsEnded = false;  // after "--" every argument is a name, "-x.jpg" too
    for (const std::string& a : args) {
        if (optionsEnded) r.paths.push_back(a);
        else if (a == "--") optionsEnded = true;
        else if (a == "--in-place") r.inPlace = true;
        else if (a == "--recursive") r.recursive = true;
        else if (a == "--progressive") r.progressive = true;
        else if (a == "--strip") r.strip = true;
        else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option '" + printable(a) + "'";
            return std::nullopt;
        } else {
            r.paths.push_back(a);
        }
    }
    if (r.inPlace && r.paths.empty()) error = "--in-place needs at least one file";
    else if (!r.inPlace && r.paths.size() != 2) error = "expected IN and OUT, or --in-place FILES...";
    else if (!r.inPlace && r.recursive) error = "--recursive needs --in-place";
    if (!error.empty()) return std::nullopt;
    return r;
}

int runOptimize(const Args& args) {
    std::string error;
    const auto request = parseOptimizeArgs(args, error);
    if (!request) {
        std::fprintf(stderr, "velmoran-cli optimize: %s (see velmoran-cli optimize --help)\n", error.c_str());
        return 2;
    }
    Tally tally;
    if (request->inPlace) {
        optimizeInPlace(*request, tally);
    } else {
        const std::string& in = request->paths[0];
        const std::string& out = request->paths[1];
        optimizeFile(in, out, sameFile(in, out), *request, tally);
    }
    if (request->inPlace || verbose())
        std::printf("%d optimized, %d kept as they were, %d failed; %ju bytes saved\n", tally.smaller, tally.kept,
                    tally.failed, tally.before - tally.after);
    return tally.failed ? 1 : 0;
}

}  // namespace velmoran::cli
