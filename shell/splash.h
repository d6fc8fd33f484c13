#pragma once
// The splash screen shown while the program starts: a custom image named in
// custom/custom.ini beside the program, else the language's image, else the
// built-in one. showAndWait shows it in the middle of the main monitor and
// keeps it on screen for the minimum show time while events are processed.

#include <QSplashScreen>

class OstrevaneSplash : public QSplashScreen
{
    Q_OBJECT

public:
    explicit OstrevaneSplash(QWidget* parent = nullptr);

    void setMinimumShowTime(int milliseconds) { m_minimumShowTime = milliseconds; }
    int minimumShowTime() const { return m_minimumShowTime; }
    void showAndWait();
    // Centres the splash on the monitor the main window opens on.
    void placeOnMainMonitor();

    // The image the constructor chooses, by the rules above.
    static QPixmap chooseImage();

private:
    int m_minimumShowTime = 0;
};
