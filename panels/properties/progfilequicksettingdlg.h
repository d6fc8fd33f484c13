#pragma once
// The right-hand side panel of the play page: the property page of whatever
// the operator picked last (a program file, a preplan or a processor input
// source), the play-progress list and the video production page, as three
// tabs. It follows the selection through the message bus and brings the
// matching property page to the front; in live mode it disables its tabs
// while the output is black.

#include <QWidget>

#include <functional>

class QStackedWidget;
class QTabWidget;
class QFrame;

// Pages of the panel provided by the parts of the program that own them. An
// unset page leaves an empty place in the page stack (the input source) or no
// tab at all (video production).
struct VQuickSettingsServices
{
    std::function<QWidget*(QWidget* parent)> createInputSourcePage;
    std::function<QWidget*(QWidget* parent)> createMakeVideoPage;
};

class VProgFileQuickSettingDlg : public QWidget
{
    Q_OBJECT
public:
    // Indexes of the property pages in the page stack.
    enum PropertyPage { ProgramFilePage = 0, PrePlanPage = 1, InputSourcePage = 2 };

    explicit VProgFileQuickSettingDlg(QWidget* parent = nullptr);
    ~VProgFileQuickSettingDlg() override;

    static VQuickSettingsServices& services();

    QTabWidget* tabWidget() const { return m_tabs; }
    QStackedWidget* propertyStack() const { return m_stack; }
    QWidget* propertyPage(int index) const;
    QWidget* playProgressPage() const { return m_progressPage; }

protected:
    void customEvent(QEvent* event) override;

private:
    void buildForm();
    void showPropertyPage(int index);
    void setTabPagesEnabled(bool enabled);

    QFrame* m_frame = nullptr;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_settingTab = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_progressPage = nullptr;
    QWidget* m_makeVideoPage = nullptr;
};
