#pragma once
// The display mapping editor: the page in which the operator lays the display
// ports (outputs of the graphics card) and the screens over them. Two editing
// canvases side by side: the mapping canvas shows every port and screen at its
// place in the editor, the layout canvas every screen at its real place and
// rotation. A left column lists ports and screens; under each canvas sits a
// property panel for the current row. Nothing reaches the model while the
// operator edits: the page keeps one editing row per item and runs the monitor
// commands for all rows on Ok or Apply (see monitoreditapply.cpp).
//
// The code is split by responsibility:
//   monitoreditwidget.cpp    the form, the canvases, rows, labels, selection
//   monitoreditpanels.cpp    the two property panels
//   monitoreditmenu.cpp      the menu, adding, copying, splitting, deleting
//   monitoreditapply.cpp     applying the rows as commands; start-up wiring

#include "display/monitoredititem.h"
#include "model/renderrect.h"
#include "panels/monitoredit/monitoreditplacement.h"
#include "ui/dialogcontentbase.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class QComboBox;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class VMonitorItem;
class VMonitorLabel;
class VRenderEditWidget;
struct st_MonitorInfoStru;

namespace VUILIB {
class VToolButton;
}

class VMonitorEditWidget : public VDialogContentBase, public VRenderRectOwner
{
    Q_OBJECT

public:
    using Row = std::shared_ptr<st_MonitorEditItem>;
    using EditState = st_MonitorEditItem::EditState;

    // The bounds of the mapping panel's position and size fields (the
    // opener's canvas size).
    VMonitorEditWidget(int maxWidth, int maxHeight, QWidget* parent = nullptr);
    ~VMonitorEditWidget() override;

    void getDialogSize(int& width, int& height) override;
    // Applies every row (null flag: after Ok; non-null: Apply, editing goes on).
    void getParam(void* flag) override;
    void onApply() override;
    void getData(void* flag);

    // ---- rows ----
    const std::map<int, Row>& items() const { return m_items; }
    st_MonitorEditItem* current() const { return m_current; }
    st_MonitorEditItem* itemOfRect(VRenderRectBase* rect) const;
    st_MonitorEditItem* rowOfItem(const VMonitorItem* item) const;
    int screenCount() const { return m_screenCount; }
    st_MonitorEditItem* addPortItem(VMonitorItem* port, EditState state);
    st_MonitorEditItem* addScreenItem(VMonitorItem* screen, EditState state);
    void selectItemOfLabel(VMonitorLabel* label);

    // ---- menu, adding and deleting (monitoreditmenu.cpp) ----
    QMenu* createEditMenu();
    bool menuVisibled(int id) const;
    // Runs a menu entry as the bus would deliver it.
    void runMenuAction(int id);
    QString getUniqueMonitorName() const;
    QString getUniqueScreenName() const;
    // The names of the live rows with an item of the kind; false without such rows at all.
    bool getAllDeviceNameList(bool screens, QStringList* names) const;
    st_MonitorEditItem* addNewScreen(const QString& name, EditState state);
    st_MonitorEditItem* addScreenFromRecord(const QString& name, const st_MonitorInfoStru& record, EditState state);
    void removePortItem(st_MonitorEditItem* row);
    void removeScreenItem(st_MonitorEditItem* row);
    void splitItem(int rows, int columns);
    void copyScreenItem(VMonitorItem* screen);
    void deleteSelected();
    // The live rows for the placement rules.
    QList<MonitorPlacement::Row> placementRows() const;
    // Runs the add-display page; a cancelled page adds nothing. Tests replace it.
    static std::function<bool(VMonitorEditWidget* editor, st_MonitorInfoStru& record)>& addMonitorPage();

    // ---- widgets the tests and the opener reach ----
    VRenderEditWidget* mappingSurface() const { return m_mapSurface; }
    VRenderEditWidget* layoutSurface() const { return m_layoutSurface; }
    QListWidget* portList() const { return m_portList; }
    QListWidget* screenList() const { return m_screenList; }
    QPushButton* addScreenButton() const;
    QLineEdit* nameEdit() const { return m_nameEdit; }
    QLineEdit* xEdit() const { return m_xEdit; }
    QLineEdit* yEdit() const { return m_yEdit; }
    QLineEdit* widthEdit() const { return m_wEdit; }
    QLineEdit* heightEdit() const { return m_hEdit; }
    QLineEdit* layoutXEdit() const { return m_lxEdit; }
    QLineEdit* layoutYEdit() const { return m_lyEdit; }
    QLineEdit* layoutWidthEdit() const { return m_lwEdit; }
    QLineEdit* layoutHeightEdit() const { return m_lhEdit; }
    QLineEdit* layoutRotateEdit() const { return m_lrEdit; }
    QFrame* mappingPanel() const { return m_mapPanel; }
    QFrame* outputRow() const { return m_outputRow; }

public slots:
    void onNaviItemClicked(const QString& text);
    void onCurrentRectChanged(VRenderRectBase* rect);
    void onMonitorListFoldClicked() {}
    void onScreenListFoldClicked() {}
    void onBackToOrigin() {}

    // Property panels (monitoreditpanels.cpp).
    void onNamedited(const QString& text);
    void onNameEditFinished();
    void onPosEdited();
    void onSizeEdited();
    void onCurrentIndexChanged(int index);
    void onUpdateDisplayOutputComboBox(int count);
    void onMapEditRectGeometryChanged(VRenderRectBase* rect);
    void onEffectEditRectGeometryChanged(VRenderRectBase* rect);
    void onScreenEffectPosEdited();
    void onScreenEffectSizeEdited();
    void onScreenEffectRotateEdited(const QString& text);
    void onRestoreScreenAngle();
    void onRestoreScreenSize();
    void onLabelCheckStateChanged();
    void onHiddenRectName(int state);

    // Menu, adding and deleting (monitoreditmenu.cpp).
    void onAddMonitorItem();
    void onAddScreenItem();
    void onDeleteMonitor();
    void onDeleteScreen();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    void buildForm();
    QFrame* buildListPart(const QString& title, const QString& icon, QPushButton*& addButton, QListWidget*& list,
                          QPushButton*& arrow);
    QFrame* buildCanvasPart(const QString& title, VRenderEditWidget*& surface, QFrame*& panel, QScrollArea*& scroll,
                            bool mapping);
    void buildMappingPanel(QFrame* panel);
    void buildLayoutPanel(QFrame* panel);
    void initItemLists();
    void initCanvas(VRenderEditWidget* surface, const QString& name, bool mapping);
    void fillFromModel();
    void placeMarkButton();
    void onMarkToggled(bool checked);

    // Rects.
    VRenderRectBase* createRect(VRenderEditWidget* surface, VMonitorItem* item, const PointRect& quad, float rotation,
                                bool port, bool mapping);
    void addPortLayoutRect(st_MonitorEditItem* row, EditState state);
    void addScreenLayoutRect(st_MonitorEditItem* row, EditState state);
    void layoutPlacement(st_MonitorEditItem* row, EditState state, PointRect& quad, float& rotation) const;
    st_MonitorEditItem* addRow(VMonitorItem* item, EditState state, bool screen, const QString& labelText,
                               bool enableFirst);
    void removeRow(st_MonitorEditItem* row, bool screen);
    void removeItemRects(st_MonitorEditItem* row);
    // Drops the row of a model item that left the model (nothing to apply for it).
    void forgetItem(VMonitorItem* item);
    void setLabelText(st_MonitorEditItem* row, const QString& name, bool elide);

    // Panels (monitoreditpanels.cpp).
    void setEditItemEnabled(st_MonitorEditItem* row, bool enabled);
    void showMappingProperties(st_MonitorEditItem* row);
    void showLayoutProperties(st_MonitorEditItem* row);
    void clearScreenEffectEditPropertyPanel();
    void clearMappingPanel();
    void mirrorToLayoutRect(st_MonitorEditItem* row);
    void fillOutputCombo();
    void restoreName();
    void setRowName(st_MonitorEditItem* row, const QString& name);
    // A field's value when it is a whole number within [low, high]; false otherwise.
    static bool fieldValue(const QLineEdit* edit, double low, double high, double& value);
    void moveRect(VRenderEditWidget* surface, VRenderRectBase* rect, QLineEdit* xField, QLineEdit* yField,
                  QObject* sender, double low, double highX, double highY);
    bool resizeRect(VRenderRectBase* rect, QLineEdit* wField, QLineEdit* hField, QObject* sender, double highW,
                    double highH);

    // Applying (monitoreditapply.cpp).
    void writeRowInto(const st_MonitorEditItem& row, st_MonitorInfoStru& record) const;

    int m_maxWidth = 0;
    int m_maxHeight = 0;
    std::map<int, Row> m_items;
    st_MonitorEditItem* m_current = nullptr;
    QList<VMonitorLabel*> m_labels;
    int m_nextId = 0;
    int m_screenCount = 0;
    QString m_nameBeforeEdit;
    bool m_captureName = true;
    bool m_filled = false;
    bool m_constructed = false;
    bool m_checkingName = false;
    bool m_applying = false;
    QMutex m_mutex;
    // Provisional items made in the editor, owned until applied or deleted.
    std::map<VMonitorItem*, std::unique_ptr<VMonitorItem>> m_provisional;

    // Form.
    QFrame* m_control = nullptr;
    QSplitter* m_splitterEdit = nullptr;
    QListWidget* m_portList = nullptr;
    QListWidget* m_screenList = nullptr;
    QPushButton* m_addPort = nullptr;
    QPushButton* m_addScreen = nullptr;
    QPushButton* m_portArrow = nullptr;
    QPushButton* m_screenArrow = nullptr;
    VRenderEditWidget* m_mapSurface = nullptr;
    VRenderEditWidget* m_layoutSurface = nullptr;
    QScrollArea* m_mapScroll = nullptr;
    QScrollArea* m_layoutScroll = nullptr;
    QFrame* m_mapPanel = nullptr;
    QFrame* m_layoutPanel = nullptr;
    QFrame* m_nameRow = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QCheckBox* m_hideName = nullptr;
    QLineEdit* m_xEdit = nullptr;
    QLineEdit* m_yEdit = nullptr;
    QLineEdit* m_wEdit = nullptr;
    QLineEdit* m_hEdit = nullptr;
    QFrame* m_rotateRow = nullptr;
    QLineEdit* m_rotateEdit = nullptr;
    QFrame* m_outputRow = nullptr;
    QComboBox* m_outputCombo = nullptr;
    QLabel* m_layoutName = nullptr;
    QLineEdit* m_lrEdit = nullptr;
    QLineEdit* m_lxEdit = nullptr;
    QLineEdit* m_lyEdit = nullptr;
    QLineEdit* m_lwEdit = nullptr;
    QLineEdit* m_lhEdit = nullptr;
    QLabel* m_physicsSize = nullptr;
    QPushButton* m_markButton = nullptr;
};

// Fills the program edit panel's page maker and the add-display page's
// questions to the editor. Run at start-up.
void installMonitorEditServices();
