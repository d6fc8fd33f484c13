#pragma once
// The preplan library of the play page: a title bar over a second library
// panel in preplan mode, and the hidden list of preplan groups whose current
// row decides which group's preplans that panel shows. Row i stands for the
// i-th sub-group of the library's preplan group; the preplan group commands
// change both together. The current row is the current preplan group of the
// whole program, and the group "主KV" is the main key-visual group.
//
// One per process, reached through instance(). While it lives it answers the
// hooks that the library widgets, the commands, the menus and the program
// edit panel have for the preplan-group list (preplangrouphooks.cpp).

#include "core/createinstance.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QFrame;
class QLabel;
class QSplitter;
class VMediaGroup;
class VMediaItemBase;
class VMediaLibWidget;
class VMediaListContainer;
class VMediaPlayContainer;
class VPrePlanMediaItem;
namespace VUILIB {
class VOrderListWidget;
}

class VPrePlanGroupWidget : public QWidget, public CreateInstance<VPrePlanGroupWidget>
{
    Q_OBJECT
public:
    explicit VPrePlanGroupWidget(QWidget* parent = nullptr);
    ~VPrePlanGroupWidget() override;

    // ---- the group rows ----
    // Appends a row and makes it current; keepTitleBar false hides the title bar.
    void addGroup(const QString& name, bool keepTitleBar);
    // The row before (row 1 for row 0) becomes current, then the row goes.
    void removeGroup(int row);
    void moveGroup(int from, int to);
    // The preplans of the row's group take the new name, then the row does.
    void renameGroup(const QString& name, int row);
    // One row per name; row 0 becomes current and its group is shown.
    void setGroups(const QStringList& names);
    QStringList groupNames() const;
    int indexOfGroup(const QString& name) const;
    QString currentGroupName() const;
    int currentGroupIndex() const;
    int currentRow() const;
    bool isMainKvGroupCurrent() const;
    // 0 not the main-KV group; 2 it is and pictureMainKv is set; 1 otherwise.
    int mainKvMode() const;
    static QString mainKvGroupName();

    // ---- preplans ----
    // Moves the listed preplans from the group holding preplan into the
    // group named groupName; false (nothing moved) for a name without a row.
    bool movePrePlanToGroup(VPrePlanMediaItem* preplan, const QList<VPrePlanMediaItem*>& moved,
                            const QString& groupName);
    void moveItems(VMediaGroup* group, const QList<VMediaItemBase*>& items, int start, int end);
    // Binds the preplan to the main-KV shortcut slot, or unbinds it when it
    // holds that slot; nothing when the tile view has no tile for it.
    void updatePrePlanTile(VPrePlanMediaItem* preplan, int slot);
    void selectPrePlans(const QList<VMediaItemBase*>& preplans);

    VPrePlanMediaItem* currentOutputPrePlan() const { return m_currentOutputPrePlan; }
    void setCurrentOutputPrePlan(VPrePlanMediaItem* preplan);
    VPrePlanMediaItem* currentEditPrePlan() const { return m_currentEditPrePlan; }
    void setCurrentEditPrePlan(VPrePlanMediaItem* preplan) { m_currentEditPrePlan = preplan; }
    VPrePlanMediaItem* currentEditMainKv() const { return m_currentEditMainKv; }
    void setCurrentEditMainKv(VPrePlanMediaItem* preplan) { m_currentEditMainKv = preplan; }
    VPrePlanMediaItem* currentOutputMainKv() const { return m_currentOutputMainKv; }
    void setCurrentOutputMainKv(VPrePlanMediaItem* preplan) { m_currentOutputMainKv = preplan; }

    // The busy tip of a refused preplan switch, centred over the widget.
    void showSwitchBusyTip(QWidget* over);
    // Where a tip of that size sits centred over the widget (global coordinates).
    static QPoint centredOver(const QWidget* over, const QSize& size);

    VMediaLibWidget* mediaLib() const { return m_mediaLib; }
    VUILIB::VOrderListWidget* listWidget() const { return m_listWidget; }
    QFrame* titleBar() const { return m_titleBar; }

    // The "save the main key visual as a picture" choice of the tile view.
    bool pictureMainKv = false;

public slots:
    void on_listWidget_currentRowChanged(int row);

protected:
    void customEvent(QEvent* event) override;

private:
    void buildForm();
    void configureLibrary();
    void appendRow(const QString& name);
    void onProgramRemoving(QEvent* event);
    void onMediaItemRemoving(VMediaItemBase* item);
    void clearReferences();

    VUILIB::VOrderListWidget* m_listWidget = nullptr;
    VMediaLibWidget* m_mediaLib = nullptr;
    VMediaPlayContainer* m_thumbView = nullptr;
    VMediaListContainer* m_listView = nullptr;
    QFrame* m_titleBar = nullptr;
    QLabel* m_titleLabel = nullptr;
    QWidget* m_naviWidget = nullptr;
    QSplitter* m_splitter = nullptr;

    VPrePlanMediaItem* m_currentOutputPrePlan = nullptr;
    VPrePlanMediaItem* m_currentEditPrePlan = nullptr;
    VPrePlanMediaItem* m_currentEditMainKv = nullptr;
    VPrePlanMediaItem* m_currentOutputMainKv = nullptr;
};

// Fills and clears the hooks of the other parts for the list (preplangrouphooks.cpp).
namespace PrePlanGroupHooks {
void install(VPrePlanGroupWidget* list);
void uninstall();
}  // namespace PrePlanGroupHooks
