#pragma once
// The screen colour picker: a frameless dialog over the monitor of the window
// that opens it, showing the picture of the desktop taken as it opened, with
// an eyedropper cursor. A press takes the colour of the desktop 10 pixels
// left of and 10 pixels below the pressed point, reports it as "#rrggbb"
// through curPointColor and closes the dialog; closed any other way it
// reports nothing. The other monitors (the output displays) are not covered.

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
    // The part of the desktop the picker covers.
    QRect area() const { return m_area; }
    // What a press at that global point does: the pick, the signal and the close.
    void pickAt(const QPoint& global);

signals:
    void curPointColor(const QString& name);

protected:
    // Shows the pipette cursor.
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct ScreenPicture
    {
        QRect geometry;
        QImage image;
    };
    void grabDesktop();
    void showPipette();

    QList<ScreenPicture> m_screens;
    QRect m_area;
};
