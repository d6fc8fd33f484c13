/*
 * Builds and runs the rows of the preplan page. VMediaInfoItem holds a copy of one stored record,
 * looks up its medium and works out what to show; VMediaInfoWidget draws it and passes clicks back
 * as signals. A click on the end-mode button opens a menu whose callbacks query and change the
 * row, while the continue button sets its flag directly. Both changes go to the records of the
 * row's clones, then writeBack sends the records of the whole sibling list in one command. That
 * command may make the page rebuild, so writeBack has to be a handler's last step.
 */
#include "panels/properties/preplanmediarows.h"

#include "commands/preplanlibrarycommands.h"
#include "core/commandmanager.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "media/preplanmediaitem.h"
#include "ui/dynamicmenu.h"
#include "ui/formathelpers.h"
#include "ui/menumanager.h"
#include "ui/uilib/toolbutton.h"

#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

const QString kNoClone = QStringLiteral("null");
constexpr int kThumbWidth = 48;
constexpr int kThumbHeight = 28;
// Limits in bytes of the local 8-bit encoding, not in characters: with two-byte Chinese characters
// 18 bytes hold nine, with three-byte UTF-8 ones six.
constexpr int kNameBytes = 18;
constexpr int kTargetBytes = 6;

}  // namespace

// ---- VMediaInfoWidget ------------------------------------------------------------------------------

VMediaInfoWidget::VMediaInfoWidget(const st_ProgramFileStru& record, QWidget* parent)
    : QWidget(parent), m_record(record)
{
    setObjectName(QStringLiteral("VMediaInfoWidget"));
    resize(400, 37);
    setStyleSheet(QStringLiteral("QWidget#VMediaInfoWidget{\nborder-top:0px;\nborder-bottom:1px solid #FFFFFF;\n"
                                 "border-left:0px;\nborder-right:0px;\n}"));

    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout_2"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setStyleSheet(QStringLiteral("QFrame#frame{\nborder-top:0px;\nborder-bottom:1px solid #191e2a;\n"
                                        "border-left:0px;\nborder-right:0px;\n}\n\nbackground-color:transparent;"));
    outer->addWidget(frame);

    auto* row = new QHBoxLayout(frame);
    row->setObjectName(QStringLiteral("horizontalLayout_3"));
    row->setSpacing(6);
    row->setContentsMargins(22, 1, 16, 1);

    m_thumbnailLabel = new QLabel(frame);
    m_thumbnailLabel->setObjectName(QStringLiteral("label_thumbnail"));
    m_thumbnailLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_thumbnailLabel->setAlignment(Qt::AlignCenter);
    row->addWidget(m_thumbnailLabel);
    row->addItem(new QSpacerItem(4, 32, QSizePolicy::Fixed, QSizePolicy::Minimum));

    auto* nameAndButton = new QHBoxLayout;
    nameAndButton->setObjectName(QStringLiteral("horizontalLayout"));
    nameAndButton->setSpacing(0);
    m_name = new QLabel(frame);
    m_name->setObjectName(QStringLiteral("label_name"));
    nameAndButton->addWidget(m_name);
    m_endMode = new VUILIB::VToolButton(frame);
    m_endMode->setObjectName(QStringLiteral("pushButton"));
    m_endMode->setFixedSize(80, 20);
    m_endMode->setPainter([this](QPainter& painter, int state) { paintEndModeButton(painter, state); });
    nameAndButton->addWidget(m_endMode);
    row->addLayout(nameAndButton);

    m_continue = new VUILIB::VToolButton(frame);
    m_continue->setObjectName(QStringLiteral("btnContinue"));
    m_continue->setFixedSize(18, 18);
    m_continue->setImage(QStringLiteral(":/prePlanInfo/Resources/prePlanInfo/btn_noxu_dis_nor_hot_pre.png"),
                         QStringLiteral(":/prePlanInfo/Resources/prePlanInfo/btn_selxul_dis_nor_hot_pre.png"));
    m_continue->setToolTip(tr("延续进度"));
    row->addWidget(m_continue);

    m_playTime = new QLabel(frame);
    m_playTime->setObjectName(QStringLiteral("label_playTime"));
    m_playTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_playTime);

    // A looping record never ends, so it has no end-of-play action to choose.
    m_endMode->setVisible(m_record.playMode != PlayModeLoop);

    // Clicks go out as signals and change nothing in this widget's record; the owning row applies
    // them.
    connect(m_endMode, &QAbstractButton::clicked, this, &VMediaInfoWidget::onBtnEndModeGroupClicked);
    connect(m_continue, &QAbstractButton::clicked, this, &VMediaInfoWidget::onBtnContinueClicked);
}

VMediaInfoWidget::~VMediaInfoWidget() = default;

void VMediaInfoWidget::onBtnEndModeGroupClicked()
{
    emit btnEndModeGroupClicked();
}

void VMediaInfoWidget::onBtnContinueClicked()
{
    emit btnContinueClicked(m_continue->isChecked());
}

void VMediaInfoWidget::setEndMode(int mode)
{
    VMediaManager* library = VMediaManager::instance();
    switch (mode) {
    case 3: {
        // The target comes from this widget's own record, copied at construction. A later edit to
        // the row's record shows up here only after the page builds new rows.
        VMediaItemBase* target = library->getMediaItem(m_record.nextPlayResourceId);
        const QString name = target ? target->name() : tr("无");
        m_endMode->setToolTip(tr("切换到:") + name);
        m_endMode->setIcon(QIcon(VMediaManager::endActionIcon(3)));
        // Whole characters only, so a cut never leaves half a character.
        m_endMode->setText(leftLocal8Bit(name, kTargetBytes));
        break;
    }
    case 0:
    case 1:
    case 2:
        m_endMode->setToolTip(library->endActionText(mode));
        m_endMode->setIcon(QIcon(VMediaManager::endActionIcon(mode)));
        m_endMode->setText(QString());
        break;
    default:
        m_endMode->setToolTip(QString());
        m_endMode->setIcon(QIcon());
        m_endMode->setText(QStringLiteral("- |"));
        break;
    }
    m_endMode->update();
}

void VMediaInfoWidget::setName(const QString& text, const QString& colour)
{
    m_name->setToolTip(text);
    m_name->setText(elideLocal8Bit(text, kNameBytes));
    m_name->setStyleSheet(QStringLiteral("color:") + colour + QStringLiteral(";"));
}

void VMediaInfoWidget::setPlayTime(const QString& text, const QString& colour)
{
    m_playTime->setToolTip(text);
    m_playTime->setText(elideText(text, m_playTime->font(), m_playTime->width()));
    m_playTime->setStyleSheet(QStringLiteral("color:") + colour + QStringLiteral(";"));
}

void VMediaInfoWidget::setThumbnail(const QPixmap& pixmap)
{
    m_thumbnail = pixmap;
    // Smaller pictures keep their size. One of 96 x 28 is over the width limit and becomes 48 x
    // 14.
    if (m_thumbnail.width() > kThumbWidth || m_thumbnail.height() > kThumbHeight)
        m_thumbnail = m_thumbnail.scaled(kThumbWidth, kThumbHeight, Qt::KeepAspectRatio, Qt::FastTransformation);
    m_thumbnailLabel->setFixedWidth(m_thumbnail.width());
    m_thumbnailLabel->setAlignment(Qt::AlignCenter);
    m_thumbnailLabel->setPixmap(m_thumbnail);
}

void VMediaInfoWidget::resizeEvent(QResizeEvent* event)
{
    m_size = size();
    QWidget::resizeEvent(event);
}

void VMediaInfoWidget::paintEndModeButton(QPainter& painter, int state)
{
    static const QImage arrow(QStringLiteral(":/dialog/Resources/dialog/btn_down_dis_nor_hot_pre.png"));
    const int width = m_endMode->width();
    VUILIB::VToolButton::paintIcon(painter, state, QRectF(width - 15, 7, 10, 6), arrow, {});
    // Content is laid out from right to left. On the 80-pixel button the arrow starts at 65 and
    // text ends at 60; without text the icon starts at 60 - 18 = 42, otherwise 18 pixels left of
    // where the text begins.
    int x = width - 20;
    const QString text = m_endMode->text();
    if (!text.isEmpty()) {
        painter.save();
        painter.setPen(QColor(QStringLiteral("#2687fe")));
        QRect drawn;
        painter.drawText(QRect(0, 0, width - 20, 20), Qt::AlignRight | Qt::AlignVCenter, text, &drawn);
        painter.restore();
        x = drawn.left();
    }
    const QIcon icon = m_endMode->icon();
    if (!icon.isNull())
        painter.drawPixmap(x - 18, 2, icon.pixmap(16, 16));
}

// ---- VMediaInfoItem --------------------------------------------------------------------------------

VMediaInfoItem::VMediaInfoItem(const st_ProgramFileStru& record, QWidget* parent) : QWidget(parent), m_record(record)
{
    setObjectName(QStringLiteral("VMediaInfoItem"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    resize(271, 32);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout_prePlanProgress"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    // Subscribed before the early return below; the destructor unsubscribes either way. A row
    // without a medium keeps a null m_widget, which the handlers check.
    VMsgEngine::instance()->subscribe(this, MsgId::MediaItemChanged);
    VMediaItemBase* media = VMediaManager::instance()->getMediaItem(m_record.resourceid);
    if (!media)
        return;
    m_media = media;
    connect(media, &VMediaItemBase::thumbnailChangedSignal, this, &VMediaInfoItem::thumbnailChangedSlot);
    connect(media, &VCoreMediaCreator::initStateChangedSignal, this, &VMediaInfoItem::thumbnailChangedSlot);

    m_widget = new VMediaInfoWidget(m_record, this);
    const bool broken = isBroken();
    const QString colour = broken ? QStringLiteral("red") : QStringLiteral("white");
    m_widget->setThumbnail(media->statusPixmap());
    m_widget->setName(media->name(), colour);
    // The full duration is the fallback. A time cut wins unless the mode is fixed length: a cut
    // from 2000 to 5000 gives 3000. Fixed length uses playtime even with a cut set, and count mode
    // uses playtime if there is no cut.
    qint64 ms = media->info().duration;
    if (m_record.enableTimeCut && m_record.playMode != PlayModeFixedLength)
        ms = m_record.endtime - m_record.starttime;
    else if (m_record.playMode == PlayModeFixedLength || m_record.playMode == PlayModeCount)
        ms = m_record.playtime;
    // A cut whose end lies before its start plays nothing.
    m_widget->setPlayTime(formatDuration(std::max<qint64>(0, ms)), colour);
    if (!broken) {
        m_widget->setEndMode(m_record.endMode);
        m_widget->continueButton()->setChecked(m_record.continueProgress);
        m_menuEnabled = true;
    } else {
        // A broken medium offers no end action: the button shows the placeholder text, and
        // showEndModeMenu returns at once because the menu is disabled.
        m_widget->setEndMode(-1);
        m_widget->continueButton()->setChecked(false);
        m_menuEnabled = false;
    }
    layout->addWidget(m_widget);
    connect(m_widget, &VMediaInfoWidget::btnEndModeGroupClicked, this, &VMediaInfoItem::showEndModeMenu);
    connect(m_widget, &VMediaInfoWidget::btnContinueClicked, this, &VMediaInfoItem::fileContinueSetting);
}

VMediaInfoItem::~VMediaInfoItem()
{
    if (m_widget)
        m_widget->deleteLater();
    VMsgEngine::instance()->unsubscribeAll(this);
}

bool VMediaInfoItem::isBroken() const
{
    return m_media && (m_media->sourceState() == SourceMissing || m_media->initState() == InitFailed);
}

// Accepts the right click and does nothing. QWidget's own handler would ignore the event, and it
// would go on to the parent.
void VMediaInfoItem::contextMenuEvent(QContextMenuEvent*)
{
}

void VMediaInfoItem::customEvent(QEvent* event)
{
    if (int(event->type()) != MsgId::MediaItemChanged)
        return QWidget::customEvent(event);
    // The notice may name an item that has gone since; only the live medium of
    // this row is read.
    VMediaItemBase* media = VMsgEngine::dataOf(MsgId::MediaItemChanged, event);
    if (!media || !m_widget || !m_media || media != m_media.data())
        return;
    if (m_media->info().resourceid == m_record.resourceid)
        m_widget->setName(m_media->name(), QStringLiteral("#FFFFFF"));
}

void VMediaInfoItem::thumbnailChangedSlot()
{
    if (!m_media || !m_widget)
        return;
    // A broken medium's picture keeps its shape in setThumbnail; a normal one is stretched to
    // exactly 48 x 28, so setThumbnail has nothing left to scale.
    if (isBroken())
        m_widget->setThumbnail(m_media->statusPixmap());
    else
        m_widget->setThumbnail(m_media->statusPixmap().scaled(kThumbWidth, kThumbHeight, Qt::IgnoreAspectRatio));
}

bool VMediaInfoItem::isEndModeEntryVisible(int id) const
{
    // The type is tested as bits: one shared with the mask hides the entry. With type 4, 4 &
    // 0x1FCB8FC is 4, so it is hidden; with type 1 the result is 0 and it shows.
    if (id == kHoldLastFrame)
        return (m_record.type & kNoLastFrameKinds) == 0;
    return true;
}

bool VMediaInfoItem::isEndModeEntryChecked(int id) const
{
    switch (id) {
    case kHoldLastFrame:
        return m_record.endMode == EndModeFreeze;
    case kStop:
        return m_record.endMode == EndModeStop;
    case kNextPrePlan:
        return m_record.endMode == EndModeNextPreplan;
    case kGivenPrePlan:
        return m_record.endMode == EndModeGivenPreplan;
    default:
        break;
    }
    // Ids in this range stand for positions in orderedPrePlans(): 20483 is index 3, the fourth
    // preplan. The range holds 1281 ids, so the index is checked against the real list size.
    if (id < kPrePlanTargetFirst || id > kPrePlanTargetLast)
        return false;
    const auto ordered = VMediaManager::instance()->orderedPrePlans();
    const int index = id - kPrePlanTargetFirst;
    if (index >= ordered.size() || !ordered.at(index).second)
        return false;
    // Matched by target id without looking at endMode, so a change to another mode has to clear
    // nextPlayResourceId or the old target would stay ticked.
    return m_record.nextPlayResourceId == ordered.at(index).second->info().resourceid;
}

// Returns pointers into the rows' own records, so a change through them is what writeBack later
// collects. They hold only while the rows exist and must not be kept beyond the handler.
QList<st_ProgramFileStru*> VMediaInfoItem::clones()
{
    QList<st_ProgramFileStru*> records;
    if (m_record.cloneID == kNoClone || !m_siblings) {
        records << &m_record;
        return records;
    }
    for (VMediaInfoItem* row : *m_siblings)
        if (row && row->m_record.cloneID == m_record.cloneID)
            records << &row->m_record;
    if (!records.contains(&m_record))
        records << &m_record;
    return records;
}

// Takes the switch to another preplan away from the other rows; rows in other end modes are
// untouched. Clones of this row are reset as well, so the caller must fill them again afterwards.
void VMediaInfoItem::resetOtherSwitchActions()
{
    if (!m_siblings)
        return;
    for (VMediaInfoItem* row : *m_siblings) {
        if (!row || row == this)
            continue;
        st_ProgramFileStru& other = row->m_record;
        if (other.endMode == EndModeNextPreplan || other.endMode == EndModeGivenPreplan) {
            other.endMode = 0;
            other.playMode = 0;
            other.nextPlayResourceId.clear();
        }
    }
}

// Applies a menu choice to the row and its clones, then writes back once. Ids 1552 and 1551 give
// end modes 0 and 1 and leave unrelated rows alone, while the switch modes 2 and 3 first remove
// the switch actions of the other rows.
void VMediaInfoItem::onEndModeTriggered(int id)
{
    VMediaManager* library = VMediaManager::instance();
    if (id == kHoldLastFrame || id == kStop) {
        const int endMode = id == kHoldLastFrame ? 1 : 0;
        for (st_ProgramFileStru* record : clones()) {
            record->endMode = endMode;
            record->nextPlayResourceId.clear();
        }
    } else if (id == kNextPrePlan) {
        // Must run before the loop: it sets playMode 0 and clears the target in this row's clones
        // too, and the loop then puts this row's play mode back into them. This row's own playMode
        // is not touched by the reset.
        resetOtherSwitchActions();
        const int playMode = m_record.playMode;
        for (st_ProgramFileStru* record : clones()) {
            record->playMode = playMode;
            record->endMode = 2;
            record->nextPlayResourceId.clear();
        }
    } else if (id >= kPrePlanTargetFirst && id <= kPrePlanTargetLast && library->getMediaGroup(8)) {
        resetOtherSwitchActions();
        const auto ordered = library->orderedPrePlans();
        const int index = id - kPrePlanTargetFirst;
        // The id is turned into a position the same way as in isEndModeEntryChecked, so both must
        // change together.
        VPrePlanMediaItem* target = index < ordered.size() ? ordered.at(index).second : nullptr;
        const int playMode = m_record.playMode;
        for (st_ProgramFileStru* record : clones()) {
            record->playMode = playMode;
            record->endMode = 3;
            if (target)
                record->nextPlayResourceId = target->info().resourceid;
        }
    }
    writeBack();
}

void VMediaInfoItem::showEndModeMenu()
{
    if (!m_menuEnabled)
        return;
    // The menu belongs to this call and is freed when it returns. Its callbacks read the row's
    // current record for visibility and ticks, and hand the chosen id to onEndModeTriggered.
    std::unique_ptr<VDynamicMenu> menu(VMenuManager::instance()->createPrePlanEndModeMenu(
        [](int) { return true; }, [this](int id) { return isEndModeEntryVisible(id); },
        [this](int id) { return isEndModeEntryChecked(id); },
        [this](int id) {
            onEndModeTriggered(id);
            return true;
        }));
    if (menu)
        menu->popup(QCursor::pos());
    // The write-back may have made the page rebuild its rows: this row is then
    // on its way out (deleted later) and touches nothing more.
}

void VMediaInfoItem::fileContinueSetting(bool on)
{
    for (st_ProgramFileStru* record : clones())
        record->continueProgress = on;
    writeBack();
}

void VMediaInfoItem::writeBack()
{
    // A row detached by clearPage has no preplan, so a late handler writes nothing.
    if (!m_preplan)
        return;
    // The records are copied by value before the command runs, so they stay intact if the command
    // makes the page clear its rows. The current name goes along unchanged, because the command
    // carries both name and files.
    QList<st_ProgramFileStru> records;
    if (m_siblings) {
        for (VMediaInfoItem* row : *m_siblings)
            if (row)
                records << row->m_record;
    } else {
        records << m_record;
    }
    VCMD::runCommand(
        std::make_shared<CmdImpl::Preplan::ModifyPrePlanAttr>(m_preplan.data(), m_preplan->name(), records));
}
