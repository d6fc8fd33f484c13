#pragma once
// The splash screen shown while the program starts: a custom image named in
// custom/custom.ini beside the program, else the language's image, else the
// built-in one. It stays on screen for at least the minimum show time,
// counted from start(): the start-up work runs meanwhile, and waitRemaining()
// waits out what is left of it while events are processed.

#include <QElapsedTimer>
#include <QSplashScreen>

class OstrevaneSplash : public QSplashScreen
{
    Q_OBJECT

public:
    explicit OstrevaneSplash(QWidget* parent = nullptr);

    void setMinimumShowTime(int milliseconds) { m_minimumShowTime = milliseconds; }
    int minimumShowTime() const { return m_minimumShowTime; }
    // Shows the splash, paints it at once and starts the minimum show time.
    void start();
    // Milliseconds of the minimum show time still to come (0 before start()).
    int remainingTime() const;
    // Processes events until the minimum show time since start() has passed.
    void waitRemaining();

    // The image the constructor chooses, by the rules above.
    static QPixmap chooseImage();

private:
    int m_minimumShowTime = 0;
    QElapsedTimer m_shown;
};
