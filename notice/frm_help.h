#pragma once
// The help window: one page of usage instructions.

#include <QDialog>

#include "platform/control_table.h"

namespace velmoran {

class Frm_help : public QDialog {
    Q_OBJECT
public:
    explicit Frm_help(QWidget* parent = nullptr);

    const ControlTable& controls() const { return controls_; }

private:
    ControlTable controls_;
};

}  // namespace velmoran
