#pragma once
// The main window's output format: the choice beside the quality bar, kept
// between runs in the same settings file as the folders.

#include <QString>

#include "encoders/format.h"

class QComboBox;

namespace velmoran {

// The choice's items in order: JPEG, WebP, AVIF, JPEG XL, PNG.
void fillOutputFormats(QComboBox& box);
encoders::Format formatAt(int index);
int indexOf(encoders::Format format);

// The remembered format; JPEG when none is (or no settings file is named).
encoders::Format rememberedOutputFormat();
void rememberOutputFormat(encoders::Format format);

// The save dialog's filter for `format` ("Pics webp|*.webp").
QString saveFilterFor(encoders::Format format);

}  // namespace velmoran
