#include "app/main_state.h"

#include <cmath>

namespace velmoran {

QString withTrailingSeparator(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

MainState startState(const QString& programFolder) {
    MainState s;
    s.ProgramFolder = withTrailingSeparator(programFolder);
    s.BatchSourceDir = s.ProgramFolder;
    s.LastFolder = s.ProgramFolder;
    return s;
}

bool prepareBatchTargets(MainState& s, double pictureWidth, double pictureHeight,
                         int qualityValue) {
    s.NewWidth = static_cast<int>(std::nearbyint(pictureWidth));  // halves to even
    s.NewHeight = static_cast<int>(std::nearbyint(pictureHeight));
    s.Quality = qualityValue;
    return s.NewWidth == kEmptyPictureWidth || s.NewHeight == kEmptyPictureHeight;
}

}  // namespace velmoran
