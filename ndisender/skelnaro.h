#pragma once
// The sender's window: the screen list, the send button that starts and
// stops publishing the chosen screen, the frame rate achieved, the tray icon
// with its menu, hiding to the tray and dragging the frameless window.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSystemTrayIcon>
#include <QWidget>

class QMenu;
class SendThread;

namespace Ui {
class SkelnaroClass;
}

class Skelnaro : public QWidget
{
    Q_OBJECT

public:
    explicit Skelnaro(QWidget* parent = nullptr);
    ~Skelnaro() override;

    // Lossless coding for the sends started from now on (command line).
    void setLossless(bool lossless);

    bool isSending() const { return sendingFlag; }
    const QList<QRect>& screenRects() const { return m_screenRects; }
    QRect chosenRect() const { return m_chosenRect; }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    QMenu* trayMenu() const { return m_trayMenu; }

public slots:
    void OnSendBtn();
    void ShowCurFPS(float fps);
    void OnCloseBtn();
    void OnActionExit();
    void OnSystemActive(QSystemTrayIcon::ActivationReason reason);
    void OnScreenChange(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void loadLanguage();
    void initScreenList();
    void createTrayMenu();
    void showTrayState();

    Ui::SkelnaroClass* ui = nullptr;
    SendThread* m_sendThread = nullptr;
    QList<QRect> m_screenRects;
    QRect m_chosenRect;
    bool sendingFlag = false;
    QString m_sentScreen;  // the combo entry of the screen being sent

    QPoint m_dragOffset;
    bool m_dragging = false;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
};
