#pragma once
// The working page of the main window while a project is open: it creates the
// output and edit canvases and holds the working panels in two splitters, the
// preplan-group list, the program editor and the quick settings side by side
// ("Splitter1") above the media library ("Splitter2"). The splitter sizes are
// kept in the setting "WindowLayout" as
//   M7:Splitter1_350_1130_390;Splitter2_700_300;
// The page keeps the output windows of the display ports in step with the
// monitor messages and opens the automatic test tool on request.

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QSplitter;
class QVBoxLayout;
class VCanvasItem;
class VMonitorItem;

// How the play page sets up its media library panel.
struct VMediaLibraryPanelSetup
{
    bool prePlanMode = false;
    int groupKindMask = -9;              // every group kind but preplan groups
    quint32 mediaKindMask = 0xfffdffff;  // every media kind but preplans
    QSize tileSize{185, 150};
};

// The panels and the display manager the play page works with, provided by
// the parts of the program that own them. An unset panel leaves an empty
// frame in its place; an unset step is logged once when it is needed.
struct VPlayPageServices
{
    // The quick settings of a program file.
    std::function<QWidget*(QWidget* parent)> createQuickSettings;
    // The program editor in canvas mode 0, bound to the output canvas.
    std::function<QWidget*(QWidget* parent, VCanvasItem* outputCanvas)> createProgramEditor;
    // Hands the program editor to the remote-control server.
    std::function<void(QWidget* editor)> setRemoteControlEditor;
    // The preplan-group list (created with its flag set).
    std::function<QWidget*(QWidget* parent)> createPrePlanGroupList;
    std::function<QWidget*(QWidget* parent, const VMediaLibraryPanelSetup& setup)> createMediaLibrary;
    // Height of the library's tile area for that many rows plus its visible bars.
    std::function<int(QWidget* library, int rows)> mediaLibraryPreferredHeight;
    // The automatic test tool window, made once without a parent.
    std::function<QWidget*()> createAutomaticTestTool;

    // The display manager's output windows.
    std::function<bool(VMonitorItem* item)> monitorContains;
    std::function<bool(VMonitorItem* item)> isScreenItem;
    std::function<void(const std::function<bool(VMonitorItem*)>& filter, bool flag)> updateAllAnalogMonitor;
    std::function<void()> relayoutAnalogMonitors;
    std::function<void(VMonitorItem* item)> releaseAnalogMonitor;
    std::function<void()> hideUnusedAnalogMonitors;
    std::function<void()> clearAnalogMonitors;
};

class PlayPageWidget : public QWidget
{
    Q_OBJECT

public:
    static VPlayPageServices& services();

    explicit PlayPageWidget(QWidget* parent = nullptr);
    ~PlayPageWidget() override;

    // Stores the layout text under "WindowLayout".
    void saveLayout();
    // "M7:" and, per splitter, its name and pane sizes ("Splitter1_350_1130_390;").
    QString layoutText() const;
    // Applies "WindowLayout", or the default sizes when it holds no layout of
    // this program. Runs by itself on the first show of a play page.
    void restoreLayout();
    // Applies a layout text; false (nothing changed) when it holds no splitter list.
    bool applyLayoutText(const QString& text);
    void applyDefaultSizes();

    bool isProjectOpen() const { return m_projectOpen; }
    QSplitter* splitter1() const { return m_splitter1; }
    QSplitter* splitter2() const { return m_splitter2; }
    QWidget* quickSettings() const { return m_quickSettings; }
    QWidget* programEditor() const { return m_programEditor; }
    QWidget* prePlanGroupList() const { return m_prePlanGroups; }
    QWidget* mediaLibrary() const { return m_mediaLibrary; }

    // The automatic test tool window, made on first use; null when nothing provides it.
    static QWidget* automaticTestTool();

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void buildContent();
    void onBusMessage(QEvent* event);

    QVBoxLayout* m_mainLayout = nullptr;
    QSplitter* m_splitter1 = nullptr;
    QSplitter* m_splitter2 = nullptr;
    QWidget* m_quickSettings = nullptr;
    QWidget* m_programEditor = nullptr;
    QWidget* m_prePlanGroups = nullptr;
    QWidget* m_mediaLibrary = nullptr;
    std::function<void()> m_restoreLayout;
    std::function<QString()> m_layoutText;
    bool m_projectOpen = false;
};
