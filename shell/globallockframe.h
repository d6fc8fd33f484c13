#pragma once
// The sheet that covers the main window while the user interface is locked:
// a translucent dark fill with a lock picture in the middle and one button on
// it that unlocks.

#include <QFrame>

namespace VUILIB {
class VToolButton;
}

class VGlobalLockFrame : public QFrame
{
    Q_OBJECT

public:
    explicit VGlobalLockFrame(QWidget* parent = nullptr);

    VUILIB::VToolButton* unlockButton() const { return m_unlockButton; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VUILIB::VToolButton* m_unlockButton = nullptr;
};
