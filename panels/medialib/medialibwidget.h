#pragma once
// The media library panel: the group navigator on the left, a header bar with
// the add and delete buttons and the media-kind filter, the tab bar and the
// sub-group list, the tile view and the list view in a stack, the bottom bar
// with the tile-size slider and the picture-optimisation bar. The panel owns
// no media: it shows the media manager's groups, follows its bus messages and
// hands every addition to the add operations, which run commands. The play
// page builds one panel for the media library; the preplan group list builds
// a second one in preplan mode.

#include <QHash>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>

class QFrame;
class QHBoxLayout;
class QPoint;
class QSlider;
class QStackedWidget;
class VButtonGroup;
class VGroupNaviWidget;
class VMediaContainerBase;
class VMediaGroup;
class VMediaItemBase;
class VMediaListContainer;
class VMediaPlayContainer;
class VShortCutHandler;
class VSubGroupWidget;
class VTabNaviWidget;
struct VMediaAddTarget;
namespace VUILIB {
class VToolButton;
}

class VMediaLibWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VMediaLibWidget(QWidget* parent = nullptr);
    ~VMediaLibWidget() override;

    // ---- set up by the creator ----
    void setPrePlanMode(int mode);
    void setGroupKindMask(int mask);
    void setMediaKindMask(int mask);
    void setThumbnailSize(int width, int height);
    void setNavigatorsVisible(bool visible);
    void setViewModeForKind(int groupKind, int viewMode);
    void showBottomBar(bool sliderVisible);
    // The tile view for 2, the list view for any other value.
    VMediaContainerBase* viewContainer(int viewMode) const;
    static QSize thumbSizeFromSetting();
    int preferredHeight(int rows) const;

    // ---- state ----
    int prePlanMode() const { return m_prePlanMode; }
    // The main window's Ctrl+I in this panel: adds local files when the
    // current group takes them.
    void addFilesByKey();
    int groupKindMask() const { return m_groupKindMask; }
    int mediaKindMask() const { return m_mediaKindMask; }
    int viewMode() const { return m_viewMode; }
    int filterMask() const { return m_filterMask; }
    VMediaGroup* currentGroup() const { return m_currentGroup; }
    QSize thumbnailSize() const { return QSize(m_tileWidth, m_tileHeight); }
    VMediaPlayContainer* thumbView() const { return m_thumbView; }
    VMediaListContainer* listView() const { return m_listView; }
    VGroupNaviWidget* groupNavi() const { return m_groupNavi; }
    VTabNaviWidget* tabNavi() const { return m_tabNavi; }
    // The kind filter the views get: reads the filter mask when it is asked.
    bool passesFilter(VMediaItemBase* item) const;

    // ---- adding media and picture optimisation ----
    bool addFilesDialog();
    bool addOfficeFiles();
    bool addSubtitle();
    bool addScreenCapture();
    bool addCaptureDevice();
    bool addNetworkStream();
    bool addNdiSource();
    bool addPlaylist();
    bool addWebPage();
    bool addTagGroup();
    // The file-dialog filters of the local-files and office additions.
    static QString localFilesFilter();
    static QString officeFilesFilter();
    // The panel as parent, the group the current view shows and the target group.
    VMediaAddTarget addTarget() const;

    // ---- menu callbacks ----
    virtual bool menuVisibled(int iMenuID);
    virtual bool menuExec(int iMenuID);
    virtual bool menuChecked(int iMenuID);

    static void FilterGroupCallback(int iBtnID, void* pOwner);
    static void CtrlGroupCallback(int iBtnID, void* pOwner);

public slots:
    void updateKVPic();
    void initShortcut();
    void onSwitchTab(int iTabIndex);
    void onSwitchViewMode();
    void onSwitchSubTab(int) {}
    void onAddGroupClicked();
    void onAddSubGroupClicked() {}
    void onGroupOrderChanged(int, int) {}
    void onAddMediaClickedSlot();
    void onLayoutSizeAdd();
    void onLayoutSizeSub();
    void onSliderValueChanged(int iValue);
    void filterBtnClickFun(int iBtnID);
    void ctrlBtnClickFun(int iBtnID);
    void onPicOptStateClicked();
    void onPicOptOKClicked();
    void onPicOptCancelClicked();

protected:
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    // The optimisation bar's tooltips and its toggle's state from the setting.
    void setupPicOptBar();
    void connectNavigators(bool on);
    // The kind filter handed to the views.
    std::function<bool(VMediaItemBase*)> kindFilter() const;
    // The add-media menu at the global point; runs modally and is deleted after.
    void popupAddMenu(const QPoint& globalPos);
    // The bottom-bar view buttons: shows the view of the mode and the bar's frames.
    void showBottomView(int viewMode);
    void deleteCurrentTagGroup();
    void renameCurrentNavigatorGroup();
    // What the bus handlers do with a message's payload.
    void onItemAdded(VMediaItemBase* item);
    void onItemRemoving(VMediaItemBase* item);
    void onGroupAdded(VMediaGroup* group);
    void onGroupRemoving(VMediaGroup* group);
    void onItemSelectRequested(VMediaItemBase* item);
    // Media-type flags with no bit outside the media kind mask, or with one bit in it.
    bool withinMask(const VMediaItemBase* item) const;
    bool matchesMask(const VMediaItemBase* item) const;
    // The view of the current view mode shows its own group again through the filter.
    void reshowCurrentView();
    void applySize(int setting);
    // The group that new additions go into, or null.
    VMediaGroup* targetGroup() const;
    // The group the current view shows is a playlists group.
    bool showsPlaylists() const;

    int m_viewMode = 2;
    int m_filterMask = 0x10000000;
    int m_prePlanMode = 0;
    int m_groupKindMask = -1;
    int m_mediaKindMask = -1;
    VMediaGroup* m_currentGroup = nullptr;
    int m_tileWidth = 20;
    int m_tileHeight = 20;
    QHash<int, int> m_viewForKind;
    bool m_currentNewSubGroup = false;

    QFrame* m_leftColumn = nullptr;     // "frame"
    QFrame* m_headerBar = nullptr;      // "frame_4"
    QFrame* m_viewModeFrame = nullptr;  // "frame_2"
    QFrame* m_bottomBar = nullptr;      // "frame_8"
    QFrame* m_kvFrame = nullptr;        // "frame_11"
    QFrame* m_sliderFrame = nullptr;    // "frame_9"
    QFrame* m_viewButtons = nullptr;    // "frame_10"
    QFrame* m_picOptBar = nullptr;      // "frame_6"
    VGroupNaviWidget* m_groupNavi = nullptr;
    VTabNaviWidget* m_tabNavi = nullptr;
    VSubGroupWidget* m_groupSub = nullptr;
    VButtonGroup* m_ctrlGroup = nullptr;    // "addAndDelete"
    VButtonGroup* m_filterGroup = nullptr;  // "filterWidget"
    QStackedWidget* m_stack = nullptr;      // "containerStacked"
    VMediaPlayContainer* m_thumbView = nullptr;
    VMediaListContainer* m_listView = nullptr;
    QSlider* m_slider = nullptr;
    VUILIB::VToolButton* m_btnThumbMode = nullptr;
    VUILIB::VToolButton* m_btnListMode = nullptr;
    VUILIB::VToolButton* m_btnThumb = nullptr;
    VUILIB::VToolButton* m_btnList = nullptr;
    VUILIB::VToolButton* m_btnAddPrePlan = nullptr;
    VUILIB::VToolButton* m_btnKV = nullptr;
    VUILIB::VToolButton* m_btnAdd = nullptr;
    VUILIB::VToolButton* m_btnSub = nullptr;
    VUILIB::VToolButton* m_picStateBtn = nullptr;
    VUILIB::VToolButton* m_picDealBtn = nullptr;
    VUILIB::VToolButton* m_picCancelBtn = nullptr;
    VShortCutHandler* m_shortcuts = nullptr;
    bool m_navigatorsConnected = false;
    QMetaObject::Connection m_naviConnection;
    QMetaObject::Connection m_tabConnection;
};
