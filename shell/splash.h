#pragma once
// The splash screen shown while the program starts: a custom image named in
// custom/custom.ini beside the program, else the language's image, else the
// built-in one. showAndWait keeps it on screen for the minimum show time
// while events are processed.

#include <QSplashScreen>

class OstrevaneSplash : public QSplashScreen
{
    Q_OBJECT

public:
    explicit OstrevaneSplash(QWidget* parent = nullptr);

    void setMinimumShowTime(int milliseconds) { m_minimumShowTime = milliseconds; }
    int minimumShowTime() const { return m_minimumShowTime; }
    void showAndWait();

    // The image the constructor chooses, by the rules above.
    static QPixmap chooseImage();

private:
    int m_minimumShowTime = 0;
};
