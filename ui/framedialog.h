#pragma once
// The frame every dialog of the program runs in: a frameless widget with its
// own title bar (title, maximise/restore, close), a central area holding one
// content page and a button bar of standard buttons made from a bit mask.
// exec() wraps the frame in a frameless translucent QDialog whose margin is
// the shadow width, paints the shadow there and returns the code of the
// standard button that closed it. The frame moves and resizes itself with the
// mouse through its own state machine (framedialogmouse.cpp), handing
// the drags to the window manager (ui/framelessmouse.h).

#include "core/statemachine.h"

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMargins>
#include <QPair>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
struct FrameDialogEvents;
template <class Events>
class VFramelessMachine;
class QDialog;
class QFrame;
class QLabel;
class QValidator;
class QVBoxLayout;
namespace VUILIB {
class VToolButton;
}

class VFrameDialog : public QWidget, public StateMachine, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // The codes of the toolkit's dialog button box.
    enum StandardButton {
        NoButton = 0x0,
        Ok = 0x400,
        Save = 0x800,
        SaveAll = 0x1000,
        Open = 0x2000,
        Yes = 0x4000,
        YesToAll = 0x8000,
        No = 0x10000,
        NoToAll = 0x20000,
        Abort = 0x40000,
        Retry = 0x80000,
        Ignore = 0x100000,
        Close = 0x200000,
        Cancel = 0x400000,
        Discard = 0x800000,
        Help = 0x1000000,
        Apply = 0x2000000,
        Reset = 0x4000000,
    };
    using StandardButtons = int;

    using ClickFilter = std::function<bool(QAbstractButton*)>;
    using ButtonHandler = std::function<bool(StandardButton)>;
    using ButtonLayouter = std::function<void(QWidget* buttonBar, const QList<QAbstractButton*>& buttons)>;

    // Base construction: no content, no buttons, resize border 10.
    explicit VFrameDialog(QWidget* parent = nullptr);
    // The usual form: the page must be a VDialogContentBase, whose hooks are called.
    VFrameDialog(const QString& title, QWidget* page, StandardButtons buttons, QWidget* parent = nullptr,
                 bool resizable = false);
    // The extended form: no click filter, the page is not asked for its size.
    VFrameDialog(const QString& title, QWidget* content, QWidget* parent, StandardButtons buttons,
                 int defaultButton, int resizeBorder, bool showMaximize, const QMargins& contentMargins);
    ~VFrameDialog() override;

    int exec(QWidget* parent = nullptr, bool noShadow = false);
    void showWindow();

    void setContentWidget(QWidget* page, bool resizeToContent);
    QWidget* contentWidget() const { return m_content; }
    void setContentMargins(int left, int top, int right, int bottom);
    void setContentData(void* record);
    void getContentData(void* record);

    QAbstractButton* button(int code);
    QAbstractButton* addButton(int code);
    QList<QAbstractButton*> createButtons(StandardButtons mask);
    QList<QAbstractButton*> buttons() const { return m_buttons; }
    QAbstractButton* defaultButton() const { return m_default; }
    void setDefaultButton(int code, bool major);
    void setButtonsVisible(StandardButtons mask);
    void setButtonHandler(ButtonHandler handler);
    void setClickFilter(ClickFilter filter);
    int closeResult(int code) const;
    static int standardButtonOf(const QAbstractButton* button);
    static const QMap<int, QPair<int, QString>>& standardButtonTable();

    void setResizeBorder(int mask);
    int resizeBorder() const { return m_resizeBorder; }
    void showMaximizeButton();
    bool isMaximizeChecked() const;
    QRect savedGeometry() const { return m_savedGeometry; }
    void setSavedGeometry(const QRect& geometry) { m_savedGeometry = geometry; }
    int shadowWidth() const { return m_shadowWidth; }
    bool isActiveFrame() const { return m_active; }
    // Whether translucent windows show what lies beneath them: true on an X
    // screen with a compositing manager and on other platforms. exec drops the
    // shadow margin when it gives false, which would otherwise show black.
    static std::function<bool()>& compositingProbe();

    // The window that moves and resizes: the wrapper while exec runs, else the frame.
    QWidget* movingWindow();

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

public slots:
    void accept();
    void reject();
    void done(int code);
    void slot_button_clicked();
    void on_max_toggled(bool checked);
    void on_windowTitleChanged(const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildTree();
    void startMouseMachine();
    void sortButtons();
    void layOutButtons();
    void resizeAroundContent(int extraTop);
    QDialog* wrapper() const;
    void paintShadow(QWidget* wrapper);
    // Mouse machine actions; true when the window manager took the drag.
    bool moveBy(const StatePtr& state, const QPoint& global);
    bool resizeTo(int mask, const QPoint& global);

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    VUILIB::VToolButton* m_max = nullptr;
    VUILIB::VToolButton* m_close = nullptr;
    QFrame* m_central = nullptr;
    QFrame* m_buttonBar = nullptr;

    QList<QAbstractButton*> m_buttons;
    QAbstractButton* m_default = nullptr;
    ClickFilter m_clickFilter;
    ButtonLayouter m_layouter;
    QMap<int, QAbstractButton*> m_buttonMap;
    int m_resizeBorder = 10;
    bool m_active = true;
    QWidget* m_content = nullptr;
    bool m_resizeToContent = false;
    int m_shadowWidth = 18;
    QRect m_savedGeometry;
    // The four state builders and the hit test (ui/framelessmouse.h).
    std::unique_ptr<VFramelessMachine<FrameDialogEvents>> m_mouse;
    bool m_pressed = false;
    QPoint m_pressGlobal;  // where the pointer was pressed, as the X server gave it

public:
    // Input boxes.
    static int execWidget(QWidget* parent, const QString& title, const QString& label, QWidget* editor,
                          std::function<bool(QWidget*)> check);
    static QString getText(QWidget* parent, const QString& title, const QString& label, const QString& text,
                           std::function<bool(const QString&)> check = {}, QValidator* validator = nullptr);
};
