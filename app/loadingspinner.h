#pragma once

#include <QWidget>

class QTimer;

namespace cadre {

// A 48 × 48 ring with a blue arc that turns once in 1.2 s while the widget is shown.
class LoadingSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingSpinner(QWidget *parent = nullptr);

    int angle() const { return angleDegrees; }
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *timer;
    int angleDegrees = 0;
};

} // namespace cadre
