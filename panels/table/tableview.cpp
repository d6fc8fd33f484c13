// The table grid's construction, its undo steps, the selection range, the
// context menu and keys, and the row and column counts and default sizes.
#include "panels/table/tableview.h"

#include "core/registrations/startupconstants.h"
#include "panels/table/tabledelegate.h"
#include "panels/table/tableheaderview.h"
#include "panels/table/tablemodel.h"
#include "ui/mirrorretreat.h"
#include "ui/widgetsubclasses.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>

namespace {

// The context menu's entries in menu order: text, the shortcut it shows and
// what it runs; an entry without text is a separator line.
struct MenuEntry
{
    const char* text;
    const char* keys;
    void (*run)(VTableView& view);
};
const MenuEntry kMenuEntries[] = {
    {QT_TR_NOOP("复制"), "Ctrl+C", [](VTableView& v) { v.copySelection(); }},
    {QT_TR_NOOP("粘贴"), "Ctrl+V", [](VTableView& v) { v.paste(); }},
    {QT_TR_NOOP("剪切"), "Ctrl+X", [](VTableView& v) { v.cutSelection(); }},
    {nullptr, nullptr, nullptr},
    {QT_TR_NOOP("撤销"), "Ctrl+Z", [](VTableView& v) { v.history()->undo(); }},
    {QT_TR_NOOP("重做"), "Ctrl+Y", [](VTableView& v) { v.history()->redo(); }},
    {nullptr, nullptr, nullptr},
    {QT_TR_NOOP("前插入行"), nullptr, [](VTableView& v) { v.insertRow(true); }},
    {QT_TR_NOOP("后插入行"), nullptr, [](VTableView& v) { v.insertRow(false); }},
    {QT_TR_NOOP("前插入列"), nullptr, [](VTableView& v) { v.insertColumn(true); }},
    {QT_TR_NOOP("后插入列"), nullptr, [](VTableView& v) { v.insertColumn(false); }},
    {nullptr, nullptr, nullptr},
    {QT_TR_NOOP("删除行"), nullptr, [](VTableView& v) { v.removeRows(); }},
    {QT_TR_NOOP("删除列"), nullptr, [](VTableView& v) { v.removeColumns(); }},
};

}  // namespace

UndoStepGuard::UndoStepGuard(VTableView* view) : m_history(view->history())
{
    if (!m_history->recording())
        return;
    m_history->record();
    m_history->setRecording(false);
    m_switchedOff = true;
}

UndoStepGuard::~UndoStepGuard()
{
    if (m_switchedOff)
        m_history->setRecording(true);
}

VTableView::VTableView(QWidget* parent) : QTableView(parent), m_history(new VMirrorRetreat)
{
    m_model = new VTableModel(this);
    setModel(m_model);
    setSelectionModel(m_model->selectionModel());

    m_delegate = new VTableDelegate(m_model, this);
    setItemDelegate(m_delegate);

    auto* columns = new VHeaderView(Qt::Horizontal, m_model, this);
    setHorizontalHeader(columns);
    columns->setDefaultSectionSize(m_model->defaultColumnWidth());
    auto* rows = new VHeaderView(Qt::Vertical, m_model, this);
    setVerticalHeader(rows);
    rows->setDefaultSectionSize(m_model->defaultRowHeight());

    setSelectionMode(QAbstractItemView::ContiguousSelection);

    m_history->setCallbacks([this](QDataStream& in) { readFrom(in); },
                            [this](QDataStream& out) { writeTo(out); });
    // An edit in place is recorded just before the delegate stores it.
    connect(m_delegate, &VTableDelegate::beforeEditDone, this, [this] {
        if (m_history->recording())
            m_history->record();
    });

    setGridColor(Qt::white);
    m_backgroundColor = Qt::black;
    m_fontColor = Qt::white;

    QStringList entries;
    for (const MenuEntry& entry : kMenuEntries) {
        if (!entry.text)
            entries << QStringLiteral("separator");
        else if (entry.keys)
            entries << tr(entry.text) + QLatin1Char('#') + QLatin1String(entry.keys);
        else
            entries << tr(entry.text);
    }
    m_contextMenu = new VMenu(entries.join(QLatin1Char('-')), this);
    connect(m_contextMenu, &VMenu::clicked, this, &VTableView::onMenuClicked);
}

VTableView::~VTableView()
{
    delete m_history;
    m_history = nullptr;
}

VHeaderView* VTableView::rowHeader() const
{
    return static_cast<VHeaderView*>(verticalHeader());
}

VHeaderView* VTableView::columnHeader() const
{
    return static_cast<VHeaderView*>(horizontalHeader());
}

QItemSelectionRange VTableView::selectionRange() const
{
    const QItemSelection selection = selectionModel()->selection();
    const QModelIndexList indexes = selection.indexes();
    if (indexes.isEmpty())
        return {};
    if (selection.size() == 1)
        return selection.first();
    return QItemSelectionRange(indexes.first(), indexes.last());
}

QModelIndexList VTableView::selectedIndexes() const
{
    return QTableView::selectedIndexes();
}

int VTableView::rowCount() const
{
    return m_model->rowCount();
}

int VTableView::columnCount() const
{
    return m_model->columnCount();
}

int VTableView::defaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

int VTableView::defaultColumnWidth() const
{
    return horizontalHeader()->defaultSectionSize();
}

void VTableView::setRowCount(int rows)
{
    UndoStepGuard step(this);
    const int old = m_model->rowCount();
    if (!VTableModel::countsFit(rows, m_model->columnCount()))
        return;
    m_model->beginResetModel();
    m_model->setRowCount(rows);
    m_model->endResetModel();
    emit rowCountChanged_s(old, rows);
}

void VTableView::setColumnCount(int columns)
{
    UndoStepGuard step(this);
    const int old = m_model->columnCount();
    if (!VTableModel::countsFit(m_model->rowCount(), columns))
        return;
    m_model->beginResetModel();
    m_model->setColumnCount(columns);
    m_model->endResetModel();
    emit columnCountChanged_s(old, columns);
}

void VTableView::setDefaultRowHeight(int height)
{
    UndoStepGuard step(this);
    verticalHeader()->setDefaultSectionSize(height);
}

void VTableView::setDefaultColumnWidth(int width)
{
    UndoStepGuard step(this);
    horizontalHeader()->setDefaultSectionSize(width);
}

void VTableView::applyToSelection(const CellChange& change)
{
    const QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty())
        return;
    UndoStepGuard step(this);
    for (const QModelIndex& index : indexes) {
        change(m_model, index);
        update(index);
    }
}

void VTableView::clearSelectedText()
{
    UndoStepGuard step(this);
    const QItemSelectionRange range = selectionRange();
    if (!range.isValid())
        return;
    for (const QModelIndex& index : range.indexes()) {
        m_model->setData(index, QString(QLatin1String("")), Qt::DisplayRole);
        update(index);
    }
}

void VTableView::enableUndo()
{
    m_history->startRecording();
}

void VTableView::keyPressEvent(QKeyEvent* event)
{
    QTableView::keyPressEvent(event);
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_C:
            copySelection();
            break;
        case Qt::Key_V:
            paste();
            break;
        case Qt::Key_X:
            cutSelection();
            break;
        case Qt::Key_Y:
            m_history->redo();
            break;
        case Qt::Key_Z:
            m_history->undo();
            break;
        default:
            break;
        }
    } else if (event->key() == Qt::Key_Delete) {
        clearSelectedText();
    }
}

void VTableView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!indexAt(event->pos()).isValid())
        return;
    m_contextMenu->setItemsEnabled(tr("删除行"), rowCount() > 1);
    m_contextMenu->setItemsEnabled(tr("删除列"), columnCount() > 1);
    bool canPaste = false;
    if (selectionRange().isValid()) {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        canPaste = data && (data->hasFormat(tableClipboardMime) || data->hasHtml() || data->hasText());
    }
    m_contextMenu->setItemsEnabled(tr("粘贴"), canPaste);
    m_contextMenu->setItemsEnabled(tr("撤销"), m_history->canUndo());
    m_contextMenu->setItemsEnabled(tr("重做"), m_history->canRedo());
    m_contextMenu->exec(event->globalPos());
}

void VTableView::inputMethodEvent(QInputMethodEvent* event)
{
    m_model->setData(currentIndex(), event->commitString(), Qt::EditRole);
    QTableView::inputMethodEvent(event);
}

void VTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    emit currentIndexChanged(current, previous);
    // The toolkit's handling keeps the new current cell in view when the
    // keyboard moves it, closes an editor left behind and repaints both cells.
    QTableView::currentChanged(current, previous);
}

void VTableView::onMenuClicked(const QString& entry)
{
    for (const MenuEntry& known : kMenuEntries) {
        if (known.text && entry == tr(known.text)) {
            known.run(*this);
            return;
        }
    }
}
