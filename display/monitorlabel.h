#pragma once
// The row label of a display port or a screen in the display mapping editor:
// a clickable name with a delete button at its right end and, for display
// ports, a visibility toggle at its left end.

#include "ui/smallcontrols.h"

struct st_MonitorEditItem;
class VMonitorItem;

namespace VUILIB {
class VToolButton;
}

class VMonitorLabel : public VClickedLabel
{
    Q_OBJECT
public:
    // isScreen: 0 for a display port (with the visibility toggle), else a screen.
    explicit VMonitorLabel(QWidget* parent, int isScreen);

    void setMonitorItem(VMonitorItem* item) { setItem(item); }
    VMonitorItem* monitorItem() const { return static_cast<VMonitorItem*>(item()); }
    // The editor's row record; the label writes only its visible field.
    void setEditItem(st_MonitorEditItem* editItem) { m_editItem = editItem; }
    st_MonitorEditItem* editItem() const { return m_editItem; }
    bool isScreen() const { return m_isScreen != 0; }

    // Sets the toggle's state without any signal or tooltip change.
    void setVisibleChecked(bool checked);

    VUILIB::VToolButton* visibleButton() const { return m_visibleButton; }
    VUILIB::VToolButton* deleteButton() const { return m_deleteButton; }

signals:
    void deleteSignal();
    void checkStateChanged();

public slots:
    void onEnabled();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    st_MonitorEditItem* m_editItem = nullptr;
    VUILIB::VToolButton* m_visibleButton = nullptr;
    int m_isScreen = 0;
    VUILIB::VToolButton* m_deleteButton = nullptr;
};
