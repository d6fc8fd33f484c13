#pragma once
// The display-number marks: a small always-on-top square in the bottom-right
// corner of every detected display, showing the display's number (in the
// display manager's order of detected displays) and the logo, so that the
// operator can tell which physical display is which.

#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSplashScreen>

class VMarkScreen : public QSplashScreen
{
    Q_OBJECT
public:
    explicit VMarkScreen(QWidget* parent = nullptr);

    // Loads the logo and the number's picture; a number without a picture
    // (there are pictures for 1 to 6) leaves the number picture empty.
    void setNumber(int number);

    const QImage& logoImage() const { return m_logo; }
    const QImage& numberImage() const { return m_number; }

protected:
    // A click must not hide the mark as it would a splash screen.
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_logo;
    QImage m_number;
};

class VMonitorMark : public QObject
{
    Q_OBJECT
public:
    static VMonitorMark* instance();
    ~VMonitorMark() override;

    // Puts one mark on every detected display; nothing when marks are shown.
    void markAll();
    void clearMarks();
    bool isMarking() const { return !m_marks.isEmpty(); }
    const QList<VMarkScreen*>& marks() const { return m_marks; }

    // The marks' rectangles for displays at the given desktop rectangles; ratios
    // are the device pixel ratios of the toolkit's screens in their order.
    // Display n takes the ratio of screen n; beyond the screens the size of the
    // previous display stays.
    static QList<QRect> markGeometries(const QList<QRect>& displays, const QList<qreal>& ratios);

public slots:
    // Rebuilds the marks for the new set of displays while they are shown.
    void screenCountChanged(int count);

private:
    VMonitorMark();

    QList<VMarkScreen*> m_marks;
};
