#pragma once
// Reasons of failures in the user's language: what the system said (an errno)
// and why a writer gave up, for the windows' messages. The command line keeps
// the English texts the writers carry.

#include <QString>

#include "codecs/result.h"

namespace velmoran {

// A short Chinese description of a system error number ("磁盘空间不足").
QString systemErrorText(int err);

// Why a write failed, in Chinese, without the file's name.
QString writeFailureText(const codecs::Result& result);

}  // namespace velmoran
