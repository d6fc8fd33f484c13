#pragma once
// The title bar across the top of the frameless main window: the logo, the
// menu buttons (the program has no menu bar), the global lock button in the
// middle, the tablet notice and the help, minimise, maximise and close
// buttons. The window buttons only emit signals; the main window acts on them.

#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
namespace VUILIB {
class VToolButton;
}

class VCaptionWidget : public QWidget
{
    Q_OBJECT

public:
    // What the menu rules ask of the project and the media library; set by
    // the code that owns them. An unset answer is logged and read as "no".
    struct Sources
    {
        std::function<bool()> isProjectOpen;
        // Type of the media library's current group; -1 when there is none.
        std::function<int()> currentMediaGroupType;
        // The main window's handler of file-menu choices.
        std::function<bool(int id)> execMenuCommand;
    };
    static Sources& sources();

    explicit VCaptionWidget(QWidget* parent = nullptr);
    ~VCaptionWidget() override;

    VUILIB::VToolButton* lockButton() const { return m_lockButton; }
    // 0 start page, 1 and 2 project pages.
    void setPageMode(int mode);

    bool menuEnabled(int id) const;
    bool menuVisible(int id) const;
    bool menuChecked(int id) const;
    bool quvMode() const { return m_quvMode; }

signals:
    void windowCloseSignal();
    void windowMaxSizeSignal();
    void windowMiniSizeSignal();
    void onMenuFunc(int id);
    void onRestoreFromMoveCaption();

public slots:
    void slotOnFileMenu();
    void slotOnCanvarsMenu();
    void slotOnMediaMenu();
    void slotOnSettingMenu();
    void slotOnHelp();
    void slotWindowStateChanged(int state);

protected:
    void customEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildTree();
    void loadLogo();
    void popupMenu(QPushButton* button, int kind, bool withChecked, bool withTriggered, int xOffset = 0);

    QFrame* m_frame = nullptr;
    QFrame* m_frame2 = nullptr;
    QFrame* m_frame3 = nullptr;
    QLabel* m_labelIcon = nullptr;
    QPushButton* m_btnFileMenu = nullptr;
    QPushButton* m_btnEditMenu = nullptr;
    QPushButton* m_btnCanvarsMenu = nullptr;
    QPushButton* m_btnMediasMenu = nullptr;
    QPushButton* m_btnProgramMenu = nullptr;
    QPushButton* m_btnWindowMenu = nullptr;
    QPushButton* m_btnSettingMenu = nullptr;
    QPushButton* m_btnShowPerformence = nullptr;
    QWidget* m_padControlWidget = nullptr;
    VUILIB::VToolButton* m_btnHelp = nullptr;
    VUILIB::VToolButton* m_btnMiniSize = nullptr;
    VUILIB::VToolButton* m_btnMaxSize = nullptr;
    VUILIB::VToolButton* m_btnClose = nullptr;
    VUILIB::VToolButton* m_lockButton = nullptr;
    QWidget* m_topLevel = nullptr;
    bool m_quvMode = false;
};
