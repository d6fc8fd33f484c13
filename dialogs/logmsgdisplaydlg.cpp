/*
 * Shows the program's log as a table that follows the log through bus messages. Existing records
 * are loaded once at construction; afterwards added and removed records arrive as events, and each
 * change touches one row. The two combo boxes set bit masks that only hide or show rows, so every
 * loaded record keeps its row whatever the filter. Text messages from the engine take a detour:
 * they are parsed and written to the log, not put into the table directly. The set m_shown must
 * match the rows, as it guards against double insertion and needless searches.
 */
#include "dialogs/logmsgdisplaydlg.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/repeatedfaults.h"

#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

constexpr int kWidth = 695;
constexpr int kHeight = 364;
// Rows added within this many milliseconds of the previous one do not scroll
// the table, so a burst (the first fill) does not scroll at every row.
constexpr qint64 kScrollPauseMs = 5;
// The same bit as the "内核操作" entry of the module filter, so choosing that entry shows the engine's
// messages.
constexpr int kEngineModule = 2048;

// The level filter's entries and the level mask each sets.
const int kLevelMasks[] = {-1, 1, 2, 4};
// The module filter's entries and the module mask each sets.
const int kModuleMasks[] = {-1, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};

// The order must match the header labels. The time cell also carries the row's record, which
// recordAt() reads back.
enum Column { TimeColumn, TextColumn, LevelColumn, ModuleColumn, ColumnCount };

}  // namespace

const QString& VLogMsgDisPlayDlg::engineSeparator()
{
    static const QString separator = QStringLiteral("*####*");
    return separator;
}

VLogMsgDisPlayDlg::VLogMsgDisPlayDlg(QWidget* parent, VLogMsgManage* log)
    : VDialogContentBase(parent), m_log(log ? log : VLogMsgManage::instance())
{
    // Built on m_log, not on the log parameter, which may be null; the initialiser has already
    // replaced null by the shared log.
    m_engineFaults = new VRepeatedFaults(VRepeatedFaults::toLog(m_log), this);
    qRegisterMetaType<VLogMsgInfoPtr>();
    // Must run before loadMsgInfoItems(), because addMsgInfoItem() reads the elapsed time and a
    // timer that was never started has no defined one.
    m_sinceAddition.start();

    setObjectName(QStringLiteral("VLogMsgDisPlayDlg"));
    resize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto* row = new QHBoxLayout(frame);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);

    row->addWidget(new QLabel(tr("消息等级："), frame));
    m_levelFilter = new QComboBox(frame);
    m_levelFilter->setObjectName(QStringLiteral("cmb_level"));
    m_levelFilter->setMinimumWidth(80);
    // The position of an entry is its index into kLevelMasks: the third, "警告", has index 2 and
    // sets mask 2. Adding or moving an entry means changing the array too.
    m_levelFilter->addItems({tr("全部"), tr("信息"), tr("警告"), tr("错误")});
    row->addWidget(m_levelFilter);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    row->addWidget(new QLabel(tr("消息模块："), frame));
    m_moduleFilter = new QComboBox(frame);
    m_moduleFilter->setObjectName(QStringLiteral("cmb_type"));
    m_moduleFilter->setMinimumWidth(200);
    m_moduleFilter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // These follow the order of kModuleMasks in the same way: "内核操作" has index 12 and sets mask
    // 2048.
    m_moduleFilter->addItems({tr("全部"), tr("全局操作"), tr("工程操作"), tr("媒体资源操作"), tr("预案操作"),
                              tr("节目操作"), tr("节目文件操作"), tr("画布操作"), tr("屏幕管理操作"), tr("主从操作"),
                              tr("主备操作"), tr("文件传输操作"), tr("内核操作"), tr("R6协控")});
    row->addWidget(m_moduleFilter);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_clearButton = new QPushButton(tr("清除"), frame);
    m_clearButton->setObjectName(QStringLiteral("pushButton"));
    m_clearButton->setMinimumWidth(80);
    row->addWidget(m_clearButton);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(frame);

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setHorizontalHeaderLabels({tr("时间"), tr("详细信息"), tr("等级"), tr("所属模块")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setFrameShape(QFrame::NoFrame);
    // The colours are the program's dark ones (its style sheets); the header's
    // text is bold, and the header keeps its height.
    m_table->setStyleSheet(QStringLiteral("QHeaderView::section { font: bold 10pt; min-height: 29px; }"));
    layout->addWidget(m_table);

    // Connected only after the lists are filled. Filling an empty combo box moves its index from
    // -1 to 0 and emits the signal, which would run updateItemShow() before the table exists.
    connect(m_levelFilter, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &VLogMsgDisPlayDlg::onLevelComboBoxChanaged);
    connect(m_moduleFilter, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &VLogMsgDisPlayDlg::onOptComboBoxChanaged);
    connect(m_clearButton, &QPushButton::clicked, this, &VLogMsgDisPlayDlg::onDeleteLog);

    VMsgEngine* bus = VMsgEngine::instance();
    bus->subscribe(this, MsgId::LogRecordAdded);
    bus->subscribe(this, MsgId::LogRecordsRemoved);
    bus->subscribe(this, MsgId::EngineTextMessage);

    QHeaderView* header = m_table->horizontalHeader();
    header->setMinimumHeight(30);
    header->setSectionResizeMode(TimeColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(TextColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(LevelColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ModuleColumn, QHeaderView::Stretch);

    // Comes after the subscription, so no record falls between the two. One that is both loaded
    // and announced still gets a single row, thanks to m_shown.
    loadMsgInfoItems();
}

VLogMsgDisPlayDlg::~VLogMsgDisPlayDlg()
{
    VMsgEngine::instance()->unsubscribeAll(this);
}

VLogMsgInfoPtr VLogMsgDisPlayDlg::recordAt(int row) const
{
    // A row without a time cell, or one out of range, gives a null record instead of a crash.
    const QTableWidgetItem* item = m_table->item(row, TimeColumn);
    return item ? item->data(kRecordRole).value<VLogMsgInfoPtr>() : VLogMsgInfoPtr();
}

VLogMsgFilter VLogMsgDisPlayDlg::currentFilter() const
{
    // The masks are captured by value, so the filter handed to the log does not depend on this
    // page or on later changes. With masks 2 and 2048, a record of level 2 and module 2048 passes
    // and one of level 1 does not. The mask -1 has every bit set and passes any value but 0.
    return [levelMask = m_levelMask, moduleMask = m_moduleMask](const VLogMsgInfoPtr& record) {
        return record && (levelMask & record->level) != 0 && (moduleMask & record->module) != 0;
    };
}

bool VLogMsgDisPlayDlg::passes(const VLogMsgInfoPtr& record) const
{
    return currentFilter()(record);
}

void VLogMsgDisPlayDlg::onLevelComboBoxChanaged(int index)
{
    // An index outside the array, such as the -1 of a combo box without selection, keeps the
    // previous mask.
    if (index >= 0 && index < int(std::size(kLevelMasks)))
        m_levelMask = kLevelMasks[index];
    updateItemShow();
}

void VLogMsgDisPlayDlg::onOptComboBoxChanaged(int index)
{
    if (index >= 0 && index < int(std::size(kModuleMasks)))
        m_moduleMask = kModuleMasks[index];
    updateItemShow();
}

// Clears only what the filter lets through: with "错误" chosen, records of other levels stay in the
// log and reappear when the filter is widened. It is the log itself that loses the records, not
// just this view.
void VLogMsgDisPlayDlg::onDeleteLog()
{
    // The log announces each removed record (2302), which takes its row away.
    m_log->removeRecords(currentFilter());
}

void VLogMsgDisPlayDlg::customEvent(QEvent* event)
{
    event->accept();
    // A payload of the wrong type raises a cast exception. It is caught here because Qt does not
    // support exceptions leaving an event handler.
    try {
        switch (int(event->type())) {
        case MsgId::LogRecordAdded:
            addMsgInfoItem(VMsgEngine::anyData(MsgId::LogRecordAdded, event));
            break;
        case MsgId::LogRecordsRemoved:
            removeMsgInfoItem(VMsgEngine::anyData(MsgId::LogRecordsRemoved, event));
            break;
        case MsgId::EngineTextMessage:
            logEngineMessage(QString::fromStdString(VMsgEngine::textOf(MsgId::EngineTextMessage, event)));
            break;
        default:
            break;
        }
    } catch (const Any::bad_cast_exception&) {
        qWarning() << "VLogMsgDisPlayDlg: message" << int(event->type()) << "without the expected payload";
    }
}

void VLogMsgDisPlayDlg::logEngineMessage(const QString& message)
{
    // Splits the message into level and text. In "2*####*disk*####*full" the separator is found at
    // 1, the level is 2 and the text starts at 1 + 6 = 7, giving "disk*####*full".
    const int at = message.indexOf(engineSeparator());
    if (at < 0) {
        qWarning().noquote() << "VLogMsgDisPlayDlg: an engine message without its level:" << message;
        return;
    }
    bool isNumber = false;
    const int level = message.left(at).toInt(&isNumber, 10);
    if (!isNumber)
        return;
    // Everything after the first separator is the text, a separator in it included.
    const QString text = message.mid(at + engineSeparator().size());
    // Level 1 goes straight to the log, while 2 and 4 pass through the repeated-fault helper,
    // which writes to the same log. Any other number, 3 for example, is dropped. No row is added
    // here; rows come from addMsgInfoItem().
    switch (level) {
    case 1:
        m_log->logInfo(kEngineModule, text);
        break;
    case 2:
    case 4:
        m_engineFaults->note(level, kEngineModule, text);
        break;
    default:
        break;
    }
}

void VLogMsgDisPlayDlg::addMsgInfoItem(const VLogMsgInfoPtr& record)
{
    // Records are told apart by address, not content, so two equal messages get two rows while one
    // record announced twice gets one.
    if (!record || m_shown.contains(record.get()))
        return;
    const int row = std::max(0, m_table->rowCount());
    m_table->insertRow(row);

    auto* level = new QTableWidgetItem(VLogMsgManage::levelName(record->level));
    auto* module = new QTableWidgetItem(VLogMsgManage::moduleName(record->module));
    auto* text = new QTableWidgetItem(record->text);
    auto* time = new QTableWidgetItem(record->time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz")));
    level->setTextAlignment(Qt::AlignCenter);
    module->setTextAlignment(Qt::AlignCenter);
    m_table->setItem(row, TimeColumn, time);
    m_table->setItem(row, TextColumn, text);
    m_table->setItem(row, LevelColumn, level);
    m_table->setItem(row, ModuleColumn, module);

    // The time runs from the previous row, not from the last scroll. Rows arriving 2 ms apart
    // therefore never scroll, however many there are, while one arriving after 6 ms does.
    if (m_sinceAddition.elapsed() > kScrollPauseMs)
        m_table->scrollToBottom();
    // A record the filter rejects still gets its row, hidden, so that a wider filter can show it
    // without loading anything.
    m_table->setRowHidden(row, !passes(record));
    time->setData(kRecordRole, QVariant::fromValue(record));
    m_shown.insert(record.get());
    m_sinceAddition.restart();
}

void VLogMsgDisPlayDlg::removeMsgInfoItem(const VLogMsgInfoPtr& record)
{
    if (!record || !m_shown.contains(record.get()))
        return;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (recordAt(row) == record) {
            m_table->removeRow(row);
            // The entry must go with the row; otherwise the same record could never be shown
            // again. Returning at once also avoids going on with row numbers that have just
            // shifted.
            m_shown.remove(record.get());
            return;
        }
    }
}

void VLogMsgDisPlayDlg::updateItemShow()
{
    // The log picks the passing records, and their addresses go into a set so that each row needs
    // one quick lookup instead of a search through the list. The filter rejects null records, so a
    // row without a record is hidden, as is one whose record has left the log.
    const QList<VLogMsgInfoPtr> passing = m_log->records(currentFilter());
    QSet<const _VLogMsgInfo_Stru*> visible;
    visible.reserve(passing.size());
    for (const VLogMsgInfoPtr& record : passing)
        visible.insert(record.get());
    for (int row = 0; row < m_table->rowCount(); ++row)
        m_table->setRowHidden(row, !visible.contains(recordAt(row).get()));
}

void VLogMsgDisPlayDlg::loadMsgInfoItems()
{
    for (const VLogMsgInfoPtr& record : m_log->records())
        addMsgInfoItem(record);
    updateItemShow();
}
