#pragma once
// The screen colour picker: a frameless, almost invisible dialog over the whole
// desktop with an eyedropper cursor. A press takes the colour of the desktop
// 10 pixels left of and 10 pixels below the pressed point, reports it as
// "#rrggbb" through curPointColor and closes the dialog; closed any other way
// it reports nothing.

#include <QDialog>
#include <QImage>
#include <QList>
#include <QRect>

class VPicColorDlg : public QDialog
{
    Q_OBJECT

public:
    explicit VPicColorDlg(QWidget* parent = nullptr);
    ~VPicColorDlg() override;

    // The colour of the desktop picture at a global point (black off every screen).
    QColor desktopColorAt(const QPoint& global) const;
    // What a press at that global point does: the pick, the signal and the close.
    void pickAt(const QPoint& global);

signals:
    void curPointColor(const QString& name);

protected:
    // Shows the pipette cursor.
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct ScreenPicture
    {
        QRect geometry;
        QImage image;
    };
    void grabDesktop();
    void showPipette();

    QList<ScreenPicture> m_screens;
};
