#pragma once
// Marking one region of the picture: a rectangle, rounded rectangle, oval or
// freehand lasso dragged over the picture panes. While the button is held an
// outline follows the pointer over the left picture; at the release the region
// is painted as a mask (white inside, black outside) into a hidden box. Plain
// functions over the controls they touch, so tests drive them directly.

#include <array>


namespace velmoran {

class LassoLines;
class PictureBox;
class ShapeControl;
struct MainState;

enum SelectionKindValue { kSelectRectangle = 0, kSelectRoundedRectangle = 1, kSelectOval = 2, kSelectLasso = 3 };

// The menu items: the four tools, a separator, Deselect.
inline constexpr int kDeselectItem = 5;
inline constexpr int kSeparatorItem = 4;

// Lasso points keep this far from the picture's edges, so that the fill that
// finds the outside of the lasso from (1, 1) always starts outside it.
inline constexpr float kLassoMargin = 3;
// Line indices are 16-bit: 32768 lines at most. Moves stop adding lines one
// short of that, so the closing line always fits.
inline constexpr int kMaxLassoLines = 32768;

struct SelectionState {
    bool SelectionDone = false;  // the button of the current drag has been released
    int SelectionKind = kSelectRectangle;
    // Shapes: left, top, right, bottom of the dragged box. Lasso: previous
    // and current point.
    float SelX1 = 0, SelY1 = 0, SelX2 = 0, SelY2 = 0;
    // The press point of a shape: the corner that stays while it is dragged.
    float PressX = 0, PressY = 0;
    // The quality at which the last preview compressed its composition, 0 when
    // it showed the whole picture at one quality. The save follows it, so the
    // saved file is always the previewed one.
    int ComposedQuality = 0;
};

// Everything a selection touches. The outlines lie in the left picture; the
// mask is `picBack`.
struct SelectionContext {
    MainState& state;
    SelectionState& sel;
    PictureBox& pic0;
    PictureBox& picBack;
    std::array<ShapeControl*, 3> shapes;  // SR, SRR, SO, by kind
    LassoLines& lasso;                    // SL
};

// Hides the shapes and the lasso lines; unloads every lasso line but the first.
void clearOutlines(SelectionContext& c);
// Unloads every lasso line but the first (LassoLineCount = 1).
void unloadLassoLines(SelectionContext& c);

// A menu choice (0..3 tools, 5 Deselect): ends the previous selection and arms
// the tool, or disarms for Deselect. The pane's refresh after a Deselect is
// the window's.
void chooseSelectionTool(SelectionContext& c, int index);

// A resize of the window: the tool is disarmed and every outline hidden, but
// the lasso lines stay loaded.
void endSelectionForResize(SelectionContext& c);

// The steps of a drag. x and y are pixels of the left picture; the clamps
// change the caller's values.
void StartShape(SelectionContext& c, ShapeControl& shape, float& x, float& y);
void DragShape(SelectionContext& c, ShapeControl& shape, float& x, float& y);
void StartLasso(SelectionContext& c, float& x, float& y);
void AddLassoPoint(SelectionContext& c, float& x, float& y);
// Fills with white the area of one colour around (x, y) of `box`.
void FillMaskAt(PictureBox& box, float x, float y);

// The picture boxes' mouse events, shared by both panes (button bits as the
// boxes report them).
void selectionMouseDown(SelectionContext& c, int button, float x, float y);
void selectionMouseMove(SelectionContext& c, int buttons, float x, float y);
void selectionMouseUp(SelectionContext& c, int button, float x, float y);

// Composes the right picture from its own rendering outside the mask and
// `selected` (the selected area's rendering, in `picSelect`) inside it, over
// the top-left `width` x `height` pixels. The mask is inverted twice and left
// as it was.
void composeThroughMask(PictureBox& pic1, PictureBox& picSelect, PictureBox& picBack, int width, int height);

}  // namespace velmoran
