#pragma once
// The desktop watcher: says when the number of the desktop's screens changes.

#include <QObject>

class VDesktopDetector : public QObject
{
    Q_OBJECT
public:
    // Made on first use on the main thread; follows the application's screens
    // once a toolkit application exists.
    static VDesktopDetector* instance();

    int screenCount() const;

signals:
    void screenCountChanged(int count);

private:
    VDesktopDetector();
};
