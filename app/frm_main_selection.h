#pragma once
// The selection's part in the main window's preview.

namespace velmoran {

class CompressionEngine;
class frm_Main;

// After a preview without an armed tool: the lasso lines left from the last
// selection are unloaded.
void unloadLassoAfterPreview(frm_Main& w);

// Composes the right pane from the whole picture at Quality (already in it)
// and the selected area at SelectionQuality through the mask, and encodes the
// composition at SelectionQuality into the engine: those are the previewed
// bytes. False when a step fails.
bool composeSelectedArea(frm_Main& w, CompressionEngine& engine);

}  // namespace velmoran
