#pragma once
// The add-display page: asks for a new display port's name, the graphics
// output it is shown on (one of the detected displays, or none) and its size
// in pixels. The display mapping editor runs it in the dialog frame: it makes
// the page with its next unique port name and the canvas maximum, hands
// itself in through setData and, on Ok, lets the page fill the new port's
// st_MonitorInfoStru through getParam. The name is kept unique among the
// editor's ports when its editing finishes; the size fields refuse values
// beyond the maximum. The output list follows the desktop's display count.

#include "ui/dialogcontentbase.h"

#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class VMonitorEditWidget;

// What the page asks of the display mapping editor, provided by the editor's
// code; an unset one is logged when needed.
struct VAddMonitorEditorServices
{
    // The names of all the editor's display ports, screens excluded.
    std::function<QStringList(VMonitorEditWidget*)> getAllDeviceNameList;
    // The editor's next unique display-port name.
    std::function<QString(VMonitorEditWidget*)> getUniqueMonitorName;
};

class VAddMonitorDialog : public VDialogContentBase
{
    Q_OBJECT

public:
    VAddMonitorDialog(const QString& name, int maxWidth, int maxHeight);

    static VAddMonitorEditorServices& editorServices();

    // record: the editor (VMonitorEditWidget*).
    void setData(void* record) override;
    // record: the new port's st_MonitorInfoStru.
    void getParam(void* record) override;

    QLineEdit* nameEdit() const { return m_nameEdit; }
    QLineEdit* widthEdit() const { return m_widthEdit; }
    QLineEdit* heightEdit() const { return m_heightEdit; }
    QListWidget* outputList() const { return m_outputList; }
    const QStringList& existingNames() const { return m_names; }

public slots:
    // Rebuilds the list: "无" (made current) and then every detected display.
    void fillOutputList();
    void onNameEditFinished();
    void onCurrentRowChanged(int row);

private:
    void buildPage(const QString& name, int maxWidth, int maxHeight);
    QString uniqueNameFromEditor() const;

    QLabel* m_nameLabel = nullptr;
    QLabel* m_heightLabel = nullptr;
    QLabel* m_widthLabel = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QLabel* m_outputLabel = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_heightEdit = nullptr;
    QLineEdit* m_widthEdit = nullptr;
    QListWidget* m_outputList = nullptr;
    QStringList m_names;
    VMonitorEditWidget* m_editor = nullptr;  // not owned
    bool m_checkingName = false;  // a name warning is up
};
