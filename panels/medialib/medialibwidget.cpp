// The library panel's form, its set-up operations, group switching, the kind
// filter, the tile size and the view-mode buttons.
#include "panels/medialib/medialibwidget.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediagroup.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "panels/medialib/groupnavi.h"
#include "panels/medialib/medialibservices.h"
#include "panels/medialib/medialistcontainer.h"
#include "panels/medialib/mediapageservices.h"
#include "panels/medialib/mediaplaycontainer.h"
#include "panels/medialib/subgroupwidget.h"
#include "panels/medialib/tabnavi.h"
#include "ui/smallcontrols.h"
#include "ui/uilib/toolbutton.h"

#include <QAbstractItemView>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Stands alone as the whole mask: passesFilter compares the mask with it for equality, so it must
// not be combined with kind bits. filterBtnClickFun clears it as soon as a single kind is checked.
// The header gives m_filterMask the same value as its starting state.
constexpr int kAllKinds = 0x10000000;
// View modes are compared with this value; viewContainer answers anything else with the list view.
// The header's starting m_viewMode is the same 2.
constexpr int kTileView = 2;
constexpr int kListView = 1;
// A group type, not a button id. onSwitchTab tests it to leave filling the views and setting the
// manager's current group alone for such groups.
constexpr int kPrePlanGroup = 8;
// Written into the buttons' "buttonID" property in buildForm and used again in onSwitchTab to look
// the buttons up, so both places have to agree.
constexpr int kAddMediaButton = 11;
constexpr int kDeleteButton = 12;

const QString kImageRoot = QStringLiteral(":/medialibpanel/Resources/MediaLibPanel/");
const QString kSliderStyle = QStringLiteral(
    "QSlider::groove:horizontal{height:1px;background:#3d3d3d;}"
    "QSlider::sub-page:horizontal{background:#abb0b3;}"
    "QSlider::add-page:horizontal{background:#3d3d3d;}"
    "QSlider::handle:horizontal{background:#abb0b3;image:url(:/control/Resources/control/icon_huakuai2.png);"
    "width:12px;height:12px;margin:-6px 0;border-radius:2px;}");

// One entry of the filter row. The id does double duty: it identifies the button in the group and
// is the set of media-type bits the button switches in the filter mask.
struct FilterButton
{
    int id;
    const char* tooltip;
    const char* image;
    // False for a text shown as it stands; true sends the tooltip through tr() when the row is
    // built.
    bool translated;
};

// QT_TRANSLATE_NOOP leaves the literals unchanged and only marks them for extraction under the
// VMediaLibWidget context, where tr() in buildForm looks them up. The order here is the order in
// the row. An id may cover several bits: 0xA040 is 0x8000, 0x2000 and 0x40, so that button lets
// through an item with one of the three.
const FilterButton kFilterButtons[] = {
    {kAllKinds, QT_TRANSLATE_NOOP("VMediaLibWidget", "全部"), "all", true},
    {1, QT_TRANSLATE_NOOP("VMediaLibWidget", "视频"), "video", true},
    {2, QT_TRANSLATE_NOOP("VMediaLibWidget", "音频"), "audio", true},
    {4, QT_TRANSLATE_NOOP("VMediaLibWidget", "图片"), "picture", true},
    {16, QT_TRANSLATE_NOOP("VMediaLibWidget", "字幕"), "subtitle", true},
    {8, QT_TRANSLATE_NOOP("VMediaLibWidget", "截屏"), "screen", true},
    {0xA040, "Office", "office", false},
    {128, QT_TRANSLATE_NOOP("VMediaLibWidget", "网络媒体"), "network", true},
    {4096, QT_TRANSLATE_NOOP("VMediaLibWidget", "网站"), "web", true},
    {32, QT_TRANSLATE_NOOP("VMediaLibWidget", "采集设备"), "capture", true},
};

// The image name is put between the root and the suffix: "btn_kvpicture" becomes
// ":/medialibpanel/Resources/MediaLibPanel/btn_kvpicture_dis_nor_hot_press.png". An image stored
// under another root can't be named this way.
QString strip(const QString& name)
{
    return kImageRoot + name + QStringLiteral("_dis_nor_hot_press.png");
}

QString checkedStrip(const QString& name)
{
    return kImageRoot + name + QStringLiteral("_checked_dis_nor_hot_press.png");
}

VUILIB::VToolButton* makeButton(QWidget* parent, const char* objectName, int w, int h, const QString& image,
                                const QString& tooltip = {})
{
    auto* button = new VUILIB::VToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setFixedSize(w, h);
    button->setImage(strip(image));
    if (!tooltip.isEmpty())
        button->setToolTip(tooltip);
    return button;
}

VUILIB::VToolButton* makeToggle(QWidget* parent, const char* objectName, int w, int h, const QString& image,
                                const QString& tooltip = {})
{
    // makeButton has already set the plain strip; the two-image call below replaces it, so a
    // toggle needs both the plain and the "_checked" picture in the resources.
    VUILIB::VToolButton* button = makeButton(parent, objectName, w, h, image, tooltip);
    button->setCheckable(true);
    button->setImage(strip(image), checkedStrip(image));
    return button;
}

QFrame* makeFrame(QWidget* parent, const char* objectName)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(objectName));
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

// A bar 28 pixels high on the panel's dark background.
QFrame* makeBar(QWidget* parent, const char* objectName)
{
    QFrame* bar = makeFrame(parent, objectName);
    bar->setFixedHeight(28);
    // The selector names the bar by its object name, so the background doesn't spread to the
    // frames placed inside it.
    bar->setStyleSheet(QStringLiteral("QFrame#%1{background:#1d1d1d;}").arg(QLatin1String(objectName)));
    return bar;
}

// With an owner the layout is installed on that widget, which then owns it. With null it stays
// free and has to be nested into another layout, as buildForm does for the row with the sub-group
// list.
template <class Layout>
Layout* plainLayout(QWidget* owner)
{
    auto* layout = new Layout(owner);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// The height a child takes in the panel's column when it is shown.
int shownHeight(const QWidget* widget)
{
    // Equal limits mean a fixed height, which the size hint can't change: the tab bar fixed at 32
    // gives 32. Otherwise the larger of minimum and hint counts.
    if (widget->minimumHeight() == widget->maximumHeight())
        return widget->maximumHeight();
    return qMax(widget->minimumHeight(), widget->sizeHint().height());
}

// The preplan group list's "save the main key visual as a picture" choice.
bool pictureMainKv()
{
    // The hook is an empty std::function until someone sets it, and calling an empty one throws.
    // The unset case is therefore logged and answered with false.
    const auto& hook = mediaPlayContainerServices().pictureMainKv;
    if (!hook) {
        MediaPages::logUnset("pictureMainKv");
        return false;
    }
    return hook();
}

} // namespace

// buildForm has to run first, since the rest works on the widgets it creates. After that come the
// callbacks and connections, then the hidden parts of the bottom bar, then the stored tile size,
// and the bus subscriptions last.
VMediaLibWidget::VMediaLibWidget(QWidget* parent) : QWidget(parent)
{
    resize(788, 458);
    buildForm();
    // onSwitchViewMode reads this property from the button that sent the click to learn which view
    // is wanted.
    m_btnThumbMode->setProperty("buttonID", kTileView);
    m_btnListMode->setProperty("buttonID", kListView);

    // One callback serves both views and the navigator. It goes through the virtual menuExec, so a
    // subclass's override is reached as well.
    const MenuCallback exec = [this](int id) { return menuExec(id); };
    m_thumbView->setMenuTriggeredCallback(exec);
    m_listView->setMenuTriggeredCallback(exec);
    m_groupNavi->setMenuTriggeredCallback(exec);
    m_thumbView->setMenuCheckedCallback([this](int id) { return menuChecked(id); });

    setupPicOptBar();
    // The button groups take a plain function and an owner pointer. The static callbacks turn that
    // pointer back into the panel and forward the id.
    m_ctrlGroup->setCallback(&VMediaLibWidget::CtrlGroupCallback, this);
    m_filterGroup->setCallback(&VMediaLibWidget::FilterGroupCallback, this);
    m_stack->setCurrentWidget(m_thumbView);
    initShortcut();

    connect(m_groupNavi, &VGroupNaviWidget::addGroupClicked, this, &VMediaLibWidget::onAddGroupClicked);
    connect(m_btnThumbMode, &QPushButton::clicked, this, &VMediaLibWidget::onSwitchViewMode);
    connect(m_btnListMode, &QPushButton::clicked, this, &VMediaLibWidget::onSwitchViewMode);
    connect(m_tabNavi, &VTabNaviWidget::addBtnClicked, this, &VMediaLibWidget::onAddMediaClickedSlot);
    connect(m_groupSub, &VSubGroupWidget::addGroupClicked, this, &VMediaLibWidget::onAddSubGroupClicked);
    connect(m_groupSub, &VSubGroupWidget::itemOrderChanged, this, &VMediaLibWidget::onGroupOrderChanged);
    connect(m_btnList, &QPushButton::clicked, this, [this](bool checked) {
        // setChecked doesn't emit clicked, so the two handlers keep the pair opposite without
        // setting each other off.
        m_btnThumb->setChecked(!checked);
        showBottomView(kListView);
    });
    connect(m_btnThumb, &QPushButton::clicked, this, [this](bool checked) {
        m_btnList->setChecked(!checked);
        showBottomView(kTileView);
    });
    connect(m_btnAddPrePlan, &QPushButton::clicked, m_thumbView, &VMediaPlayContainer::onAddResourceLabelClicked);
    connect(m_btnKV, &QPushButton::clicked, this, [](bool checked) { MediaLib::setPictureMainKv(checked); });
    connect(m_btnAdd, &QPushButton::clicked, this, &VMediaLibWidget::onLayoutSizeAdd);
    connect(m_btnSub, &QPushButton::clicked, this, &VMediaLibWidget::onLayoutSizeSub);
    connect(m_picStateBtn, &QPushButton::clicked, this, &VMediaLibWidget::onPicOptStateClicked);
    connect(m_picDealBtn, &QPushButton::clicked, this, &VMediaLibWidget::onPicOptOKClicked);
    connect(m_picCancelBtn, &QPushButton::clicked, this, &VMediaLibWidget::onPicOptCancelClicked);
    // The tooltips of these two buttons are chosen in eventFilter at the moment the pointer enters
    // them.
    m_btnAddPrePlan->installEventFilter(this);
    m_btnKV->installEventFilter(this);

    m_listView->setTreeWidgetType(1);
    // The inner frames are hidden one by one because showing the bar later would otherwise bring
    // them all up; showBottomBar decides about the slider frame separately.
    m_bottomBar->hide();
    m_sliderFrame->hide();
    m_viewButtons->hide();
    m_kvFrame->hide();

    // Set before valueChanged is connected, then announced by hand once. This way the handler runs
    // exactly once, also when the stored value equals the slider's starting 0 and no signal would
    // come. The slider clamps to 0..2, so its own value is passed on rather than the setting.
    m_slider->setValue(VConfiger::instance()->getInt(QStringLiteral("MediaThumbSize")));
    onSliderValueChanged(m_slider->value());
    connect(m_slider, &QSlider::valueChanged, this, &VMediaLibWidget::onSliderValueChanged);

    for (int id : std::initializer_list<int>{MsgId::UiActionTriggered, MsgId::ProjectOpened, MsgId::ProjectCloseStarted, MsgId::MediaItemAdded,
                   MsgId::MediaItemRemoving, MsgId::MediaGroupAdded, MsgId::MediaGroupRemoving,
                   MsgId::MediaLibraryLoadStarted, MsgId::MediaItemMovedToGroup, MsgId::MediaItemSelect,
                   MsgId::MediaNodeMoved, MsgId::ImageOptimizeChanged, MsgId::PreplanSourceChanged})
        VMsgEngine::instance()->subscribe(this, id);
}

VMediaLibWidget::~VMediaLibWidget()
{
    // Ends the subscriptions made in the constructor, so that the message engine doesn't keep
    // delivering to a destroyed panel.
    VMsgEngine::instance()->unsubscribeAll(this);
}

// Builds the widget tree from the outside in: the left column with the navigator, and beside it a
// column of header bar, tab bar and body. The body holds the sub-group list next to the view
// stack, with the bottom bar and the optimisation bar below the stack. Each widget gets a parent,
// which deletes it, so the members are plain pointers.
void VMediaLibWidget::buildForm()
{
    plainLayout<QHBoxLayout>(this);
    auto* frame5 = makeFrame(this, "frame_5");
    frame5->setMinimumHeight(227);
    layout()->addWidget(frame5);
    auto* row = plainLayout<QHBoxLayout>(frame5);

    // Left column with the group navigator.
    m_leftColumn = makeFrame(frame5, "frame");
    m_leftColumn->setMinimumWidth(150);
    // The fixed horizontal policy keeps this column at its own width, while frame_3 expands into
    // the rest.
    m_leftColumn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_groupNavi = new VGroupNaviWidget(m_leftColumn);
    m_groupNavi->setObjectName(QStringLiteral("groupNavi"));
    m_groupNavi->setMinimumWidth(150);
    plainLayout<QVBoxLayout>(m_leftColumn)->addWidget(m_groupNavi);
    row->addWidget(m_leftColumn);

    auto* frame3 = makeFrame(frame5, "frame_3");
    frame3->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    row->addWidget(frame3);
    auto* column = plainLayout<QVBoxLayout>(frame3);

    // Header bar: add and delete, the filter row, the view-mode buttons.
    m_headerBar = makeFrame(frame3, "frame_4");
    m_headerBar->setStyleSheet(
        QStringLiteral("QFrame#frame_4{border-bottom:1px solid rgb(0, 0, 0);background:#1D1D1D;}"));
    auto* header = new QHBoxLayout(m_headerBar);
    header->setSpacing(11);
    header->setContentsMargins(17, 2, 0, 2);
    m_ctrlGroup = new VButtonGroup(m_headerBar);
    m_ctrlGroup->setObjectName(QStringLiteral("addAndDelete"));
    m_ctrlGroup->setFixedSize(74, 34);
    auto* addMedia = makeButton(m_ctrlGroup, "btnAddMedia", 34, 34, QStringLiteral("btn_addmedia"), tr("添加素材"));
    addMedia->setProperty("buttonID", kAddMediaButton);
    auto* deleteMedia =
        makeButton(m_ctrlGroup, "btnDeleteMedia", 24, 24, QStringLiteral("btn_deletemedia"), tr("删除素材"));
    deleteMedia->setProperty("buttonID", kDeleteButton);
    m_ctrlGroup->addButton(addMedia);
    m_ctrlGroup->addButton(deleteMedia);
    header->addWidget(m_ctrlGroup);
    auto* separator = new QFrame(m_headerBar);
    separator->setFixedSize(1, 17);
    separator->setStyleSheet(QStringLiteral("border:1px solid rgb(54, 54, 54)"));
    header->addWidget(separator);
    m_filterGroup = new VButtonGroup(m_headerBar);
    m_filterGroup->setObjectName(QStringLiteral("filterWidget"));
    m_filterGroup->setFixedHeight(34);
    m_filterGroup->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A plain QWidget subclass doesn't paint a style sheet background by itself; this attribute
    // makes Qt draw it.
    m_filterGroup->setAttribute(Qt::WA_StyledBackground);
    m_filterGroup->setStyleSheet(QStringLiteral("background:#1D1D1D;"));
    for (const FilterButton& entry : kFilterButtons) {
        const QString tooltip = entry.translated ? tr(entry.tooltip) : QLatin1String(entry.tooltip);
        auto* button = makeToggle(m_filterGroup, "", 16, 16, QStringLiteral("btn_filter_") + QLatin1String(entry.image),
                                  tooltip);
        // makeToggle was given an empty name because this one is put together at run time, for
        // example "filter_video" with the image "btn_filter_video".
        button->setObjectName(QStringLiteral("filter_") + QLatin1String(entry.image));
        button->setProperty("buttonID", entry.id);
        m_filterGroup->addButton(button);
    }
    // The mask still has its starting value here, which is the id of the first button in the row.
    m_filterGroup->setButtonChecked(m_filterMask, true);
    header->addWidget(m_filterGroup, 1);
    m_viewModeFrame = makeFrame(m_headerBar, "frame_2");
    auto* modes = plainLayout<QHBoxLayout>(m_viewModeFrame);
    modes->setContentsMargins(10, 2, 2, 2);
    m_btnThumbMode = makeToggle(m_viewModeFrame, "btnThumbMode", 35, 35, QStringLiteral("btn_viewtiles_big"), tr("缩略图"));
    m_btnListMode = makeToggle(m_viewModeFrame, "btnListMode", 35, 35, QStringLiteral("btn_viewlist_big"), tr("列表"));
    modes->addWidget(m_btnThumbMode);
    modes->addWidget(m_btnListMode);
    m_viewModeFrame->hide();
    header->addWidget(m_viewModeFrame);
    column->addWidget(m_headerBar);

    m_tabNavi = new VTabNaviWidget(frame3);
    m_tabNavi->setObjectName(QStringLiteral("tabNavi"));
    m_tabNavi->setFixedHeight(32);
    column->addWidget(m_tabNavi);

    // The sub-group list beside the views, the bottom bar and the optimisation bar.
    auto* body = plainLayout<QHBoxLayout>(nullptr);
    // The body was created without a widget because frame_3 already has its column layout; nesting
    // it here hands over ownership. The stretch of 1 gives it the spare height.
    column->addLayout(body, 1);
    m_groupSub = new VSubGroupWidget(frame3);
    m_groupSub->setObjectName(QStringLiteral("groupSub"));
    m_groupSub->setFixedWidth(30);
    body->addWidget(m_groupSub);
    auto* frame7 = makeFrame(frame3, "frame_7");
    body->addWidget(frame7, 1);
    auto* stackColumn = plainLayout<QVBoxLayout>(frame7);

    m_stack = new QStackedWidget(frame7);
    m_stack->setObjectName(QStringLiteral("containerStacked"));
    m_thumbView = new VMediaPlayContainer(m_stack);
    m_thumbView->setObjectName(QStringLiteral("thumbView"));
    m_listView = new VMediaListContainer(m_stack);
    m_listView->setObjectName(QStringLiteral("listView"));
    m_stack->addWidget(m_thumbView);
    m_stack->addWidget(m_listView);
    stackColumn->addWidget(m_stack, 1);

    m_bottomBar = makeBar(frame7, "frame_8");
    auto* bottom = plainLayout<QHBoxLayout>(m_bottomBar);
    bottom->setSpacing(6);
    bottom->setContentsMargins(2, 1, 0, 0);
    m_kvFrame = makeFrame(m_bottomBar, "frame_11");
    m_kvFrame->setFixedWidth(56);
    auto* kv = plainLayout<QHBoxLayout>(m_kvFrame);
    kv->setContentsMargins(8, 0, 0, 0);
    m_btnAddPrePlan = makeButton(m_kvFrame, "btnAddPrePlan", 18, 18, QStringLiteral("btn_saveprePlan"));
    m_btnKV = makeToggle(m_kvFrame, "btnKV", 20, 20, QStringLiteral("btn_kvpicture"));
    // Without the hover attribute Qt sends the button no HoverEnter event, and eventFilter would
    // not get to set the tooltip.
    m_btnAddPrePlan->setAttribute(Qt::WA_Hover);
    m_btnKV->setAttribute(Qt::WA_Hover);
    kv->addWidget(m_btnAddPrePlan);
    kv->addStretch();
    kv->addWidget(m_btnKV);
    bottom->addWidget(m_kvFrame);
    bottom->addStretch();
    m_sliderFrame = makeFrame(m_bottomBar, "frame_9");
    m_sliderFrame->setFixedSize(200, 28);
    auto* sizes = plainLayout<QHBoxLayout>(m_sliderFrame);
    // Built by hand instead of through makeButton, since the pictures of the two size buttons lie
    // under a different resource root.
    m_btnSub = new VUILIB::VToolButton(m_sliderFrame);
    m_btnSub->setObjectName(QStringLiteral("btnSub"));
    m_btnSub->setFixedSize(15, 15);
    m_btnSub->setImage(QStringLiteral(":/mediaitem/Resources/mediaItem/btn_thumb_smaller_dis_nor_hot_press.png"));
    m_slider = new QSlider(Qt::Horizontal, m_sliderFrame);
    m_slider->setObjectName(QStringLiteral("layoutSizeSlider"));
    m_slider->setFixedSize(114, 12);
    // The three positions index the size table in thumbSizeFromSetting and the action ids in
    // onSliderValueChanged. The end checks against 0 and 2 depend on this range too, so a further
    // size means changing all of them.
    m_slider->setRange(0, 2);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setStyleSheet(kSliderStyle);
    m_btnAdd = new VUILIB::VToolButton(m_sliderFrame);
    m_btnAdd->setObjectName(QStringLiteral("btnAdd"));
    m_btnAdd->setFixedSize(15, 15);
    m_btnAdd->setImage(QStringLiteral(":/mediaitem/Resources/mediaItem/btn_thumb_larger_dis_nor_hot_press.png"));
    sizes->addWidget(m_btnSub);
    sizes->addWidget(m_slider);
    sizes->addWidget(m_btnAdd);
    bottom->addWidget(m_sliderFrame);
    m_viewButtons = makeFrame(m_bottomBar, "frame_10");
    auto* views = plainLayout<QHBoxLayout>(m_viewButtons);
    views->setSpacing(10);
    m_btnThumb = makeToggle(m_viewButtons, "btnThumb", 16, 16, QStringLiteral("btn_viewtiles"), tr("图表模式"));
    m_btnList = makeToggle(m_viewButtons, "btnList", 16, 16, QStringLiteral("btn_viewlist"), tr("列表模式"));
    views->addWidget(m_btnThumb);
    views->addWidget(m_btnList);
    bottom->addWidget(m_viewButtons);
    stackColumn->addWidget(m_bottomBar);

    m_picOptBar = makeBar(frame7, "frame_6");
    auto* picOpt = plainLayout<QHBoxLayout>(m_picOptBar);
    picOpt->setSpacing(5);
    picOpt->setContentsMargins(10, 0, 0, 0);
    m_picStateBtn = makeToggle(m_picOptBar, "picStateBtn", 26, 26, QStringLiteral("btn_picopt_state"));
    m_picDealBtn = makeButton(m_picOptBar, "picDealBtn", 26, 26, QStringLiteral("btn_picopt_deal"));
    m_picCancelBtn = makeButton(m_picOptBar, "picCancelBtn", 26, 26, QStringLiteral("btn_picopt_cancel"));
    picOpt->addWidget(m_picStateBtn);
    picOpt->addSpacing(10);
    picOpt->addWidget(m_picDealBtn);
    picOpt->addWidget(m_picCancelBtn);
    picOpt->addStretch();
    stackColumn->addWidget(m_picOptBar);
}

// ---- set up by the creator ----------------------------------------------------------

void VMediaLibWidget::setPrePlanMode(int mode)
{
    // Mode 1 swaps the navigator and header bar for the tab bar; any other value does the reverse.
    // The left column is hidden along with the navigator, or its minimum width of 150 would stay
    // as an empty strip.
    const bool prePlans = mode == 1;
    m_tabNavi->setVisible(prePlans);
    m_groupNavi->setVisible(!prePlans);
    m_leftColumn->setVisible(!prePlans);
    m_headerBar->setVisible(!prePlans);
    m_groupSub->hide();
    m_prePlanMode = mode;
}

void VMediaLibWidget::setGroupKindMask(int mask)
{
    // Stored for later questions; nothing already on display is refreshed. The starting -1 has
    // every bit set and so excludes no kind.
    m_groupKindMask = mask;
}

void VMediaLibWidget::setMediaKindMask(int mask)
{
    m_mediaKindMask = mask;
}

void VMediaLibWidget::setThumbnailSize(int width, int height)
{
    m_tileWidth = width;
    m_tileHeight = height;
    // Only the tile view has a tile size; the new one takes effect on screen through the layout
    // call that follows.
    m_thumbView->setTileSize(width, height);
    m_thumbView->layoutTiles();
}

void VMediaLibWidget::setNavigatorsVisible(bool visible)
{
    // Shows or hides both navigators regardless of the preplan mode. setPrePlanMode sets the same
    // widgets, so of the two calls the later one decides.
    m_groupNavi->setVisible(visible);
    m_tabNavi->setVisible(visible);
    m_leftColumn->setVisible(visible);
    m_picOptBar->setVisible(visible);
}

void VMediaLibWidget::setViewModeForKind(int groupKind, int viewMode)
{
    // A second call for the same kind replaces the first. onSwitchTab looks the mode up when a
    // group is opened, so a change shows at the next switch; kinds without an entry open in the
    // tile view.
    m_viewForKind.insert(groupKind, viewMode);
}

void VMediaLibWidget::showBottomBar(bool sliderVisible)
{
    m_bottomBar->show();
    m_sliderFrame->setVisible(sliderVisible);
}

VMediaContainerBase* VMediaLibWidget::viewContainer(int viewMode) const
{
    if (viewMode == kTileView)
        return m_thumbView;
    return m_listView;
}

QSize VMediaLibWidget::thumbSizeFromSetting()
{
    // Stored values outside the three sizes take the nearest one.
    const int setting = qBound(0, VConfiger::instance()->getInt(QStringLiteral("MediaThumbSize")), 2);
    // Ordered from small to large to match the slider. A stored 7 is bounded to 2 and gives 185 x
    // 150, a stored -1 becomes 0 and gives 109 x 88.
    static const QSize sizes[] = {QSize(109, 88), QSize(138, 112), QSize(185, 150)};
    return sizes[setting];
}

int VMediaLibWidget::preferredHeight(int rows) const
{
    // Adds the bars above the views to the height of the rows. isVisibleTo is asked instead of
    // isVisible because the latter is false for every child until the panel itself is on screen.
    // In preplan mode the header is hidden and the tab bar adds its 32.
    int height = m_thumbView->heightForRows(rows);
    if (m_headerBar->isVisibleTo(this))
        height += shownHeight(m_headerBar);
    if (m_tabNavi->isVisibleTo(this))
        height += shownHeight(m_tabNavi);
    return height;
}

bool VMediaLibWidget::passesFilter(VMediaItemBase* item) const
{
    // A null item doesn't pass. With mask 5, which is video 1 and picture 4, an item of type 4
    // passes and one of type 2 doesn't.
    return item && (m_filterMask == kAllKinds || (m_filterMask & item->type()) != 0);
}

std::function<bool(VMediaItemBase*)> VMediaLibWidget::kindFilter() const
{
    // Captures the panel and not the mask, so a filter handed out earlier follows later changes of
    // the mask; it must not be called after the panel is gone.
    return [this](VMediaItemBase* item) { return passesFilter(item); };
}

void VMediaLibWidget::FilterGroupCallback(int iBtnID, void* pOwner)
{
    // The cast is valid because the constructor registered this very pointer type as the owner.
    static_cast<VMediaLibWidget*>(pOwner)->filterBtnClickFun(iBtnID);
}

void VMediaLibWidget::CtrlGroupCallback(int iBtnID, void* pOwner)
{
    static_cast<VMediaLibWidget*>(pOwner)->ctrlBtnClickFun(iBtnID);
}

// ---- groups and the filter ----------------------------------------------------------

void VMediaLibWidget::reshowCurrentView()
{
    VMediaContainerBase* view = viewContainer(m_viewMode);
    // Setting the same group again makes the view apply the filter anew. The hidden view is left
    // alone and catches up in onSwitchViewMode.
    view->setGroup(view->currentGroup(), kindFilter());
}

// Opens the group behind a navigator or tab entry: clears the filter, finds the group by its name,
// then sets the view mode, the buttons and the selection mode by the group's type, and fills the
// views last.
void VMediaLibWidget::onSwitchTab(int iTabIndex)
{
    // The filter is cleared before the group is looked up, so this happens even when the name
    // leads to no group.
    m_filterMask = kAllKinds;
    reshowCurrentView();
    m_filterGroup->setButtonChecked(m_filterMask, true);

    // The index belongs to the navigator in mode 0 and to the tab bar otherwise. With an empty
    // name or an unknown group the method returns below, and the previous group, view and buttons
    // stay as they were.
    const QString name = m_prePlanMode == 0 ? m_groupNavi->groupNameAt(iTabIndex) : m_tabNavi->tabText(iTabIndex);
    VMediaGroup* group = VMediaManager::instance()->findGroupByName(name);
    if (name.isEmpty() || !group)
        return;
    const int kind = group->type();

    // The filter row works only for types with none of the bits 0x40, 0x10, 8, 4 and 2. Type 1
    // leaves it enabled, a preplan group of type 8 disables it.
    for (const FilterButton& entry : kFilterButtons)
        if (QAbstractButton* button = m_filterGroup->button(entry.id))
            button->setEnabled((kind & 0x5E) == 0);

    const int view = m_viewForKind.value(kind, kTileView);
    m_stack->setCurrentWidget(view == kTileView ? static_cast<QWidget*>(m_thumbView) : m_listView);
    if (view == kTileView) {
        m_sliderFrame->show();
        m_kvFrame->hide();
    }
    m_viewMode = view;

    // Each control has its own mask of types. For type 8, 8 & 0x5C is 8, so adding is off, while 8
    // & 0x50 is 0, so deleting stays on. Type 1 has both on.
    m_ctrlGroup->button(kAddMediaButton)->setEnabled((kind & 0x5C) == 0);
    m_ctrlGroup->button(kDeleteButton)->setEnabled((kind & 0x50) == 0);
    // The inverted masks ask for a bit outside the set: type 0x10 has none outside 0x50 and turns
    // the tab bar's add button off. Type 1 lies outside 0xDA and shows the optimisation bar, type
    // 8 lies inside and hides it.
    m_tabNavi->setAddEnabled((kind & ~0x50) != 0);
    m_picOptBar->setVisible((kind & ~0xDA) != 0);

    // A preplan group becomes this panel's current group below, but the media manager's current
    // group stays what it was.
    if (kind != kPrePlanGroup)
        VMediaManager::instance()->setCurrentGroup(group);
    m_groupSub->hide();
    m_currentGroup = group;
    m_listView->setSelectionMode(kind == 1 || kind == kPrePlanGroup ? QAbstractItemView::ExtendedSelection
                                                                    : QAbstractItemView::SingleSelection);
    // The preplan group list fills the views for preplan groups.
    if (kind != kPrePlanGroup) {
        // Both views get the group, not just the visible one, because onSwitchViewMode shows
        // whatever group the other view already holds.
        m_thumbView->setGroup(group, kindFilter());
        m_listView->setGroup(group, kindFilter());
    }
}

// Works from the button's state after the click. Starting at kAllKinds, checking video gives 1,
// adding picture gives 5, unchecking video leaves 4, and unchecking picture gives 0, which falls
// back to kAllKinds.
void VMediaLibWidget::filterBtnClickFun(int iBtnID)
{
    QAbstractButton* button = m_filterGroup->button(iBtnID);
    if (!button)
        return;
    if (!button->isChecked())
        m_filterMask &= ~iBtnID;
    else if (iBtnID == kAllKinds)
        m_filterMask = kAllKinds;
    else
        m_filterMask = (m_filterMask | iBtnID) & ~kAllKinds;
    // The fallback is for the single kinds. The button for all kinds is exempt, so unchecking it
    // leaves a mask of 0, which passes no item.
    if (iBtnID != kAllKinds && m_filterMask == 0)
        m_filterMask = kAllKinds;
    m_filterGroup->setButtonChecked(m_filterMask, true);
    reshowCurrentView();
}

// ---- tile size -------------------------------------------------------------------

void VMediaLibWidget::applySize(int setting)
{
    // A panel whose size slider is hidden ignores the request and leaves the stored setting
    // untouched, too.
    if (!m_sliderFrame->isVisibleTo(this))
        return;
    // Has to be stored before the next line, since thumbSizeFromSetting reads the value back from
    // the configuration. Setting 1 then gives tiles of 138 x 112.
    VConfiger::instance()->setValue(QStringLiteral("MediaThumbSize"), setting);
    const QSize size = thumbSizeFromSetting();
    setThumbnailSize(size.width(), size.height());
    // Without the blocker, moving the slider would run onSliderValueChanged and post the size
    // action again. Because that handler stays out, the two size buttons are updated by hand
    // below.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(setting);
    // The size buttons follow the slider also when a menu entry moved it.
    m_btnAdd->setEnabled(setting != 2);
    m_btnSub->setEnabled(setting != 0);
}

// Doesn't resize anything itself: it updates the size buttons and posts the matching action on the
// bus. The ids run downwards, so 0 posts 4132, 1 posts 4131 and 2 posts 4130. The range check
// protects the array index.
void VMediaLibWidget::onSliderValueChanged(int iValue)
{
    m_btnAdd->setEnabled(iValue != 2);
    m_btnSub->setEnabled(iValue != 0);
    qDebug() << "onSliderValueChanged" << iValue;
    static const int ids[] = {4132, 4131, 4130};
    if (iValue >= 0 && iValue <= 2)
        VMsgEngine::instance()->postAny(MsgId::UiActionTriggered, ids[iValue], true);
}

void VMediaLibWidget::onLayoutSizeAdd()
{
    {
        // One announcement per click: the slider's own signal stays quiet.
        const QSignalBlocker quiet(m_slider);
        // The slider clamps, so a step beyond 2 stays at 2.
        m_slider->setValue(m_slider->value() + 1);
    }
    onSliderValueChanged(m_slider->value());
}

void VMediaLibWidget::onLayoutSizeSub()
{
    {
        // Blocked for the same reason as in onLayoutSizeAdd: the call after the block makes the
        // one announcement. The block scope ends first, so the slider's signals are back on by
        // then.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(m_slider->value() - 1);
    }
    onSliderValueChanged(m_slider->value());
}

// ---- view modes --------------------------------------------------------------------

void VMediaLibWidget::onSwitchViewMode()
{
    // sender() is null when the method is called directly instead of through a signal; the current
    // mode is then kept and its view refreshed.
    const int view = sender() ? sender()->property("buttonID").toInt() : m_viewMode;
    m_stack->setCurrentWidget(view == kTileView ? static_cast<QWidget*>(m_thumbView) : m_listView);
    // The two toggles aren't tied into an exclusive pair, so the other one is released here.
    if (view == kTileView)
        m_btnListMode->setChecked(false);
    else if (view == kListView)
        m_btnThumbMode->setChecked(false);
    VMediaContainerBase* shown = viewContainer(view);
    // The filter may have changed while this view was hidden, as reshowCurrentView refreshes just
    // the visible one. Its own group is therefore shown again through the present mask.
    shown->setGroup(shown->currentGroup(), kindFilter());
    m_viewMode = view;
}

// Switches the stack and the frames of the bottom bar, the slider for tiles and the key visual
// buttons for the list. Unlike onSwitchViewMode it doesn't fill the view again.
void VMediaLibWidget::showBottomView(int viewMode)
{
    const bool tiles = viewMode == kTileView;
    m_stack->setCurrentWidget(tiles ? static_cast<QWidget*>(m_thumbView) : m_listView);
    m_sliderFrame->setVisible(tiles);
    m_kvFrame->setVisible(!tiles);
    m_viewMode = viewMode;
    const bool mainKv = MediaLib::isMainKvGroupCurrent();
    m_btnKV->setVisible(mainKv);
    // The stored choice is asked for only while the main key visual group is current. setChecked
    // emits no clicked signal, so the choice isn't written back.
    m_btnKV->setChecked(mainKv && pictureMainKv());
}

void VMediaLibWidget::updateKVPic()
{
    // Changes visibility alone; the checked state is brought up to date in showBottomView.
    m_btnKV->setVisible(MediaLib::isMainKvGroupCurrent());
}

bool VMediaLibWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The text depends on the list's current group and the picture choice, both of which can
    // change at any time, so it is picked on entering the button instead of once in buildForm.
    if (event->type() == QEvent::HoverEnter) {
        if (watched == m_btnAddPrePlan) {
            if (!MediaLib::isMainKvGroupCurrent())
                m_btnAddPrePlan->setToolTip(tr("保存预案"));
            else if (pictureMainKv())
                m_btnAddPrePlan->setToolTip(tr("保存图片式主KV"));
            else
                m_btnAddPrePlan->setToolTip(tr("保存主KV"));
        } else if (watched == m_btnKV) {
            m_btnKV->setToolTip(tr("图片式"));
        }
    }
    // The event is passed on in every case, so the buttons still get their hover look.
    return QWidget::eventFilter(watched, event);
}
