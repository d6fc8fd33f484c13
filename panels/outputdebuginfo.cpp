/*
 * Shows a window of live engine status text, with one column per media file now playing in the
 * programs. Refresh walks the programs' file items, asks the engine for the playing file and
 * keeps, adds or deletes columns to match, with m_columns mapping file to column. From then on a
 * column works alone: its timer polls the engine and puts changed text into a read-only box. A
 * column holds an engine reference to its file until it is destroyed, so closing the window ends
 * the polling too. While the window is visible, bus events trigger further refreshes.
 */
#include "panels/outputdebuginfo.h"

#include "core/msgengine.h"
#include "core/msgids.h"
#include "media/mediaengine.h"
#include "media/mediaitembase.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "model/programmanager.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kStatusPeriodMs = 500;
constexpr int kDelayedRefreshMs = 200;

QString addressText(const void* address)
{
    return QString::asprintf("%p", address);
}

}  // namespace

// ---------------------------------------------------------------- one column

VDebugInfoWidget::VDebugInfoWidget(QWidget* parent) : QWidget(parent)
{
    setFixedWidth(350);
    resize(350, 700);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    label_name = new QLabel(tr("文件名:"), this);
    label_name->setObjectName(QStringLiteral("label_name"));
    label_id = new QLabel(tr("文件ID"), this);
    label_id->setObjectName(QStringLiteral("label_id"));
    label_source = new QLabel(tr("节目ID"), this);
    label_source->setObjectName(QStringLiteral("label_source"));

    textEdit = new QTextEdit(this);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setReadOnly(true);
    textEdit->setLineWrapMode(QTextEdit::NoWrap);
    textEdit->setAcceptDrops(false);
    textEdit->setStyleSheet(QStringLiteral("background:rgb(255, 255, 255)"));
    textEdit->setFont(QFont(QStringLiteral("Fixedsys")));
    QPalette palette = textEdit->palette();
    palette.setColor(QPalette::Text, Qt::black);
    textEdit->setPalette(palette);
    textEdit->setTextColor(Qt::black);

    layout->addWidget(label_name);
    layout->addWidget(label_id);
    layout->addWidget(label_source);
    layout->addWidget(textEdit);
}

VDebugInfoWidget::~VDebugInfoWidget()
{
    // The timer goes first, so no tick can reach getData once the file has been released.
    if (m_timer) {
        m_timer->stop();
        delete m_timer;
        m_timer = nullptr;
    }
    if (m_file) {
        // Without a current engine there is nothing to hand the reference back to, so the pointer
        // is just dropped.
        if (VMediaEngine* engine = VMediaEngine::current())
            engine->release(m_file);
        m_file = nullptr;
    }
}

void VDebugInfoWidget::setSource(const QString& name, VEngineObject* file, const QString& programText)
{
    // A null file or a missing engine leaves the column as it was: labels, held file and timer
    // stay untouched.
    if (!file)
        return;
    VMediaEngine* engine = VMediaEngine::current();
    if (!engine)
        return;
    // The new file is retained before the old one is released. If both are the same file, its
    // count goes up and then down and never loses the last reference in between.
    engine->retain(file);
    if (m_file)
        engine->release(m_file);
    m_file = file;
    label_name->setText(tr("文件名: ") + name);
    label_id->setText(tr("文件ID: %1").arg(addressText(file)));
    label_source->setText(tr("节目ID: ") + programText);

    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &VDebugInfoWidget::getData);
    }
    // Starting a running timer again restarts its period, so the first text for a new file appears
    // about 500 ms after this call.
    m_timer->start(kStatusPeriodMs);
}

void VDebugInfoWidget::getData()
{
    // Without an engine the column keeps what it showed last.
    VMediaEngine* engine = VMediaEngine::current();
    if (!engine || !m_file)
        return;
    try {
        QString text;
        // Unchanged text is not set again, because setPlainText resets the cursor and drops the
        // reader's selection, here twice a second.
        if (engine->statusText(m_file, text) && textEdit->toPlainText() != text)
            textEdit->setPlainText(text);
    } catch (...) {
        // A diagnostic read never disturbs the program.
    }
}

// ---------------------------------------------------------------- the window

VOutPutDebugInfo::VOutPutDebugInfo(QWidget* parent) : QDialog(parent)
{
    resize(1036, 800);
    setWindowTitle(QString());

    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(6);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrollArea"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    auto* contents = new QWidget();
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->resize(1036, 800);
    auto* contentsLayout = new QHBoxLayout(contents);
    contentsLayout->setSpacing(6);
    contentsLayout->setContentsMargins(11, 11, 11, 11);
    m_row = new QHBoxLayout();
    m_row->setSpacing(6);
    contentsLayout->addLayout(m_row);
    // The stretch takes the leftover width and keeps the fixed-width columns at the left. Two
    // columns need 2 * 350 + 6 + 22 = 728 pixels and fit the initial 1036; three need 1084 and
    // make the area scroll.
    contentsLayout->addItem(new QSpacerItem(1346, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_scroll->setWidget(contents);
    outer->addWidget(m_scroll);

    VMsgEngine* bus = VMsgEngine::instance();
    bus->subscribe(this, MsgId::FileItemAdded);
    bus->subscribe(this, MsgId::FileItemLeavingLayer);
    bus->subscribe(this, MsgId::PlaylistEntryPlaying);

    // Changing window flags hides a widget that is already shown, so this belongs here, before the
    // first show.
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
}

VOutPutDebugInfo::~VOutPutDebugInfo()
{
    VMsgEngine::instance()->unsubscribeAll(this);
    closeColumns();
}

void VOutPutDebugInfo::showRefreshed()
{
    Refresh();
    show();
}

QList<VDebugInfoWidget*> VOutPutDebugInfo::columns() const
{
    QList<VDebugInfoWidget*> row;
    for (int i = 0; i < m_row->count(); ++i)
        if (auto* column = qobject_cast<VDebugInfoWidget*>(m_row->itemAt(i)->widget()))
            row << column;
    return row;
}

void VOutPutDebugInfo::Refresh()
{
    QMap<VEngineObject*, VDebugInfoWidget*> old;
    // After the swap, old holds the columns not yet claimed. With columns for A and B while B and
    // C now play, B moves back into m_columns, C gets a new column, and A stays in old and is
    // deleted at the end. Without an engine every column ends up there.
    old.swap(m_columns);
    VMediaEngine* engine = VMediaEngine::current();
    if (engine) {
        for (VProgramItem* program : VProgramManager::instance()->programList()) {
            if (!program)
                continue;
            for (VProgramFileItemBase* item : program->fileItems(-1)) {
                if (!item)
                    continue;
                VEngineObject* file = engine->playingFile(item->engineMedia());
                if (!file)
                    continue;
                if (auto it = old.find(file); it != old.end()) {
                    m_columns.insert(file, it.value());
                    old.erase(it);
                    continue;
                }
                // A file shared by several items gets one column.
                if (m_columns.contains(file))
                    continue;
                auto* column = new VDebugInfoWidget(m_scroll->widget());
                const QString name = item->media() ? item->media()->name() : QString();
                const VProgramItem* owner = item->program();
                // The labels are set once, from the first item met with this file; a later item
                // sharing it, even in another program, does not change them.
                column->setSource(name, file, addressText(owner ? owner->engineProgram() : nullptr));
                m_row->addWidget(column);
                m_columns.insert(file, column);
            }
        }
    }
    // Files no longer in use, and play lists that moved on to another entry.
    for (VDebugInfoWidget* column : std::as_const(old)) {
        m_row->removeWidget(column);
        delete column;
    }
}

void VOutPutDebugInfo::customEvent(QEvent* event)
{
    const int id = int(event->type());
    if (id != MsgId::FileItemAdded && id != MsgId::FileItemLeavingLayer && id != MsgId::PlaylistEntryPlaying) {
        QDialog::customEvent(event);
        return;
    }
    if (!isVisible())
        return;
    // An added file shows at once, the other two events after 200 ms. The timer is bound to this
    // window, so a pending refresh is dropped if the window is destroyed first. Several pending
    // refreshes do no extra harm to the columns, since files still playing keep theirs.
    if (id == MsgId::FileItemAdded)
        Refresh();
    else
        QTimer::singleShot(kDelayedRefreshMs, this, &VOutPutDebugInfo::Refresh);
}

void VOutPutDebugInfo::closeEvent(QCloseEvent* event)
{
    closeColumns();
    QDialog::closeEvent(event);
}

void VOutPutDebugInfo::closeColumns()
{
    // takeAt hands over the layout item, and deleting that does not delete the widget in it. The
    // columns themselves are therefore deleted through m_columns, where Refresh entered each one
    // it added to the row.
    while (m_row->count() > 0)
        delete m_row->takeAt(0);
    for (VDebugInfoWidget* column : std::as_const(m_columns))
        delete column;
    m_columns.clear();
}
