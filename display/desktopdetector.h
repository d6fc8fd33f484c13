#pragma once
// The desktop watcher: says when the number of the desktop's screens changes,
// when a screen changes its size and when a screen's work area (the part
// left free by panels and docks) changes.

#include <QObject>
#include <QRect>

class VDesktopDetector : public QObject
{
    Q_OBJECT
public:
    // Made on first use on the main thread; follows the application's screens
    // once a toolkit application exists.
    static VDesktopDetector* instance();

    int screenCount() const;
    // The size of the primary display (0 x 0 without a display).
    void screenSize(int& width, int& height) const;
    // Where the primary display lies on the desktop, as the display detection
    // finds it; an empty rectangle without a display.
    QRect primaryArea() const;

public slots:
    // A screen changed its size: tells the screen's number with the primary
    // screen's size, which is what the screen capture follows.
    void onScreenSizeChangedSlot(int screen);

signals:
    void screenCountChanged(int count);
    // A screen (its index among the application's screens, the primary first)
    // changed its size; width and height are the primary screen's.
    void screenSizeChanged(int screen, int width, int height);
    // A screen's work area changed.
    void workAreaResized(int screen);

private:
    VDesktopDetector();
    void watchScreen(class QScreen* screen);
};

// Has the screen capture items follow the primary screen's size.
void installScreenWatchServices();
