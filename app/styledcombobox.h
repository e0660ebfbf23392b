#pragma once

#include <QComboBox>

namespace cadre {

// A combo box whose popup list has rounded corners (object name "comboPopup") and opens a few
// pixels below the box; used by the main window and the settings dialog.
class StyledComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit StyledComboBox(QWidget *parent = nullptr);

    void showPopup() override;
};

} // namespace cadre
