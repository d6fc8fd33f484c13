#pragma once
// The screen colour picker: a nearly invisible window over the whole desktop
// that shows a pipette cursor and, on a press, reports the colour of the
// desktop pixel under the pipette's tip as "#rrggbb" and closes. Closed any
// other way (Escape) it reports nothing.

#include <QDialog>

class VPicColorDlg : public QDialog
{
    Q_OBJECT

public:
    explicit VPicColorDlg(QWidget* parent = nullptr);
    ~VPicColorDlg() override;

    // The desktop colour at a global position: the pixel 10 left of and 10 below it.
    static QColor desktopColorAt(const QPoint& globalPos);

signals:
    void curPointColor(const QString& name);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
