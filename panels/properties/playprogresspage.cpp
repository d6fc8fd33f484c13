/*
 * Keeps two lists of row widgets, output and pre-edit, in step with the layouts that show them.
 * Bus messages arrive in customEvent, which passes them to the methods that add, remove, select,
 * move or clear rows; these choose list and layout by the use flag of the item's program. Rows
 * report back by signal when they are about to be deleted or when their bar was dragged, and a
 * drag becomes a deferred seek in PlayProgressControl. A row must have the same index in its list
 * and its layout, so the output spacer may only stand behind the rows.
 */
#include "panels/properties/playprogresspage.h"

#include "core/configer.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/safeobject.h"
#include "media/mediadrag.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "panels/properties/playprogresscontrol.h"
#include "panels/properties/playprogressrow.h"
#include "ui/uilib/toolbutton.h"

#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace {

const QString kSettingPanel = QStringLiteral(":/settingPanel/Resources/settingPanel/");
const QString kCountdownSetting = QStringLiteral("ProgressCountdown");

QLabel* headerPoint(QWidget* parent, const QString& name)
{
    auto* point = new QLabel(parent);
    point->setObjectName(name);
    point->setFixedSize(5, 8);
    point->setContentsMargins(0, 3, 0, 0);
    point->setPixmap(QPixmap(kSettingPanel + QStringLiteral("icon_dian.png")));
    return point;
}

QLabel* emptyComment(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPointSize(18);
    label->setFont(font);
    label->setMinimumHeight(64);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background:#1D1D1D;color:#EEEEEE;"));
    return label;
}

}  // namespace

VPlayProgressPage::VPlayProgressPage(QWidget* parent) : QWidget(parent)
{
    // Has to come first: the connections below use the buttons it creates.
    buildForm();
    m_timerMode = new QButtonGroup(this);
    m_timerMode->setExclusive(true);
    m_timerMode->addButton(m_countDown);
    m_timerMode->addButton(m_countUp);
    // buttonClicked is emitted for clicks, not for setChecked() calls. Code that switches the mode
    // by itself must therefore update the setting on its own, as the project-close case in
    // customEvent does.
    connect(m_timerMode, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &VPlayProgressPage::onTimerModeBtnClicked);
    // Folding hides the rows but leaves them in the list and the layout, so indexes do not change.
    // rowAt skips hidden rows, which keeps a folded section from taking drops.
    connect(m_outputFold, &QAbstractButton::toggled, this, [this](bool folded) {
        for (VPlayProgressItem* row : std::as_const(m_outputRows))
            row->setVisible(!folded);
    });
    connect(m_preeditFold, &QAbstractButton::toggled, this, [this](bool folded) {
        for (VPlayProgressItem* row : std::as_const(m_preeditRows))
            row->setVisible(!folded);
    });
    setAcceptDrops(true);
    VMsgEngine* bus = VMsgEngine::instance();
    // These seven ids match the seven cases in customEvent. A new message needs an entry in both
    // places, since an id that is not subscribed here does not reach its case.
    for (int id : {int(MsgId::FileItemSelected), int(MsgId::UiLockChanged), int(MsgId::ProjectCloseStarted),
                   int(MsgId::FileItemAdded), int(MsgId::FileItemLeavingLayer), int(MsgId::SelectFileItemRect),
                   int(MsgId::FileItemLevelChanged)})
        bus->subscribe(this, id);
}

VPlayProgressPage::~VPlayProgressPage()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    // The rows are child widgets and are destroyed later, by the QWidget base destructor. Without
    // the disconnect, a signal sent by a dying row could still reach the page while it is being
    // torn down.
    for (VPlayProgressItem* row : m_outputRows + m_preeditRows)
        disconnect(row, nullptr, this, nullptr);
    m_outputRows.clear();
    m_preeditRows.clear();
    // A layout deletes the items it still holds. Taking the spacer out first leaves the page as
    // its only owner, so the delete below does not free it twice.
    if (m_spacerPlaced)
        m_outputLayout->removeItem(m_outputSpacer);
    delete m_outputSpacer;
}

// The frame is made without a parent and gets one when buildForm adds it to the column layout. The
// text label and the fold button are handed back through the two reference parameters.
QFrame* VPlayProgressPage::buildHeader(const QString& name, const QString& text, QLabel*& label,
                                       VUILIB::VToolButton*& fold)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("frame_") + name);
    frame->setFixedHeight(36);
    // The selector names the frame because QLabel derives from QFrame: a plain QFrame rule would
    // paint the labels inside it as well.
    frame->setStyleSheet(QStringLiteral("QFrame#frame_%1{background:#1D1D1D;} QLabel{color:#EEEEEE;}").arg(name));
    auto* row = new QHBoxLayout(frame);
    row->setSpacing(6);
    row->setContentsMargins(14, 0, 9, 0);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The point names use a shorter stem than the other widgets: "rtMode" gives
    // label_rtModeLeftPoint, while "proEditMode" gives label_proEditLeftPoint beside
    // label_proEditMode.
    const QString stem = name == QLatin1String("rtMode") ? QStringLiteral("rtMode") : QStringLiteral("proEdit");
    row->addWidget(headerPoint(frame, QStringLiteral("label_") + stem + QStringLiteral("LeftPoint")));
    label = new QLabel(text, frame);
    label->setObjectName(QStringLiteral("label_") + name);
    QFont font = label->font();
    font.setPointSize(14);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label);
    row->addWidget(headerPoint(frame, QStringLiteral("label_") + stem + QStringLiteral("RightPoint")));
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    fold = new VUILIB::VToolButton(frame);
    fold->setObjectName(QStringLiteral("pushButton_") + name);
    fold->setFixedSize(18, 18);
    fold->setStyleSheet(QStringLiteral("background:transparent;"));
    fold->setImage(kSettingPanel + QStringLiteral("btn_closemodel_dis_nor_hot_pre.png"),
                   kSettingPanel + QStringLiteral("btn_openmodel_dis_nor_hot_pre.png"));
    row->addWidget(fold);
    return frame;
}

void VPlayProgressPage::buildForm()
{
    setObjectName(QStringLiteral("VPlayProgressPage"));
    resize(338, 371);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#VPlayProgressPage{background:#0B0B0B;}"));

    auto* page = new QVBoxLayout(this);
    page->setObjectName(QStringLiteral("verticalLayout_2"));
    page->setSpacing(2);
    page->setContentsMargins(0, 2, 0, 0);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea_2"));
    m_scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scrollArea->setWidgetResizable(true);
    // Made inside the viewport, where the scroll area keeps it: moved there
    // once filled, all its widgets would be styled a second time.
    auto* contents = new QWidget(m_scrollArea->viewport());
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents_playProgress"));
    contents->setAttribute(Qt::WA_StyledBackground, true);
    contents->setStyleSheet(QStringLiteral("QWidget#scrollAreaWidgetContents_playProgress{background:#0b0b0b;}"));
    auto* column = new QVBoxLayout(contents);
    column->setObjectName(QStringLiteral("verticalLayout_3"));
    column->setSpacing(2);
    column->setContentsMargins(0, 0, 0, 0);

    QLabel* outputLabel = nullptr;
    m_outputHeader = buildHeader(QStringLiteral("rtMode"), tr("输  出"), outputLabel, m_outputFold);
    column->addWidget(m_outputHeader);
    m_outputComment = emptyComment(contents, QStringLiteral("label_rtModeComment"), tr("实时模式暂无节目文件"));
    column->addWidget(m_outputComment);
    m_outputLayout = new QVBoxLayout;
    m_outputLayout->setObjectName(QStringLiteral("verticalLayout_playProgress"));
    m_outputLayout->setSpacing(1);
    m_outputLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_outputLayout);
    column->addItem(new QSpacerItem(20, 8, QSizePolicy::Fixed, QSizePolicy::Fixed));

    QLabel* preeditLabel = nullptr;
    m_preeditHeader = buildHeader(QStringLiteral("proEditMode"), tr("预  编"), preeditLabel, m_preeditFold);
    column->addWidget(m_preeditHeader);
    m_preeditHeader->hide();
    m_preeditComment =
        emptyComment(contents, QStringLiteral("label_proEditModeComment"), tr("预编辑模式暂无节目文件"));
    column->addWidget(m_preeditComment);
    m_preeditComment->hide();
    m_preeditLayout = new QVBoxLayout;
    m_preeditLayout->setObjectName(QStringLiteral("verticalLayout_proEditMode"));
    m_preeditLayout->setSpacing(1);
    m_preeditLayout->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_preeditLayout);
    // Takes up the height that is left over, so that headers and rows stay together at the top of
    // the scroll area.
    column->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_scrollArea->setWidget(contents);
    page->addWidget(m_scrollArea);

    auto* timerView = new QFrame(this);
    timerView->setObjectName(QStringLiteral("frame_timerView"));
    timerView->setFixedHeight(28);
    timerView->setStyleSheet(QStringLiteral("QPushButton#checkBox_seekAll{color:#EEEEEE;}"));
    auto* bar = new QHBoxLayout(timerView);
    bar->setObjectName(QStringLiteral("horizontalLayout_3"));
    bar->setSpacing(12);
    bar->setContentsMargins(4, 0, 0, 0);
    m_seekAll = new VUILIB::VToolButton(timerView);
    m_seekAll->setObjectName(QStringLiteral("checkBox_seekAll"));
    m_seekAll->setCheckBox(QImage(kSettingPanel + QStringLiteral("btn_notcheck_dis_nor_hot_pre.png")),
                           QImage(kSettingPanel + QStringLiteral("btn_check_dis_nor_hot_pre.png")));
    m_seekAll->setText(tr("集体Seek"));
    if (readRegistryValue(QStringLiteral("Language"), 0).toInt() == 1)
        m_seekAll->setMinimumWidth(150);
    bar->addWidget(m_seekAll);
    bar->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_countUp = new VUILIB::VToolButton(timerView);
    m_countUp->setObjectName(QStringLiteral("btn_Positive"));
    m_countUp->setFixedSize(24, 24);
    m_countUp->setImage(kSettingPanel + QStringLiteral("btn_zhengjishi_dis_nor_hot_press.png"),
                        kSettingPanel + QStringLiteral("btn_selzhengjishi_dis_nor_hot_press.png"));
    m_countUp->setToolTip(tr("正计时"));
    // Checked before the constructor puts both buttons into the exclusive group, so the group
    // starts with count-up as its checked button.
    m_countUp->setChecked(true);
    bar->addWidget(m_countUp);
    m_countDown = new VUILIB::VToolButton(timerView);
    m_countDown->setObjectName(QStringLiteral("btn_Countdown"));
    m_countDown->setFixedSize(24, 24);
    m_countDown->setImage(kSettingPanel + QStringLiteral("btn_daojishi_dis_nor_hot_pre.png"),
                          kSettingPanel + QStringLiteral("btn_seldaojishi_dis_nor_hot_pre.png"));
    m_countDown->setToolTip(tr("倒计时"));
    bar->addWidget(m_countDown);
    bar->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    page->addWidget(timerView);

    // Only created here. It belongs to no layout until updateOutputSpacer places it, and
    // m_spacerPlaced tells which of the two holds.
    m_outputSpacer = new QSpacerItem(32, 32, QSizePolicy::Minimum, QSizePolicy::Minimum);
}

// Row methods call this before they use an item pointer, because a pointer taken from a message or
// a row may refer to an item that is already gone.
bool VPlayProgressPage::alive(VProgramFileItemBase* item) const
{
    return item && VSafeObjectRegistry::instance().isAlive(item);
}

// The result points at the page's own list and layout, so changes made through it change the page.
// The item must be alive; one without a program is treated as having use flag 0.
VPlayProgressPage::Section VPlayProgressPage::sectionOf(VProgramFileItemBase* item)
{
    VProgramItem* program = item->program();
    const int use = program ? program->useFlag() : 0;
    if (use == UseFlagOutput)
        return {&m_outputRows, m_outputLayout};
    if (use == UseFlagPreedit)
        return {&m_preeditRows, m_preeditLayout};
    return {};
}

// Call this after the list has changed, since it decides by the current size: one row places the
// spacer, none or two take it away. A placed spacer is removed and added again even when it is
// still wanted, which puts it back at the end of the layout. removeItem does not delete it, so the
// same object is used each time.
void VPlayProgressPage::updateOutputSpacer()
{
    const bool wanted = m_outputRows.size() == 1;
    if (m_spacerPlaced)
        m_outputLayout->removeItem(m_outputSpacer);
    m_spacerPlaced = false;
    if (wanted) {
        m_outputLayout->addItem(m_outputSpacer);
        m_spacerPlaced = true;
    }
}

void VPlayProgressPage::updateEmptyComment()
{
    m_outputComment->setVisible(m_outputRows.isEmpty());
}

void VPlayProgressPage::addRow(VProgramFileItemBase* item)
{
    if (!alive(item))
        return;
    const auto [rows, layout] = sectionOf(item);
    if (!rows)
        return;
    auto* row = new VPlayProgressItem(item, this);
    connect(row, &VPlayProgressItem::willDeletedSignal, this, &VPlayProgressPage::onWillDeletedProgressItem);
    connect(row, &VPlayProgressItem::seekedSignal, this, &VPlayProgressPage::onOneItemSeeked);
    // An index past the end appends.
    const int index = std::clamp(item->engineLayerIndex(), 0, int(rows->size()));
    // The spacer takes up a layout index of its own. It is lifted out before the insertion so that
    // the index means the same place in the list and in the layout; updateOutputSpacer puts it
    // back if it is still wanted.
    if (rows == &m_outputRows && m_spacerPlaced) {
        m_outputLayout->removeItem(m_outputSpacer);
        m_spacerPlaced = false;
    }
    // The index was limited to the range from 0 to the row count. With two rows, an engine index
    // of 5 becomes 2 and the row goes last; a negative one becomes 0 and the row goes first.
    rows->insert(index, row);
    layout->insertWidget(index, row);
    if (rows == &m_outputRows)
        updateOutputSpacer();
    selectRow(item);
    updateEmptyComment();
    // An item may already be playing when it is added, so the row takes over the current state at
    // once and does not wait for the next change.
    row->applyPlayState(item->state());
}

void VPlayProgressPage::removeRow(VProgramFileItemBase* item)
{
    if (!alive(item))
        return;
    // The section is found through the item's program, so the item must still belong to that
    // program when this runs. Otherwise no list is found and the row stays.
    const auto [rows, layout] = sectionOf(item);
    if (rows) {
        for (int i = 0; i < rows->size(); ++i) {
            VPlayProgressItem* row = rows->at(i);
            if (row->fileItem() != item)
                continue;
            // The row leaves the list and the layout before it is deleted. If its deletion emits
            // willDeletedSignal, the slot then finds nothing left to remove.
            rows->removeAt(i);
            layout->removeWidget(row);
            delete row;
            if (rows == &m_outputRows)
                updateOutputSpacer();
            break;
        }
    }
    updateEmptyComment();
}

void VPlayProgressPage::selectRow(VProgramFileItemBase* item)
{
    if (!alive(item))
        return;
    const auto [rows, layout] = sectionOf(item);
    if (!rows)
        return;
    // Only the item's own section is updated: the row of this item is selected and the others
    // there are deselected, while the other section keeps its selection.
    for (VPlayProgressItem* row : std::as_const(*rows))
        row->setRowSelected(row->fileItem() == item);
}

void VPlayProgressPage::moveRow(VProgramFileItemBase* item)
{
    if (!alive(item))
        return;
    const auto [rows, layout] = sectionOf(item);
    if (!rows)
        return;
    int from = -1;
    for (int i = 0; i < rows->size() && from < 0; ++i)
        if (rows->at(i)->fileItem() == item)
            from = i;
    if (from < 0)
        return;
    // The engine index counts every file item of the program, rows of other
    // programs and items without a row included: it is brought into the list.
    const int to = std::clamp(item->engineLayerIndex(), 0, int(rows->size()) - 1);
    // A single output row always ends here, because the range is then 0 to 0 and both indexes are
    // 0. The spacer stands only beside a single row, so the moves below never meet it in the
    // layout.
    if (to == from)
        return;
    VPlayProgressItem* row = rows->at(from);
    // The target is the index after the row has been taken out, in the list as in the layout.
    // Moving A from 0 to 2 in A, B, C gives B, C, A in both; changing one without the other would
    // break the match between them.
    rows->move(from, to);
    layout->removeWidget(row);
    layout->insertWidget(to, row);
}

void VPlayProgressPage::clearRows()
{
    if (m_spacerPlaced) {
        m_outputLayout->removeItem(m_outputSpacer);
        m_spacerPlaced = false;
    }
    // The sum of the two lists is a separate list. A row that emits willDeletedSignal while it is
    // deleted can thus be removed from the member lists without disturbing this loop.
    for (VPlayProgressItem* row : m_outputRows + m_preeditRows) {
        row->clear();
        delete row;
    }
    m_outputRows.clear();
    m_preeditRows.clear();
    updateEmptyComment();
}

VPlayProgressItem* VPlayProgressPage::rowAt(const QPoint& globalPos) const
{
    for (VPlayProgressItem* row : m_outputRows + m_preeditRows) {
        if (!row->isVisible())
            continue;
        // The rectangle is built in screen coordinates because the rows lie inside the scrolled
        // contents, where their own positions are not relative to the page.
        const QRect global(row->mapToGlobal(QPoint(0, 0)), row->size());
        if (global.contains(globalPos))
            return row;
    }
    return nullptr;
}

void VPlayProgressPage::onTimerModeBtnClicked(QAbstractButton* button)
{
    const bool countUp = button == m_countUp;
    for (VPlayProgressItem* row : m_outputRows + m_preeditRows)
        row->setTimerViewMode(countUp);
    // The setting holds the opposite of the local flag: a click on count-up stores false, one on
    // count-down stores true.
    VConfiger::instance()->setValue(kCountdownSetting, !countUp);
}

void VPlayProgressPage::onWillDeletedProgressItem()
{
    auto* row = qobject_cast<VPlayProgressItem*>(sender());
    // removeOne tells whether the row was in the output list. Only if it was not is the pre-edit
    // list tried, and only a change of the output rows calls for a new look at the spacer.
    if (!m_outputRows.removeOne(row))
        m_preeditRows.removeOne(row);
    else
        updateOutputSpacer();
    updateEmptyComment();
}

void VPlayProgressPage::onOneItemSeeked(qint64 position)
{
    auto* row = qobject_cast<VPlayProgressItem*>(sender());
    if (!row)
        return;
    // Everything the seek needs is read now, while the row still exists; the timer callback
    // captures these values and no row or item pointer.
    const bool output = m_outputRows.contains(row);
    const bool wholeProgram = m_seekAll->isChecked();
    VProgramFileItemBase* item = row->fileItem();
    const QString guid = alive(item) ? item->guid() : QString();
    // A collective seek goes on without a living file item, since it needs only the canvas. A
    // single seek has no target without a guid.
    if (!wholeProgram && guid.isEmpty())
        return;
    // The seek waits for the engine and the peers with the event loop turning,
    // so rows (and the widget whose drag asked for it) may go meanwhile: it
    // runs once the drag's own handling has returned, and finds its objects
    // again by guid.
    QTimer::singleShot(0, this, [output, wholeProgram, guid, position] {
        // The canvas is asked for its program when the timer fires, so a program that became
        // current since the drag is the one sought. If there is none, seekProgram receives null
        // and returns. With the page as the timer's context, the call is dropped if the page is
        // destroyed first.
        if (wholeProgram) {
            PlayProgressControl::seekProgram(PlayProgressControl::canvasProgram(
                                                 output ? QStringLiteral("OutputCanvas") : QStringLiteral("EditCanvas")),
                                             position);
        } else if (auto* file = VSafeObjectRegistry::instance().findAs<VProgramFileItemBase>(guid)) {
            PlayProgressControl::seekFile(file, position);
        }
    });
}

void VPlayProgressPage::customEvent(QEvent* event)
{
    switch (int(event->type())) {
    case MsgId::FileItemAdded:
        addRow(VMsgEngine::dataOf(MsgId::FileItemAdded, event));
        break;
    case MsgId::FileItemLeavingLayer:
        removeRow(VMsgEngine::anyData(MsgId::FileItemLeavingLayer, event));
        break;
    case MsgId::FileItemSelected:
        selectRow(VMsgEngine::dataOf(MsgId::FileItemSelected, event));
        break;
    case MsgId::SelectFileItemRect:
        selectRow(VMsgEngine::dataOf(MsgId::SelectFileItemRect, event));
        break;
    case MsgId::FileItemLevelChanged:
        // The message carries a tuple, and its first element is the file item that moved. The new
        // position is not taken from the message but read from the item in moveRow.
        moveRow(std::get<0>(VMsgEngine::anyData(MsgId::FileItemLevelChanged, event)));
        break;
    case MsgId::ProjectCloseStarted:
        clearRows();
        // Brings the mode back to count-up. The button change does not run onTimerModeBtnClicked,
        // so the setting is written here; no rows need telling, as clearRows has just deleted
        // them.
        m_countUp->setChecked(true);
        VConfiger::instance()->setValue(kCountdownSetting, false);
        break;
    case MsgId::UiLockChanged: {
        // The message only announces a change; the lock state itself is read from the
        // configuration and passed on to the rows of both sections.
        const bool locked = VConfiger::instance()->getBool(QStringLiteral("RT_Locked"));
        for (VPlayProgressItem* row : m_outputRows + m_preeditRows)
            row->setRowsLocked(locked);
        break;
    }
    default:
        break;
    }
}

// Returns null both for data without a media format and for a format whose guid is empty or
// unknown. The optional flag tells these apart: it is false only in the first case.
VMediaItemBase* VPlayProgressPage::draggedMedia(const QMimeData* data, bool* formatFound)
{
    const QString format = data ? MediaDrag::firstMediaFormat(data) : QString();
    if (formatFound)
        *formatFound = !format.isEmpty();
    if (format.isEmpty())
        return nullptr;
    const QString id = MediaDrag::guidOf(data, format);
    return id.isEmpty() ? nullptr : VMediaManager::instance()->getMediaItem(id);
}

void VPlayProgressPage::dragEnterEvent(QDragEnterEvent* event)
{
    bool formatFound = false;
    VMediaItemBase* media = draggedMedia(event->mimeData(), &formatFound);
    if (!media)
        return;
    // Entering the page is judged by the type of the dragged medium alone. Whether the row under
    // the pointer can take it is decided in dragMoveEvent.
    if (formatFound && VMediaManager::isVisualMediaType(media->type()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VPlayProgressPage::dragMoveEvent(QDragMoveEvent* event)
{
    // The event position is relative to the page while rowAt expects a global one, hence the
    // conversion.
    VPlayProgressItem* row = rowAt(mapToGlobal(event->pos()));
    if (!row)
        return;
    VProgramFileItemBase* item = row->fileItem();
    // The test looks at the media type of the item in the row, not at the dragged medium, so the
    // answer can change from row to row during one drag.
    if (alive(item) && VMediaManager::isFrameMediaType(item->mediaType()))
        event->accept();
    else
        event->ignore();
}

void VPlayProgressPage::dropEvent(QDropEvent* event)
{
    VPlayProgressItem* row = rowAt(mapToGlobal(event->pos()));
    VProgramFileItemBase* item = row ? row->fileItem() : nullptr;
    // Repeats the test of dragMoveEvent, because the item under the pointer may have changed or
    // gone since the last move.
    if (!alive(item) || !VMediaManager::isFrameMediaType(item->mediaType()))
        return;
    VMsgEngine* bus = VMsgEngine::instance();
    // The selection is posted before the medium, so that the row's item is the selected one when
    // the request to open the medium is handled. This page subscribes to the selection message too
    // and marks the row through selectRow. If the dragged medium cannot be found, only the
    // selection is posted.
    bus->postData(MsgId::SelectFileItemRect, item, false);
    if (VMediaItemBase* media = draggedMedia(event->mimeData()))
        bus->postData(MsgId::OpenDocumentMedia, media, false);
}
