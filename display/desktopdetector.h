#pragma once
// The desktop watcher: says when the number of the desktop's screens changes
// and when a screen changes its size.

#include <QObject>

class VDesktopDetector : public QObject
{
    Q_OBJECT
public:
    // Made on first use on the main thread; follows the application's screens
    // once a toolkit application exists.
    static VDesktopDetector* instance();

    int screenCount() const;
    // The size of the primary screen (0 x 0 without a display).
    void screenSize(int& width, int& height) const;

signals:
    void screenCountChanged(int count);
    // A screen (its index among the application's screens, the primary first) has a new size.
    void screenSizeChanged(int screen, int width, int height);

private:
    VDesktopDetector();
    void watchScreen(class QScreen* screen);
};

// Has the screen capture items follow the primary screen's size.
void installScreenWatchServices();
