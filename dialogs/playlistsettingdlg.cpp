/*
 * Edits a play list in two trees: library media on the left, the list's own rows on the right,
 * each with an inline time editor. Rows hold a media guid and look the item up when it is needed.
 * addPlayRow makes a play row and makeEditor its editor; the play time then sits both in the
 * editor and in the row's column 2 data, and onItemPlayTimeChanged carries an edit from one to the
 * other. Edits are credited to the current row, so focus, removal and moves all settle which row
 * is current. getData finally reads the rows in tree order.
 */
#include "dialogs/playlistsettingdlg.h"

#include "core/safeobject.h"
#include "dialogs/playlistrowlook.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "ui/formathelpers.h"
#include "ui/framedialog.h"
#include "ui/uilib/toolbutton.h"
#include "ui/widgetsubclasses.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPageWidth = 922;
constexpr int kPageHeight = 594;
// A row's media item (its guid) and a play row's play time (ms).
constexpr int kRefRole = Qt::UserRole;
constexpr int kPlayTimeColumn = 2;
// One minute in milliseconds, for media whose own duration is below 1.
constexpr qint64 kDefaultPlayTime = 60000;
const char* const kEditorStyle = "background-color:transparent;border-color:transparent;";

// The row stores a guid, not a pointer, so the item is looked up anew at each use. Callers have to
// cope with null.
VMediaItemBase* mediaOfRow(const QTreeWidgetItem* row)
{
    if (!row)
        return nullptr;
    return VSafeObjectRegistry::instance().findAs<VMediaItemBase>(row->data(0, kRefRole).toString());
}

}  // namespace

VPlayListSettingDlg::VPlayListSettingDlg(QWidget* parent) : VDialogContentBase(parent)
{
    setObjectName(QStringLiteral("VPlayListSettingDlg"));
    resize(kPageWidth, kPageHeight);

    auto* label = new QLabel(tr("名称:"), this);
    label->setFixedHeight(22);
    m_name = new QLineEdit(tr("播放列表"), this);
    m_name->setObjectName(QStringLiteral("lineEdit_name"));
    m_name->setFixedSize(200, 22);
    m_tip = new QLabel(tr("名称不能为空"), this);
    m_tip->setStyleSheet(QStringLiteral("color: rgb(170, 0, 0);"));
    m_tip->hide();
    m_chkMatchingSystemTime = new QCheckBox(tr("当前进度匹配系统时间"), this);
    m_chkMatchingSystemTime->setObjectName(QStringLiteral("chkMatchingSystemTime"));
    m_chkUseSamePlayTime = new QCheckBox(tr("素材停留时间与前面相同"), this);
    m_chkUseSamePlayTime->setObjectName(QStringLiteral("chkUseSamePlayTime"));

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(m_name);
    top->addWidget(m_tip);
    top->addStretch();
    top->addWidget(m_chkMatchingSystemTime);
    top->addWidget(m_chkUseSamePlayTime);

    const QStringList headers = {tr("类型"), tr("名称"), tr("时长")};
    m_mediaTree = new QTreeWidget(this);
    m_mediaTree->setObjectName(QStringLiteral("mediaTree"));
    m_mediaTree->setHeaderLabels(headers);
    m_playTree = new VPlayListEditTreeWidget(this);
    m_playTree->setObjectName(QStringLiteral("playTree"));
    m_playTree->setHeaderLabels(headers);
    m_playTree->setStyleSheet(QStringLiteral("VPlayListTimeEdit { color: rgb(200, 162, 47); }"));
    // The cast gives both entries of the braced list one type, which the loop needs.
    for (QTreeWidget* tree : {m_mediaTree, static_cast<QTreeWidget*>(m_playTree)}) {
        tree->setFixedWidth(400);
        tree->setMinimumHeight(500);
        tree->setMaximumHeight(510);
        tree->header()->hide();
        tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        tree->setFocusPolicy(Qt::NoFocus);
    }
    m_mediaTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_mediaTree->setIndentation(18);
    m_playTree->setIndentation(0);

    auto makeButton = [this](const QString& text, const char* name) {
        auto* button = new VUILIB::VToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->setTextImage(QImage(QStringLiteral(":/effect/Resources/effect/btn_centre_caokong_dis_nor_hot_press.png")),
                             {}, {});
        button->setMinimumSize(76, 23);
        return button;
    };
    m_btnMoveToRight = makeButton(QStringLiteral(">>"), "btnMoveToRight");
    m_btnMoveToLeft = makeButton(QStringLiteral("<<"), "btnMoveToLeft");
    m_btnMoveUp = makeButton(tr("上移"), "btnMoveUp");
    m_btnMoveDown = makeButton(tr("下移"), "btnMoveDown");

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(tr("资源"), this));
    left->addWidget(m_mediaTree);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    for (VUILIB::VToolButton* button : {m_btnMoveToRight, m_btnMoveToLeft, m_btnMoveUp, m_btnMoveDown})
        middle->addWidget(button);
    middle->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(tr("播放列表"), this));
    right->addWidget(m_playTree);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(middle);
    columns->addLayout(right);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addLayout(columns);

    // Connected only after the widgets have their first contents, so the default name set above
    // does not run onNameEdit.
    connect(m_btnMoveToRight, &VUILIB::VToolButton::clicked, this, &VPlayListSettingDlg::onMoveToRight);
    connect(m_btnMoveToLeft, &VUILIB::VToolButton::clicked, this, &VPlayListSettingDlg::onMoveToLeft);
    connect(m_btnMoveUp, &VUILIB::VToolButton::clicked, this, &VPlayListSettingDlg::onMoveUp);
    connect(m_btnMoveDown, &VUILIB::VToolButton::clicked, this, &VPlayListSettingDlg::onMoveDown);
    connect(m_name, &QLineEdit::textChanged, this, &VPlayListSettingDlg::onNameEdit);
    connect(m_playTree, &QTreeWidget::itemDoubleClicked, this, &VPlayListSettingDlg::onTimeItemDoubleClicked);
    connect(m_playTree, &QTreeWidget::currentItemChanged, this, &VPlayListSettingDlg::onPlayTreeItemChanged);
    connect(m_mediaTree, &QTreeWidget::itemDoubleClicked, this, &VPlayListSettingDlg::onMediaTreeItemDoubleClicked);
    connect(m_chkUseSamePlayTime, &QCheckBox::stateChanged, this,
            &VPlayListSettingDlg::onChkUseSamePlayTimeStateChanged);
    connect(m_chkMatchingSystemTime, &QCheckBox::toggled, this, &VPlayListSettingDlg::onChkMatchingSystemTime);
}

VPlayListSettingDlg::~VPlayListSettingDlg() = default;

// Defined here because the header only forward-declares VPlayListEditTreeWidget; the conversion to
// QTreeWidget* needs the full class.
QTreeWidget* VPlayListSettingDlg::playTree() const
{
    return m_playTree;
}

void VPlayListSettingDlg::getDialogSize(int& width, int& height)
{
    width = kPageWidth;
    height = kPageHeight;
}

// The two untyped entry points expect different types: setData a VPlayListMediaItem*, getParam
// below an st_PlayListParam*. Neither cast is checked.
void VPlayListSettingDlg::setData(void* record)
{
    setPlayList(static_cast<VPlayListMediaItem*>(record));
}

void VPlayListSettingDlg::getParam(void* record)
{
    if (record)
        getData(static_cast<st_PlayListParam*>(record));
}

void VPlayListSettingDlg::setPlayList(VPlayListMediaItem* playlist)
{
    m_mediaTree->clear();
    for (VMediaGroup* group : VMediaManager::instance()->mediaGroups())
        if (group->type() & (1 | 32))
            addGroupRows(nullptr, group);
    m_mediaTree->expandAll();
    if (!playlist)
        return;
    m_name->setText(playlist->name());
    // Ticking the boxes also sets m_systemTime and m_sameTime, through the connected slots.
    m_chkMatchingSystemTime->setChecked(playlist->matchingSystemTime());
    m_chkUseSamePlayTime->setChecked(playlist->useSamePlayTime());
    for (const VPlayListMediaItem::EntryPtr& entry : playlist->entries())
        if (entry->media)
            addPlayRow(entry->media, entry->playTime);
}

// Walks the group depth first, so rows keep the order of the nodes. A null parent puts rows at the
// top level of the media tree. An invisible sub-group is skipped with everything beneath it, and
// of the media only videos and pictures are listed.
void VPlayListSettingDlg::addGroupRows(QTreeWidgetItem* parent, VMediaGroup* group)
{
    for (VMediaListNodeItem* node : group->nodes()) {
        if (node->nodeKind() == VMediaListNodeItem::GroupNode) {
            auto* sub = static_cast<VMediaGroup*>(node);
            if (!sub->isVisible())
                continue;
            auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_mediaTree);
            row->setIcon(0, QIcon(QStringLiteral(":/groupnavi/Resources/GroupNavi/icon_selectfile.png")));
            row->setText(0, sub->name());
            row->setData(0, kRefRole, sub->guid());
            addGroupRows(row, sub);
            continue;
        }
        auto* media = dynamic_cast<VMediaItemBase*>(node);
        if (media && (media->type() == MediaType::Video || media->type() == MediaType::Picture))
            addMediaRow(parent, media);
    }
}

void VPlayListSettingDlg::addMediaRow(QTreeWidgetItem* parent, VMediaItemBase* media)
{
    auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_mediaTree);
    row->setData(0, kRefRole, media->guid());
    row->setText(0, media->name());
    row->setText(1, formatDuration(media->info().duration));
    // applyLook has already put the state picture on an unusable row, so only the duration text is
    // replaced here. A ready row gets its kind's icon, and one still opening is left without an
    // icon.
    switch (PlayListRows::applyLook(row, media)) {
    case PlayListRows::Unusable:
        row->setText(1, tr("未知"));
        break;
    case PlayListRows::Ready:
        row->setIcon(0, QIcon(media->iconPath()));
        break;
    case PlayListRows::Opening:
        break;
    }
}

// Puts a new time editor into the row's column 2 and records it in m_editors, so that
// onTimeEditPress can find the row. The tree owns the editor once setItemWidget has it. A caller
// that replaces an editor must first take the old one out of m_editors. A negative time shows as
// 0.
VPlayListTimeEdit* VPlayListSettingDlg::makeEditor(QTreeWidgetItem* row, qint64 playTime, bool readOnly)
{
    auto* editor = new VPlayListTimeEdit;
    editor->installEventFilter(m_playTree);
    // The hours go on past a day: a 25-hour entry keeps its 25 hours.
    editor->setValue(std::max<qint64>(0, playTime));
    editor->setStyleSheet(QLatin1String(kEditorStyle));
    editor->setReadOnly(readOnly);
    m_playTree->setItemWidget(row, kPlayTimeColumn, editor);
    m_editors.insert(editor, row);
    // Connected after setValue: the first value would otherwise reach onItemPlayTimeChanged, which
    // stores it in the current row, and that may be a different one.
    connect(editor, &VPlayListTimeEdit::valueChanged, this, &VPlayListSettingDlg::onItemPlayTimeChanged);
    connect(editor, &VPlayListTimeEdit::focusInChange, this, &VPlayListSettingDlg::onTimeEditPress);
    return editor;
}

// Appends one row at the end of the play list. Nothing looks for duplicates, so the same video
// added twice gives two entries with separate times. The editor starts read-only and opens up when
// its row becomes current.
void VPlayListSettingDlg::addPlayRow(VMediaItemBase* media, qint64 playTime)
{
    auto* row = new QTreeWidgetItem(m_playTree);
    row->setData(0, kRefRole, media->guid());
    row->setIcon(0, QIcon(media->iconPath()));
    const QString groupName = media->group() ? media->group()->name() : QString();
    // Media "clip" in group "Intro" reads "[Intro]clip"; without a group it reads "[]clip".
    row->setText(1, QStringLiteral("[") + groupName + QStringLiteral("]") + media->name());
    row->setData(kPlayTimeColumn, kRefRole, playTime);
    VPlayListTimeEdit* editor = makeEditor(row, playTime, true);
    // The editor is a widget of its own and does not follow the row's text colour, so it is
    // coloured separately. For an opening item it keeps the colour from the tree's style sheet.
    switch (PlayListRows::applyLook(row, media)) {
    case PlayListRows::Unusable:
        editor->setStyleSheet(QLatin1String(kEditorStyle) + QStringLiteral("color:rgb(255, 0, 0)"));
        break;
    case PlayListRows::Ready:
        editor->setStyleSheet(QLatin1String(kEditorStyle) + QStringLiteral("color:rgb(255, 255, 255)"));
        break;
    case PlayListRows::Opening:
        break;
    }
}

void VPlayListSettingDlg::onMoveToRight()
{
    for (QTreeWidgetItem* row : m_mediaTree->selectedItems()) {
        VMediaItemBase* media = mediaOfRow(row);
        if (!media)
            continue;
        const qint64 duration = media->info().duration;
        // A duration of 12000 ms is taken as it is; 0 or a negative one becomes 60000.
        addPlayRow(media, duration < 1 ? kDefaultPlayTime : duration);
    }
}

void VPlayListSettingDlg::onTimeItemDoubleClicked(QTreeWidgetItem* item, int column)
{
    // A play row's double click does nothing; its time is edited in place.
    Q_UNUSED(item);
    Q_UNUSED(column);
}

void VPlayListSettingDlg::onMediaTreeItemDoubleClicked(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(item);
    Q_UNUSED(column);
    // Adds the whole selection, not just the row that was double-clicked.
    onMoveToRight();
}

// Removes the selected play rows. selectedItems() returns a list of its own, so deleting rows
// inside the loop does not disturb it. The editor leaves m_editors first, because its entry would
// otherwise point at a deleted row.
void VPlayListSettingDlg::onMoveToLeft()
{
    for (QTreeWidgetItem* row : m_playTree->selectedItems()) {
        if (auto* editor = qobject_cast<VPlayListTimeEdit*>(m_playTree->itemWidget(row, kPlayTimeColumn)))
            m_editors.remove(editor);
        delete row;
    }
    // Makes the first remaining row current, which also opens its editor through
    // onPlayTreeItemChanged.
    if (m_playTree->topLevelItemCount() > 0)
        m_playTree->setCurrentItem(m_playTree->topLevelItem(0));
}

// Moves the current row one place up, even when several are selected. Without a current row the
// index is -1, and the first row has 0; both stop here.
void VPlayListSettingDlg::onMoveUp()
{
    QTreeWidgetItem* row = m_playTree->currentItem();
    const int index = row ? m_playTree->indexOfTopLevelItem(row) : -1;
    if (index <= 0)
        return;
    if (auto* editor = qobject_cast<VPlayListTimeEdit*>(m_playTree->itemWidget(row, kPlayTimeColumn)))
        m_editors.remove(editor);
    // Taking the row out of the tree costs it its item widget, so a new editor is built from the
    // time kept in the row's data. That is why every edit has to reach that data.
    m_playTree->takeTopLevelItem(index);
    m_playTree->insertTopLevelItem(index - 1, row);
    makeEditor(row, row->data(kPlayTimeColumn, kRefRole).toLongLong(), false);
    // Makes the row current again after the removal; a row that was current in between turns
    // read-only through onPlayTreeItemChanged.
    m_playTree->setCurrentItem(row);
}

// The counterpart of onMoveUp, with the last row as the limit.
void VPlayListSettingDlg::onMoveDown()
{
    QTreeWidgetItem* row = m_playTree->currentItem();
    const int index = row ? m_playTree->indexOfTopLevelItem(row) : -1;
    if (index < 0 || index >= m_playTree->topLevelItemCount() - 1)
        return;
    if (auto* editor = qobject_cast<VPlayListTimeEdit*>(m_playTree->itemWidget(row, kPlayTimeColumn)))
        m_editors.remove(editor);
    m_playTree->takeTopLevelItem(index);
    // The index counts after the removal: of three rows, the one at 1 is taken out, two remain,
    // and inserting at 2 puts it at the end.
    m_playTree->insertTopLevelItem(index + 1, row);
    makeEditor(row, row->data(kPlayTimeColumn, kRefRole).toLongLong(), false);
    m_playTree->setCurrentItem(row);
}

// Hands editing from the old current row to the new one. Either row can be null, for instance when
// the tree becomes empty, and a row can be without an editor in the middle of a move, hence the
// checks.
void VPlayListSettingDlg::onPlayTreeItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (previous)
        if (auto* editor = qobject_cast<VPlayListTimeEdit*>(m_playTree->itemWidget(previous, kPlayTimeColumn)))
            editor->setReadOnly(true);
    if (current)
        if (auto* editor = qobject_cast<VPlayListTimeEdit*>(m_playTree->itemWidget(current, kPlayTimeColumn)))
            editor->setReadOnly(false);
}

// Focus in an editor makes its row current. This has to come before any typing, since
// onItemPlayTimeChanged credits the new time to the current row. An editor that is not in
// m_editors is ignored.
void VPlayListSettingDlg::onTimeEditPress(VPlayListTimeEdit* editor)
{
    if (QTreeWidgetItem* row = m_editors.value(editor))
        m_playTree->setCurrentItem(row);
}

// Stores the edited time in the current row and, with the same-time option on, passes it to the
// pictures below. With picture, video, picture and the first set to 8000, the third becomes 8000
// too, while the video keeps its time. Rows above the current one stay as they are.
void VPlayListSettingDlg::onItemPlayTimeChanged(qint64 ms)
{
    QTreeWidgetItem* current = m_playTree->currentItem();
    if (!current)
        return;
    current->setData(kPlayTimeColumn, kRefRole, ms);
    if (!m_sameTime)
        return;
    for (int i = m_playTree->indexOfTopLevelItem(current) + 1; i < m_playTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_playTree->topLevelItem(i);
        VMediaItemBase* media = mediaOfRow(row);
        if (!media || media->type() != MediaType::Picture)
            continue;
        row->setData(kPlayTimeColumn, kRefRole, ms);
        if (auto* editor = qobject_cast<VPlayListTimeEdit*>(m_playTree->itemWidget(row, kPlayTimeColumn))) {
            // Without the blocker, the valueChanged of this editor would run the slot again for
            // the same current row.
            const QSignalBlocker block(editor);
            editor->setValue(ms);
        }
    }
}

// A name of blanks only counts as empty: the tip appears and the frame's Ok button is disabled.
// Outside a frame only the tip changes.
void VPlayListSettingDlg::onNameEdit(const QString& text)
{
    const bool empty = text.trimmed().isEmpty();
    m_tip->setVisible(empty);
    if (VFrameDialog* frame = frameDialog())
        if (QAbstractButton* ok = frame->button(VFrameDialog::Ok))
            ok->setEnabled(!empty);
}

void VPlayListSettingDlg::onChkUseSamePlayTimeStateChanged(int state)
{
    // Ticking the box changes no times by itself; the option takes effect at the next edit.
    m_sameTime = state == Qt::Checked;
}

void VPlayListSettingDlg::onChkMatchingSystemTime(bool on)
{
    m_systemTime = on;
}

// Appends one entry for each row whose media is still found, top to bottom; entries already in the
// record stay in front.
void VPlayListSettingDlg::getData(st_PlayListParam* record) const
{
    if (!record)
        return;
    for (int i = 0; i < m_playTree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_playTree->topLevelItem(i);
        VMediaItemBase* media = mediaOfRow(row);
        if (!media)
            continue;
        st_PlayListParam::_PlayItemInfo entry;
        entry.media = media;
        entry.resourceid = media->guid();
        entry.path = media->path();
        auto* editor = qobject_cast<VPlayListTimeEdit*>(m_playTree->itemWidget(row, kPlayTimeColumn));
        // Read from the editor, not from the row's data; a row without an editor gives 0.
        entry.playTime = editor ? editor->value() : 0;
        record->entries.append(entry);
        const QString name = m_name->text();
        record->name = name.isEmpty() ? tr("播放列表") : name;
    }
    record->matchingSystemTime = m_systemTime;
    record->useSamePlayTime = m_sameTime;
}

void VPlayListSettingDlg::resizeEvent(QResizeEvent* event)
{
    const int s = m_playTree->verticalScrollBar()->width();
    m_mediaTree->setColumnWidth(0, 310);
    m_mediaTree->setColumnWidth(1, 70);
    // With a 400-pixel tree and a 16-pixel scroll bar this leaves 400 - 16 - 380 = 4 pixels, and
    // the play tree's time column gets 400 - 16 - 300 = 84. The lower bound of 0 covers a narrower
    // tree.
    m_mediaTree->setColumnWidth(2, std::max(0, m_mediaTree->width() - s - 380));
    m_playTree->setColumnWidth(0, 20);
    m_playTree->setColumnWidth(1, 270);
    m_playTree->setColumnWidth(2, std::max(0, m_playTree->width() - s - 300));
    VDialogContentBase::resizeEvent(event);
}
