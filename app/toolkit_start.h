#pragma once
// Starting the toolkit without a display (no DISPLAY, a display that is gone)
// makes Qt print several lines and abort. While the application object is
// made, Qt's messages are held back: a fatal one becomes one clear line and
// exit status 1; otherwise the held messages are let through when it is done.

namespace velmoran {

class ToolkitStart {
public:
    ToolkitStart();
    ~ToolkitStart() { done(); }
    ToolkitStart(const ToolkitStart&) = delete;
    ToolkitStart& operator=(const ToolkitStart&) = delete;

    // The application object is made: Qt's messages go their usual way again.
    void done();

private:
    bool active_ = true;
};

}  // namespace velmoran
