#include "app/main_folders.h"

#include "app/main_state.h"
#include "platform/remembered_folders.h"

namespace velmoran {

void restoreMainFolders(MainState& state) {
    state.LastFolder = rememberedFolder(RememberedFolder::Pictures, state.LastFolder);
}

void rememberMainFolders(const MainState& state) {
    // The start folder says nothing about the user's pictures: a remembered
    // folder that is away for a while (a removed disk) is kept.
    if (state.LastFolder != state.ProgramFolder) rememberFolder(RememberedFolder::Pictures, state.LastFolder);
}

}  // namespace velmoran
