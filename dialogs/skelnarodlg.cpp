/*
 * Looks for network video sources on a background thread and lets the operator pick one from a
 * table or type an address instead. The thread keeps its latest result in a list guarded by a
 * mutex and signals the page, which copies the list under that lock and rebuilds its table on its
 * own thread. On Ok, onOk checks a typed address and getParam fills the record; in both a selected
 * row goes before typed text.
 */
#include "dialogs/skelnarodlg.h"

#include "media/ndiconnectdata.h"
#include "netvideo/netvideo.h"
#include "netvideo/sourceaddress.h"
#include "ui/framedialog.h"
#include "ui/tipdlg.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QMutexLocker>
#include <QPushButton>
#include <QTableWidget>

namespace {

// How long one turn of the discovery loop waits for a change, and the pause after one.
constexpr int kWaitMs = 400;
constexpr int kPauseMs = 10;

}  // namespace

// ---- ConnectThread ------------------------------------------------------------------

ConnectThread::ConnectThread(QObject* parent) : QThread(parent)
{
    // When the runtime or the finder cannot be had, the thread never starts and the list stays
    // empty; the page still takes a typed address.
    netvideo::Runtime& runtime = netvideo::runtime();
    if (!runtime.initialize())
        return;
    m_finder = runtime.findCreate();
    if (!m_finder)
        return;
    m_stop.store(false);
    // Started last, because run() uses m_finder without a lock and so needs it set beforehand.
    start(QThread::InheritPriority);
}

ConnectThread::~ConnectThread()
{
    // The loop must have ended before the finder it waits on is destroyed. On a thread that was
    // never started, wait() returns at once.
    m_stop.store(true);
    wait();
    if (m_finder)
        netvideo::runtime().findDestroy(m_finder);
}

QList<QStringList> ConnectThread::sources() const
{
    // The caller gets a copy taken under the lock and may walk it while the loop stores the next
    // result.
    QMutexLocker lock(&m_mutex);
    return m_sources;
}

void ConnectThread::run()
{
    netvideo::Runtime& runtime = netvideo::runtime();
    while (!m_stop.load()) {
        // A turn without a change goes straight back to the test of m_stop, so the length of this
        // wait bounds how long the destructor blocks.
        if (!runtime.findWaitForSources(m_finder, kWaitMs))
            continue;
        const std::vector<netvideo::Source> found = runtime.findCurrentSources(m_finder);
        bool any = false;
        {
            QMutexLocker lock(&m_mutex);
            m_sources.clear();
            // Address first, then name: ShowConnect fills the columns in this order and
            // selectedSource reads them back by it.
            for (const netvideo::Source& source : found)
                m_sources.append(QStringList{QString::fromStdString(source.url), QString::fromStdString(source.name)});
            any = !m_sources.isEmpty();
        }
        // Emitted after the lock is released: a directly connected slot that calls sources() would
        // otherwise block for good on this non-recursive mutex.
        if (any)
            emit ConnectReady();
        msleep(kPauseMs);
    }
}

// ---- SkelnaroDlg ---------------------------------------------------------------------

SkelnaroDlg::SkelnaroDlg(QWidget* parent) : VDialogContentBase(parent)
{
    setObjectName(QStringLiteral("SkelnaroDlg"));
    // The same size as getDialogSize reports; the two must be changed together.
    setFixedSize(427, 281);
    setFocusPolicy(Qt::StrongFocus);

    auto* label = new QLabel(tr("资源名称："), this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(3, 0, 101, 21);
    m_lineEdit = new QLineEdit(tr("NDI网络屏幕"), this);
    m_lineEdit->setObjectName(QStringLiteral("lineEdit"));
    m_lineEdit->setGeometry(108, 2, 311, 21);
    auto* label2 = new QLabel(tr("选择设备"), this);
    label2->setObjectName(QStringLiteral("label_2"));
    label2->setGeometry(3, 25, 171, 21);
    m_refreshBtn = new QPushButton(tr("刷新"), this);
    m_refreshBtn->setObjectName(QStringLiteral("refreshBtn"));
    m_refreshBtn->setGeometry(300, 25, 75, 23);

    m_movieLabel = new QLabel(this);
    m_movieLabel->setObjectName(QStringLiteral("movieLable"));
    m_movieLabel->resize(16, 16);
    m_movieLabel->move(380, 32);
    m_movie = new QMovie(QStringLiteral(":/mediaitem/Resources/mediaItem/icon_shuaxin.gif"), QByteArray(), this);
    m_movieLabel->setMovie(m_movie);

    // The five starting rows hold no items, so selecting one of them counts as no selection in
    // selectedSource.
    m_table = new QTableWidget(5, 2, this);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setGeometry(3, 56, 420, 175);
    m_table->setHorizontalHeaderLabels({QStringLiteral("IP"), tr("名称")});
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setCascadingSectionResizes(true);
    // Two columns of 210 fill the table's width of 420, which matters as the horizontal scroll bar
    // is off.
    m_table->horizontalHeader()->setDefaultSectionSize(210);
    m_table->horizontalHeader()->setMinimumSectionSize(40);
    m_table->setFocusPolicy(Qt::NoFocus);

    // Where discovery finds nothing, the operator names the sender's address.
    auto* label3 = new QLabel(tr("输入地址："), this);
    label3->setObjectName(QStringLiteral("label_3"));
    label3->setGeometry(3, 238, 101, 21);
    m_addressEdit = new QLineEdit(this);
    m_addressEdit->setObjectName(QStringLiteral("addressEdit"));
    m_addressEdit->setGeometry(108, 238, 311, 21);
    auto* hint = new QLabel(tr("列表中没有设备时，输入发送端的地址（IP:端口）"), this);
    hint->setObjectName(QStringLiteral("addressHint"));
    hint->setStyleSheet(QStringLiteral("color:rgb(143,148,160);"));
    hint->setGeometry(108, 263, 311, 16);

    m_thread = new ConnectThread(this);
    // Queued, because the signal comes from the discovery thread while the table may be touched
    // only on the page's thread.
    connect(m_thread, &ConnectThread::ConnectReady, this, &SkelnaroDlg::ShowConnect, Qt::QueuedConnection);
    // The thread looks from its construction on: sources it found before the
    // connection above were announced to nobody, and it announces again only
    // when they change, so the table is filled once from what it holds now.
    QMetaObject::invokeMethod(this, &SkelnaroDlg::ShowConnect, Qt::QueuedConnection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_movie->start();
    m_refreshBtn->hide();
}

SkelnaroDlg::~SkelnaroDlg()
{
    // The discovery thread ends before the table it fills goes.
    delete m_thread;
    // Deleting the thread also took it out of the page's children, so QObject does not delete it a
    // second time.
    m_thread = nullptr;
}

void SkelnaroDlg::ShowConnect()
{
    if (!m_thread)
        return;
    // One copy serves the whole rebuild, so the row count and the cells come from the same result
    // even if the thread stores another meanwhile.
    const QList<QStringList> sources = m_thread->sources();
    m_table->setRowCount(0);
    while (m_table->rowCount() < sources.size())
        m_table->insertRow(m_table->rowCount());
    for (int i = 0; i < sources.size(); ++i) {
        for (int j = 0; j < sources.at(i).size(); ++j) {
            auto* cell = new QTableWidgetItem(sources.at(i).at(j));
            cell->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            m_table->setItem(i, j, cell);
        }
    }
}

void SkelnaroDlg::getDialogSize(int& width, int& height)
{
    width = 427;
    height = 281;
}

QString SkelnaroDlg::typedAddress() const
{
    return m_addressEdit->text().trimmed();
}

namespace {

// The selected row's address and name; empty when no row with a source is selected.
QStringList selectedSource(const QTableWidget* table)
{
    // Single selection of whole rows puts the selected items in one row, so the first item's row
    // stands for them all.
    const QList<QTableWidgetItem*> selected = table->selectedItems();
    if (selected.isEmpty())
        return {};
    const int row = selected.first()->row();
    const QTableWidgetItem* address = table->item(row, 0);
    const QTableWidgetItem* name = table->item(row, 1);
    if (!address && !name)
        return {};
    return {address ? address->text() : QString(), name ? name->text() : QString()};
}

}  // namespace

void SkelnaroDlg::getParam(void* record)
{
    auto* source = static_cast<st_NDIConnectDataStru*>(record);
    if (!source)
        return;
    source->uiName = m_lineEdit->text();
    // Only a wholly blank name is replaced; spaces around other text stay in the record.
    if (source->uiName.trimmed().isEmpty())
        source->uiName = tr("NDI网络屏幕");
    // With neither a selected row nor a typed address, ip and netName keep what the caller put
    // there.
    const QStringList chosen = selectedSource(m_table);
    if (!chosen.isEmpty()) {
        source->ip = chosen.at(0);
        source->netName = chosen.at(1);
    } else if (!typedAddress().isEmpty()) {
        source->ip = typedAddress();
        source->netName = typedAddress();
    }
}

bool SkelnaroDlg::onOk()
{
    // With a row selected the typed text is not checked, since getParam ignores it then. An empty
    // address passes too.
    if (!selectedSource(m_table).isEmpty() || typedAddress().isEmpty() ||
        netvideo::isSourceAddress(typedAddress().toStdString()))
        return true;
    VTipDlg::information(window(), tr("添加NDI网络屏幕"), tr("地址格式错误，请输入“IP:端口”"), VFrameDialog::Ok);
    return false;
}
