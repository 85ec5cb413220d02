#pragma once
// Where each source of a batch is written, and whether that is already done.

#include <QString>

#include "cli/batch_sources.h"

namespace velmoran::cli {

struct Placement {
    QString folder;           // DST: a source's output goes to DST/its path under SRC
    bool sameFolder = false;  // beside the source instead
    QString suffix;           // when not empty: NAME + suffix + ".jpg" instead of the source's own name
    bool keepTree = false;    // under DST at the source's path under SRC, not just its name
    QString extension;        // the output format's ("webp"); empty for JPEG, whose files may keep their names
};

// The output path of `source`. A JPEG without a suffix keeps its source's
// name (the batch panel's way); otherwise the extension follows the format.
QString targetFor(const BatchSource& source, const Placement& placement);

// True when `target` exists, is a whole picture file and is newer than
// `source`: the work of an earlier run that need not be done again.
bool alreadyDone(const BatchSource& source, const QString& target);

}  // namespace velmoran::cli
