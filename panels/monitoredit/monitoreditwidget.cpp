// The display mapping editor's form, its two canvases, the rows with their
// labels and rects, and the selection kept in step between lists and canvases.
#include "panels/monitoredit/monitoreditwidget.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "display/monitoritem.h"
#include "display/monitorlabel.h"
#include "display/monitormanager.h"
#include "display/monitormark.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/engineapi.h"
#include "model/renderrectmanager.h"
#include "ui/formathelpers.h"
#include "renderedit/rendereditwidget.h"
#include "ui/uilib/toolbutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr quint32 kPortColour = 0xFF8034DDu;
constexpr quint32 kScreenColour = 0xFFFF3838u;
// These tags are the roles of the rects on both surfaces. The rects with the port tag are counted
// to find the index at which the next port goes in.
constexpr int kPortTag = 1;
constexpr int kScreenTag = 2;
constexpr int kMapPortFlags = 0xFF3F;
constexpr int kMapScreenFlags = 0xFFBF;
constexpr int kLayoutPortFlags = 0xFF7F;
constexpr int kLayoutScreenFlags = 0xFFFF;
constexpr int kLabelBytes = 10;

// The canvas manager finds an existing canvas by these names, so the two must differ and must stay
// the same from one editor to the next.
const char* const kMapCanvasName = "MonitorScreenMapEditCanvas";
const char* const kLayoutCanvasName = "ScreenEffectEditCanvas";

// The rotation of a quad in whole degrees.
float quadDegrees(const PointRect& quad)
{
    float radians = 0;
    quad.angle(radians);
    // lround rounds to the nearest degree: 0.53 radians is 30.37 degrees and gives 30.
    return float(std::lround(double(radians) * 180.0 / 3.141592653589));
}

QFrame* headerLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#6B6F78;"));
    return line;
}

}  // namespace

// The order matters: buildForm makes the surfaces, lists and splitter that the later steps connect
// and set up. No rows are loaded here; that waits for the first showEvent. m_constructed is set
// last, because resizeEvent leaves the splitter alone until then.
VMonitorEditWidget::VMonitorEditWidget(int maxWidth, int maxHeight, QWidget* parent)
    : VDialogContentBase(parent), m_maxWidth(maxWidth), m_maxHeight(maxHeight)
{
    buildForm();
    VMsgEngine::instance()->subscribe(this, MsgId::UiActionTriggered);
    // A port or screen taken out of the model while the page is open (a LAN
    // peer's command) leaves the page with its row.
    VMsgEngine::instance()->subscribe(this, MsgId::MonitorRemoved);
    VMsgEngine::instance()->subscribe(this, MsgId::ScreenRemoved);
    m_mapSurface->createToolButtons();
    m_layoutSurface->createToolButtons();
    // Dragging the divider moves the mapping panel, and the mark button has to follow it by hand.
    connect(m_splitterEdit, &QSplitter::splitterMoved, this, [this] { placeMarkButton(); });
    initItemLists();
    initCanvas(m_mapSurface, QLatin1String(kMapCanvasName), true);
    initCanvas(m_layoutSurface, QLatin1String(kLayoutCanvasName), false);
    m_mapScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_layoutScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    clearMappingPanel();
    clearScreenEffectEditPropertyPanel();
    m_constructed = true;
}

VMonitorEditWidget::~VMonitorEditWidget()
{
    // Comes first, so that no removal or menu message reaches the page while its rows are being
    // taken apart.
    VMsgEngine::instance()->unsubscribeAll(this);
    // With no current row, onCurrentRectChanged skips the name check and the label styling, should
    // taking off a rect report a change of the current one.
    m_current = nullptr;
    // The surfaces are children and go after this body: take the rects off
    // them first so that they never point at a destroyed rect.
    for (auto& [id, row] : m_items)
        removeItemRects(row.get());
    // createRect names this page as the owner of each rect, which is what this call goes by.
    VRenderRectManager::instance()->destroyRenderRectsOf(this);
    // The labels are child widgets and outlive m_items: the members go right after this body, the
    // children later in the base destructor. Without this loop a label would be left pointing at a
    // freed row.
    for (auto& [id, row] : m_items)
        if (row->label)
            row->label->setEditItem(nullptr);
}

void VMonitorEditWidget::getDialogSize(int& width, int& height)
{
    // The same size that buildForm passes to resize; change both together.
    width = 1322;
    height = 619;
}

// ---- the form ----------------------------------------------------------------------

void VMonitorEditWidget::buildForm()
{
    resize(1322, 619);
    setStyleSheet(QStringLiteral(
        "QScrollArea{border:none;}"
        "QSplitter{background:rgb(33,37,46);}"
        "QSplitter::handle{background:rgb(60,61,65); height:5px;}"
        "QLineEdit{background:#181B26;}"));
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(12);
    outer->setContentsMargins(0, 0, 0, 0);

    m_control = new QFrame(this);
    m_control->setObjectName(QStringLiteral("frame_control"));
    m_control->setFixedWidth(150);
    auto* controlLayout = new QVBoxLayout(m_control);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, m_control);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setMinimumHeight(100);
    splitter->setHandleWidth(12);
    splitter->setChildrenCollapsible(false);
    // buildListPart fills the button, list and arrow members through its reference parameters, so
    // the object names can be set only after these two calls.
    splitter->addWidget(buildListPart(tr("显示口"), QStringLiteral(":/monitoredit/Resources/monitoredit/icon_xianshikou.png"),
                                      m_addPort, m_portList, m_portArrow));
    splitter->addWidget(buildListPart(tr("屏幕"), QStringLiteral(":/monitoredit/Resources/monitoredit/icon_pingmu.png"),
                                      m_addScreen, m_screenList, m_screenArrow));
    m_addPort->setObjectName(QStringLiteral("btnAddMonitor"));
    m_addScreen->setObjectName(QStringLiteral("btnAddScreen"));
    m_portList->setObjectName(QStringLiteral("listWidget_monitor"));
    m_screenList->setObjectName(QStringLiteral("listWidget_screen"));
    m_portArrow->setObjectName(QStringLiteral("btnMonitorArrow"));
    m_screenArrow->setObjectName(QStringLiteral("btnScreenArrow"));
    controlLayout->addWidget(splitter);
    outer->addWidget(m_control);

    m_splitterEdit = new QSplitter(Qt::Horizontal, this);
    m_splitterEdit->setObjectName(QStringLiteral("splitter_Edit"));
    m_splitterEdit->setMinimumWidth(500);
    m_splitterEdit->setHandleWidth(12);
    m_splitterEdit->setChildrenCollapsible(false);
    m_splitterEdit->setOpaqueResize(true);
    QFrame* mapFrame = buildCanvasPart(tr("  显示口与屏映射关系编辑  "), m_mapSurface, m_mapPanel, m_mapScroll, true);
    mapFrame->setObjectName(QStringLiteral("frame_msMapEdit"));
    QFrame* layoutFrame =
        buildCanvasPart(tr("  屏实际布局编辑  "), m_layoutSurface, m_layoutPanel, m_layoutScroll, false);
    layoutFrame->setObjectName(QStringLiteral("frame_screenEffect"));
    m_mapSurface->setObjectName(QStringLiteral("renderWidget_msMapEdit"));
    m_layoutSurface->setObjectName(QStringLiteral("renderWidget_ScreenEffectEdit"));
    // The names of the two panels are also the id selectors in the style sheets that
    // buildCanvasPart sets. A panel renamed in one place alone loses its border.
    m_mapPanel->setObjectName(QStringLiteral("frame"));
    m_layoutPanel->setObjectName(QStringLiteral("frame_screenEffectPropertyPanel"));
    m_mapScroll->setObjectName(QStringLiteral("scrollArea"));
    m_layoutScroll->setObjectName(QStringLiteral("scrollArea_2"));
    m_splitterEdit->addWidget(mapFrame);
    m_splitterEdit->addWidget(layoutFrame);
    outer->addWidget(m_splitterEdit, 1);

    buildMappingPanel(m_mapPanel);
    buildLayoutPanel(m_layoutPanel);

    // Belongs to no layout: placeMarkButton floats it over the mapping panel, which is why it is a
    // child of the page itself.
    m_markButton = new QPushButton(tr("显示标识"), this);
    m_markButton->setCheckable(true);
    m_markButton->setStyleSheet(QStringLiteral("background:#257FED; color:white; border-radius: 2px;"));
    connect(m_markButton, &QPushButton::toggled, this, &VMonitorEditWidget::onMarkToggled);
}

QFrame* VMonitorEditWidget::buildListPart(const QString& title, const QString& icon, QPushButton*& addButton,
                                          QListWidget*& list, QPushButton*& arrow)
{
    auto* part = new QFrame(this);
    // The id selector keeps the border on this frame alone. A plain QFrame rule would also reach
    // the header, the label and the list, since QLabel and QListWidget are QFrames too.
    part->setStyleSheet(QStringLiteral("QFrame#listPart{border:1px solid #555555;}"));
    part->setObjectName(QStringLiteral("listPart"));
    auto* layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QFrame(part);
    header->setFixedHeight(32);
    header->setStyleSheet(QStringLiteral("background:#255085;"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 8, 0);
    arrow = new QPushButton(header);
    arrow->setFixedSize(22, 32);
    arrow->setFlat(true);
    // A click on the arrow, or on the add button below, leaves the keyboard focus where it is.
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setStyleSheet(QStringLiteral("border:none; background:transparent;"));
    arrow->setIcon(QIcon(icon));
    arrow->setIconSize(QSize(18, 18));
    auto* label = new QLabel(title, header);
    auto* add = new VUILIB::VToolButton(header);
    add->setFixedSize(14, 14);
    add->setImage(QStringLiteral(":/monitoredit/Resources/monitoredit/btn_add_dis_nor_hot_pre.png"));
    add->setFocusPolicy(Qt::NoFocus);
    addButton = add;
    headerLayout->addWidget(arrow);
    headerLayout->addWidget(label, 1);
    headerLayout->addWidget(add);
    list = new QListWidget(part);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(header);
    layout->addWidget(list, 1);
    return part;
}

QFrame* VMonitorEditWidget::buildCanvasPart(const QString& title, VRenderEditWidget*& surface, QFrame*& panel,
                                            QScrollArea*& scroll, bool mapping)
{
    auto* part = new QFrame(this);
    auto* layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->addWidget(headerLine(part), 1);
    header->addWidget(new QLabel(title, part));
    header->addWidget(headerLine(part), 1);
    layout->addLayout(header);
    auto* holder = new QFrame(part);
    if (mapping)
        holder->setStyleSheet(QStringLiteral("background:#2C2D2E;"));
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // The holder owns the surface and the member is only a borrowed pointer. The surface is
    // therefore deleted with the page's children, after the destructor body has run.
    surface = new VRenderEditWidget(holder);
    holderLayout->addWidget(surface);
    layout->addWidget(holder, 1);
    scroll = new QScrollArea(part);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(150);
    // Has no parent until setWidget hands it to the scroll area, which owns it from then on. Its
    // height of 148 fits into the 150 of the scroll area.
    panel = new QFrame;
    panel->setFixedHeight(148);
    panel->setStyleSheet(QStringLiteral("QFrame#%1{border:1px solid #555555;}")
                             .arg(mapping ? QStringLiteral("frame") : QStringLiteral("frame_screenEffectPropertyPanel")));
    scroll->setWidget(panel);
    layout->addWidget(scroll);
    return part;
}

void VMonitorEditWidget::initItemLists()
{
    // The name field and m_hideName must exist by now, so this has to run after buildForm. The
    // limit counts characters, while the list labels are shortened separately by kLabelBytes.
    m_nameEdit->setMaxLength(15);
    connect(m_addScreen, &QPushButton::clicked, this, &VMonitorEditWidget::onAddScreenItem);
    connect(m_addPort, &QPushButton::clicked, this, &VMonitorEditWidget::onAddMonitorItem);
    connect(m_portArrow, &QPushButton::clicked, this, &VMonitorEditWidget::onMonitorListFoldClicked);
    connect(m_screenArrow, &QPushButton::clicked, this, &VMonitorEditWidget::onScreenListFoldClicked);
    connect(m_hideName, &QCheckBox::stateChanged, this, &VMonitorEditWidget::onHiddenRectName);
}

void VMonitorEditWidget::initCanvas(VRenderEditWidget* surface, const QString& name, bool mapping)
{
    int width = 0, height = 0;
    VConfiger::getCanvasMaxSize(width, height);
    // A canvas of the name made by an earlier editor is reused.
    VCanvasItem* canvas = VCanvasManager::instance()->createCanvas(VSafeObjectRegistry::createGuid(), name,
                                                                    quint32(width), quint32(height));
    // A reused canvas may carry other settings, so the colour and the name are set in either case.
    // Without a canvas the surface is still wired up below.
    if (canvas) {
        canvas->setBackColor(QColor(0, 0, 0));
        canvas->setName(name);
    }
    surface->setCanvas(canvas);
    surface->setBackColor(0);
    if (mapping)
        surface->setContextMenuProvider([this]() { return createEditMenu(); });
    // Both surfaces report to the same slot, which is how the two canvases and the lists come to
    // share one current row.
    connect(surface, &VRenderEditWidget::currentRenderRectChanged, this, &VMonitorEditWidget::onCurrentRectChanged);
    // Moves, turns and size changes on one surface all end in one handler; only the choice of
    // handler differs between the surfaces.
    auto geometry = mapping ? &VMonitorEditWidget::onMapEditRectGeometryChanged
                            : &VMonitorEditWidget::onEffectEditRectGeometryChanged;
    connect(surface, &VRenderEditWidget::renderRectPosChangedSignal, this, geometry);
    connect(surface, &VRenderEditWidget::renderRectAngleChangedSignal, this, geometry);
    connect(surface, &VRenderEditWidget::renderRectSizeChangedSignal, this, geometry);
}

QPushButton* VMonitorEditWidget::addScreenButton() const
{
    return m_addScreen;
}

// ---- show, resize, marks -------------------------------------------------------------

void VMonitorEditWidget::showEvent(QShowEvent* event)
{
    // The model is read at the first show only. Filling again after a hide and show would add each
    // row a second time.
    if (!m_filled) {
        fillFromModel();
        m_filled = true;
    }
    placeMarkButton();
    VDialogContentBase::showEvent(event);
}

void VMonitorEditWidget::resizeEvent(QResizeEvent* event)
{
    if (m_constructed) {
        // Each resize puts the two canvases back to equal halves, even after the user has dragged
        // the divider. The button is placed here directly, because splitterMoved reports drags of
        // the handle.
        const int half = m_splitterEdit->width() / 2;
        m_splitterEdit->setSizes({half, half});
        placeMarkButton();
    }
    VDialogContentBase::resizeEvent(event);
}

void VMonitorEditWidget::placeMarkButton()
{
    if (!m_markButton || !m_mapPanel || !m_nameRow)
        return;
    // Both points are mapped into the page, the button's parent. With the panel's right edge at
    // 700 the button covers 590 to 690 and leaves 10 free; its top lies 6 above the name row.
    // raise keeps it in front of the panel it overlaps.
    const QPoint panelRight = m_mapPanel->mapTo(this, QPoint(m_mapPanel->width(), 0));
    const QPoint nameTop = m_nameRow->mapTo(this, QPoint(0, 0));
    m_markButton->setGeometry(panelRight.x() - 110, nameTop.y() - 6, 100, 20);
    m_markButton->raise();
}

void VMonitorEditWidget::onMarkToggled(bool checked)
{
    VMonitorMark* marks = VMonitorMark::instance();
    if (checked && !marks->isMarking()) {
        m_markButton->setText(tr("关闭标识"));
        marks->markAll();
    } else {
        m_markButton->setText(tr("显示标识"));
        marks->clearMarks();
    }
}

// ---- rows --------------------------------------------------------------------------

void VMonitorEditWidget::fillFromModel()
{
    // Ports are added first and so get lower row ids than the screens. Each add ends by selecting
    // its own row, so after the fill the selection is on the last row added.
    VMonitorManager* manager = VMonitorManager::instance();
    const VMonitorItemList ports = manager->getMonitors();
    for (const auto& port : ports)
        addPortItem(port.get(), st_MonitorEditItem::Existing);
    const VScreenItemList screens = manager->screens();
    for (const auto& screen : screens)
        addScreenItem(screen.get(), st_MonitorEditItem::Existing);
}

st_MonitorEditItem* VMonitorEditWidget::itemOfRect(VRenderRectBase* rect) const
{
    // A row whose rect could not be made holds null in mapRect or layoutRect, and without this
    // check it would match a null argument.
    if (!rect)
        return nullptr;
    // Either rect leads to the same row, which is how a selection on one canvas finds its partner
    // on the other.
    for (const auto& [id, row] : m_items)
        if (row->mapRect == rect || row->layoutRect == rect)
            return row.get();
    return nullptr;
}

st_MonitorEditItem* VMonitorEditWidget::rowOfItem(const VMonitorItem* item) const
{
    // Matches by address: item must be the very object the row was made from, not a copy with
    // equal data.
    for (const auto& [id, row] : m_items)
        if (row->monitorItem == item)
            return row.get();
    return nullptr;
}

void VMonitorEditWidget::setLabelText(st_MonitorEditItem* row, const QString& name, bool elide)
{
    if (!row->label)
        return;
    // Only the visible text is shortened; the tooltip takes name as passed. A caller that passes a
    // name already shortened has to set the tooltip again, as addRow does.
    row->label->setText(QStringLiteral("  ") + (elide ? elideLocal8Bit(name, kLabelBytes) : name));
    row->label->setToolTip(name);
}

// Makes the rect of one item on one surface, together with its engine frame. It returns null when
// the manager creates no rect, and callers then go on with a row that lacks it. port chooses the
// outline colour; port and mapping together choose the title settings.
VRenderRectBase* VMonitorEditWidget::createRect(VRenderEditWidget* surface, VMonitorItem* item, const PointRect& quad,
                                                float rotation, bool port, bool mapping)
{
    const st_MonitorInfoStru& info = item->getInfo();
    VEngineApi* api = VEngineApi::current();
    // With no engine the rect is still requested, only with a null frame.
    VEngineObject* frame = api ? api->createFrame() : nullptr;
    if (frame)
        api->frameSetStyle(frame, VFrameStyle{0, 1, 3, 0, 0, 0});
    st_RenderRectInfoStru r;
    r.name = info.name;
    r.owner = this;
    r.ownerKind = OwnerPanelRect;
    r.engineObject = frame;
    r.objectKind = int(VEngineObjectKind::Frame);
    r.targetObject = surface->canvasObject();
    r.mapper = surface;
    r.frameTarget = surface->renderTarget();
    r.frameStyle.outlineColor = port ? kPortColour : kScreenColour;
    r.frameStyle.rotation = rotation;
    r.sourceRect = quad;
    r.destRect = quad;
    r.rotation = rotation;
    r.enabled = !info.bClosed;
    VRenderRectBase* rect = VRenderRectManager::instance()->createRenderRect(r);
    if (!rect) {
        // The rect takes over the frame only at setOwnsEngineObject below. Until then a failure
        // has to release the frame here, or it would leak.
        if (frame)
            api->release(frame);
        return nullptr;
    }
    rect->setOwnsEngineObject(true);
    const int c = port && mapping ? 1 : 3;
    const int d = port && mapping ? 4 : 3;
    rect->setFrameTitle(info.name, 0xFFFFFFFFu, 0xFFFFFFu, c, d, !info.bNameHidden);
    // Comes last, so that the ownership and the title are already set when the rect is applied.
    rect->applyToEngine(false);
    return rect;
}

void VMonitorEditWidget::layoutPlacement(st_MonitorEditItem* row, EditState state, PointRect& quad,
                                         float& rotation) const
{
    const st_MonitorInfoStru& info = row->monitorItem->getInfo();
    // An existing item brings its own position and angle for the layout canvas. In any other state
    // the item starts there with its quad from the mapping canvas, and the rotation is worked out
    // from the corners in whole degrees.
    if (state == st_MonitorEditItem::Existing) {
        quad = info.position;
        rotation = info.angle;
    } else {
        quad = info.posInSrceenMangeDlg;
        rotation = quadDegrees(quad);
    }
}

// Builds a complete row in order: label, mapping rect, list entry, layout rect, and at the end the
// selection. info refers into the item, so a write to it changes the item itself. If a rect cannot
// be made the row is added all the same with a null pointer, which is why other methods test
// mapRect and layoutRect before use. The returned pointer belongs to m_items.
st_MonitorEditItem* VMonitorEditWidget::addRow(VMonitorItem* item, EditState state, bool screen,
                                               const QString& labelText, bool enableFirst)
{
    if (!item)
        return nullptr;
    st_MonitorInfoStru& info = item->getInfo();
    auto* label = new VMonitorLabel(this, screen ? 1 : 0);
    label->setMonitorItem(item);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(label, &VMonitorLabel::deleteSignal, this,
            screen ? &VMonitorEditWidget::onDeleteScreen : &VMonitorEditWidget::onDeleteMonitor);
    connect(label, &VClickedLabel::clicked, this, &VMonitorEditWidget::onNaviItemClicked);
    m_labels.append(label);
    // Has to come before createRect, which reads bNameHidden for the frame title.
    if (!screen) {
        // Port names are always shown in this editor.
        info.bNameHidden = false;
    } else {
        ++m_screenCount;
    }

    const PointRect& mapQuad = info.posInSrceenMangeDlg;
    VRenderRectBase* mapRect =
        createRect(m_mapSurface, item, mapQuad, quadDegrees(mapQuad), !screen, true);
    if (mapRect) {
        if (!screen) {
            mapRect->setEnabled(!info.bClosed);
            // The index is the number of ports already on the surface: with two ports the next
            // goes in at 2. The ports so stay together, however many screens have been added in
            // between.
            const int index = m_mapSurface->renderRects([this](VRenderRectBase* r) {
                                                   return m_mapSurface->renderRectRole(r) == kPortTag;
                                               }).size();
            m_mapSurface->insertRenderRect(mapRect, kPortTag, kMapPortFlags, index);
        } else {
            // createRect takes the enabled state from bClosed; enableFirst turns on a closed
            // screen as well. addPortItem and addScreenItem both pass false.
            if (enableFirst)
                mapRect->setEnabled(true);
            m_mapSurface->addRenderRect(mapRect, kScreenTag, kMapScreenFlags, false);
        }
        // A closed port is hidden on the mapping canvas, while a screen is shown there whether
        // closed or not.
        m_mapSurface->setRenderRectVisible(mapRect, screen ? true : !info.bClosed);
        m_mapSurface->setRenderRectTitleVisible(mapRect, !info.bNameHidden);
    }

    auto row = std::make_shared<st_MonitorEditItem>();
    // Ids grow in the order of adding. The list entry stores the same id in its UserRole, which
    // ties it to the row.
    row->id = m_nextId++;
    row->state = state;
    row->boundIndex = screen ? -1 : info.iBindPort;
    row->label = label;
    row->monitorItem = item;
    row->mapRect = mapRect;
    row->visible = screen ? true : !info.bClosed;
    row->name = info.name;
    // The label keeps a bare pointer, valid while m_items holds the row. This link and the entry
    // in m_items must both exist before the layout rect is added below: that step selects the row
    // through label->editItem(), and onCurrentRectChanged looks it up in m_items.
    label->setEditItem(row.get());
    m_items.emplace(row->id, row);
    st_MonitorEditItem* raw = row.get();
    setLabelText(raw, labelText, false);
    // setLabelText has just put the shortened text into the tooltip; this restores the full name.
    label->setToolTip(info.name);

    QListWidget* list = screen ? m_screenList : m_portList;
    auto* entry = new QListWidgetItem(list);
    // Without flags the list does no selecting of its own. Rows are picked through the label's
    // clicked signal, and the label's style shows which one is selected.
    entry->setFlags(Qt::NoItemFlags);
    entry->setData(Qt::UserRole, raw->id);
    // The list does not size an entry by its item widget, so the label would not get its height
    // without this hint.
    entry->setSizeHint(QSize(144, 32));
    list->setItemWidget(entry, label);

    if (!screen) {
        connect(label, &VMonitorLabel::checkStateChanged, this, &VMonitorEditWidget::onLabelCheckStateChanged);
        setEditItemEnabled(raw, !info.bClosed);
        m_mapSurface->updateScrollRange();
        addPortLayoutRect(raw, state);
    } else {
        m_mapSurface->updateScrollRange();
        addScreenLayoutRect(raw, state);
    }
    return raw;
}

st_MonitorEditItem* VMonitorEditWidget::addPortItem(VMonitorItem* port, EditState state)
{
    // addRow tests for null too, but only after the name has been read from port to build the
    // arguments. addScreenItem needs its own test for the same reason.
    if (!port)
        return nullptr;
    return addRow(port, state, false, elideLocal8Bit(port->getInfo().name, kLabelBytes), false);
}

st_MonitorEditItem* VMonitorEditWidget::addScreenItem(VMonitorItem* screen, EditState state)
{
    if (!screen)
        return nullptr;
    return addRow(screen, state, true, elideLocal8Bit(screen->getInfo().name, kLabelBytes), false);
}

void VMonitorEditWidget::addPortLayoutRect(st_MonitorEditItem* row, EditState state)
{
    PointRect quad;
    float rotation = 0;
    layoutPlacement(row, state, quad, rotation);
    VRenderRectBase* rect = createRect(m_layoutSurface, row->monitorItem, quad, rotation, true, false);
    if (rect) {
        // The same insertion rule as on the mapping surface, with the ports counted on this one.
        const int index = m_layoutSurface->renderRects([this](VRenderRectBase* r) {
                                               return m_layoutSurface->renderRectRole(r) == kPortTag;
                                           }).size();
        m_layoutSurface->insertRenderRect(rect, kPortTag, kLayoutPortFlags, index);
        row->layoutRect = rect;
        // A port has a rect on the layout canvas but is not shown there: it is hidden, locked and
        // frozen. Since the rect exists, selection and itemOfRect can treat ports and screens
        // alike.
        m_layoutSurface->setRenderRectVisible(rect, false);
        rect->setLocked(true, true);
        m_layoutSurface->setRenderRectFrozen(rect, true);
    }
    // Runs even if no layout rect was made; the row can then still be selected through its mapping
    // rect.
    selectItemOfLabel(row->label);
    m_layoutSurface->updateScrollRange();
}

void VMonitorEditWidget::addScreenLayoutRect(st_MonitorEditItem* row, EditState state)
{
    PointRect quad;
    float rotation = 0;
    layoutPlacement(row, state, quad, rotation);
    VRenderRectBase* rect = createRect(m_layoutSurface, row->monitorItem, quad, rotation, false, false);
    if (rect) {
        // Overrides the state that createRect took from bClosed, so a closed screen is enabled and
        // visible on the layout canvas too.
        rect->setEnabled(true);
        m_layoutSurface->addRenderRect(rect, kScreenTag, kLayoutScreenFlags, false);
        row->layoutRect = rect;
        m_layoutSurface->setRenderRectVisible(rect, true);
        m_layoutSurface->setRenderRectTitleVisible(rect, !row->monitorItem->getInfo().bNameHidden);
    }
    selectItemOfLabel(row->label);
    m_layoutSurface->updateScrollRange();
}

// ---- selection ---------------------------------------------------------------------

void VMonitorEditWidget::onNaviItemClicked(const QString&)
{
    // Works only as a slot: sender() is the clicked label. In a direct call it is null, which
    // selectItemOfLabel takes as no row.
    selectItemOfLabel(qobject_cast<VMonitorLabel*>(sender()));
}

// Takes the selection off the current row on both canvases, then gives it to the label's row.
// m_current is left alone here; onCurrentRectChanged moves it when a surface reports a new current
// rect. With a null label, or one without a row, only the first half happens.
void VMonitorEditWidget::selectItemOfLabel(VMonitorLabel* label)
{
    if (m_current) {
        if (m_current->mapRect) {
            m_mapSurface->setSelectedRenderRects({});
            m_mapSurface->setRenderRectSelected(m_current->mapRect, false);
        }
        if (m_current->layoutRect) {
            m_layoutSurface->setSelectedRenderRects({});
            m_layoutSurface->setRenderRectSelected(m_current->layoutRect, false);
        }
    }
    st_MonitorEditItem* row = label ? label->editItem() : nullptr;
    if (!row)
        return;
    // The mapping rect goes first. Once its report has made the row current, a report from the
    // layout surface for the same row returns early in onCurrentRectChanged.
    if (row->mapRect) {
        m_mapSurface->setRenderRectSelected(row->mapRect, true);
        m_mapSurface->setCurrentRenderRect(row->mapRect);
    }
    if (row->layoutRect) {
        m_layoutSurface->setRenderRectSelected(row->layoutRect, true);
        m_layoutSurface->setCurrentRenderRect(row->layoutRect);
    }
}

void VMonitorEditWidget::onCurrentRectChanged(VRenderRectBase* rect)
{
    // A name being typed is checked before another row (or none) becomes current.
    if (!m_captureName && m_current && itemOfRect(rect) != m_current)
        onNameEditFinished();
    // Null means that nothing is current any more, so the label, both canvases and both property
    // panels are cleared together.
    if (!rect) {
        if (m_current && m_current->label)
            m_current->label->setSelectedStyle(false);
        // Cleared before the surfaces are told, so that a report they send back finds no row left
        // to check or restyle.
        m_current = nullptr;
        m_mapSurface->setSelectedRenderRects({});
        m_layoutSurface->setSelectedRenderRects({});
        m_mapSurface->setCurrentRenderRect(nullptr);
        m_layoutSurface->setCurrentRenderRect(nullptr);
        clearMappingPanel();
        clearScreenEffectEditPropertyPanel();
        return;
    }
    st_MonitorEditItem* row = itemOfRect(rect);
    // A rect of the current row, such as its partner on the other canvas, needs no further work. A
    // rect that belongs to no row leaves the current row in place.
    if (!row || row == m_current)
        return;
    if (m_current && m_current->label) {
        m_current->label->setSelectedStyle(false);
        m_mapSurface->setSelectedRenderRects({});
        m_layoutSurface->setSelectedRenderRects({});
    }
    if (row->label)
        row->label->setSelectedStyle(true);
    // Must be set before the surfaces are updated below. Their reports can come back into this
    // method and have to find the row already current, or the two canvases would keep answering
    // each other.
    m_current = row;
    // A port fills the mapping panel only, since its layout rect is hidden. The layout panel is
    // emptied so that it does not go on showing the values of the screen selected before.
    if (!isScreenItem(row->monitorItem)) {
        clearScreenEffectEditPropertyPanel();
        showMappingProperties(row);
    } else {
        showMappingProperties(row);
        showLayoutProperties(row);
    }
    if (row->layoutRect) {
        m_layoutSurface->setRenderRectSelected(row->layoutRect, true);
        m_layoutSurface->setCurrentRenderRect(row->layoutRect);
    }
    if (row->mapRect) {
        m_mapSurface->setRenderRectSelected(row->mapRect, true);
        m_mapSurface->setCurrentRenderRect(row->mapRect);
    }
}

void VMonitorEditWidget::customEvent(QEvent* event)
{
    // Messages subscribed to in the constructor arrive here as events whose type is the message
    // id. The three handled ids return early, and other events go on to the base class.
    const int id = int(event->type());
    if (id == MsgId::MonitorRemoved || id == MsgId::ScreenRemoved) {
        // The page's own apply removes its deleted rows itself.
        if (!m_applying)
            forgetItem(id == MsgId::MonitorRemoved ? VMsgEngine::dataOf(MsgId::MonitorRemoved, event)
                                                   : VMsgEngine::dataOf(MsgId::ScreenRemoved, event));
        // Reached during the page's own apply as well, so a removal message counts as handled even
        // when no row is forgotten.
        return;
    }
    if (int(event->type()) == MsgId::UiActionTriggered) {
        runMenuAction(VMsgEngine::anyData(MsgId::UiActionTriggered, event));
        return;
    }
    VDialogContentBase::customEvent(event);
}
