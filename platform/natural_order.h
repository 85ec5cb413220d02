#pragma once
// The order in which lists show names, as a person expects it. Apart from
// the list widgets, so that the command line sorts the same way without
// linking them.

#include <QStringList>

namespace velmoran {

// Sorts names as a person expects: case ignored, digit runs by their value.
void sortNaturally(QStringList& names);

}  // namespace velmoran
