/*
 * Fills two tables from the UDP discovery manager, one with slaves and one with backups, when a
 * page is built and again on its refresh button. The slave page works on a copy of the chosen
 * devices, keyed by address: clicks, the select-all box and a refresh change the copy, and only
 * onOk stores it and posts the message. The find page keeps no selection and reads the address out
 * of the table's current row. Rows beyond the listed devices have no items, so a null cell is
 * normal in both tables.
 */
#include "network/pages/landevicepages.h"

#include "core/lanrole.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "network/customdevicemanager.h"
#include "network/udpmanager.h"
#include "ui/uilib/toolbutton.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 30;
// The slave table starts with this many rows and only grows: 20 devices make it 20 rows, and a
// later list of 5 leaves 15 of them empty.
constexpr int kStartRows = 14;
const char kRefreshImage[] = ":/dialog/Resources/dialog/btn_shuaxin_dis_nor_hot_pre.png";

const char kTableStyle[] =
    "QTableWidget{background:#2a2a2b;alternate-background-color:#48494c;selection-background-color:rgb(34, 61, 93);"
    "color:rgb(238, 238, 238);border:none;}"
    "QHeaderView::section{background:#48494c;min-height:25px;}";

// Appended to the table style by the find-devices dialog; the slave page uses the table style by
// itself.
const char kScrollStyle[] =
    "QScrollBar:vertical{width:18px;background:rgb(43,49,61);margin:18px 0 18px 0;}"
    "QScrollBar::handle:vertical{background:rgb(74,80,92);min-height:20px;"
    "image:url(:/scrollbar/Resources/scrollbar/scroll_handle.png);}"
    "QScrollBar::sub-line:vertical{height:18px;subcontrol-position:top;subcontrol-origin:margin;"
    "image:url(:/scrollbar/Resources/scrollbar/scroll_up.png);}"
    "QScrollBar::add-line:vertical{height:18px;subcontrol-position:bottom;subcontrol-origin:margin;"
    "image:url(:/scrollbar/Resources/scrollbar/scroll_down.png);}";

QTableWidget* deviceTable(QWidget* parent, const QStringList& headers, const QString& style)
{
    auto* table = new QTableWidget(parent);
    table->setObjectName(QStringLiteral("tableWidget"));
    table->setStyleSheet(style);
    // Takes away keyboard focus only; a mouse click still selects a row and makes it current.
    table->setFocusPolicy(Qt::NoFocus);
    // Stops text editing but not the check boxes, which follow the flags of their items.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(false);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    return table;
}

VUILIB::VToolButton* refreshButton(QWidget* parent)
{
    auto* button = new VUILIB::VToolButton(parent);
    button->setObjectName(QStringLiteral("btn_flush"));
    button->setFixedSize(18, 18);
    button->setImage(QString::fromLatin1(kRefreshImage));
    // A free function has no tr() of its own, so this text is looked up in the QObject context.
    button->setToolTip(QObject::tr("刷新"));
    return button;
}

// A null colour leaves the text colour to the style sheet. The caller must pass the item to
// setItem, which makes the table its owner.
QTableWidgetItem* centredItem(const QString& text, const QColor* colour)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    if (colour)
        item->setForeground(*colour);
    return item;
}

// Covers only the rows that exist at the call, so it has to run again after the row count grows.
void setRowHeights(QTableWidget* table)
{
    for (int row = 0; row < table->rowCount(); ++row)
        table->setRowHeight(row, kRowHeight);
    table->horizontalHeader()->setMinimumHeight(kRowHeight);
}

QList<st_LanDeviceStru> devicesOfRole(VUDPManager* discovery, int role)
{
    // A manager that was destroyed reads as null through the page's QPointer, and the page then
    // lists nothing, just as when no device is found.
    if (!discovery)
        return {};
    return discovery->getDevices([role](const st_LanDeviceStru& d) { return d.role == role; });
}

}  // namespace

VUDPManager* lanDiscovery(VUDPManager* given)
{
    return given ? given : VUDPManager::instance();
}

// ---- the slave-management page ------------------------------------------------------

VCustomDeviceWidget::VCustomDeviceWidget(VUDPManager* discovery, QWidget* parent)
    : VDialogContentBase(parent), m_discovery(lanDiscovery(discovery))
{
    setObjectName(QStringLiteral("VCustomDeviceWidget"));
    resize(448, 573);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->setContentsMargins(0, 0, 20, 0);
    top->addWidget(new QLabel(tr("选择设备"), this));
    top->addStretch();
    m_flush = refreshButton(this);
    top->addWidget(m_flush);
    layout->addLayout(top);

    m_table = deviceTable(this, {QString(), QStringLiteral("IP"), tr("名称")}, QString::fromLatin1(kTableStyle));
    m_table->setRowCount(kStartRows);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(m_table);

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("frame"));
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 6, 0, 0);
    m_checkBox = new QCheckBox(tr("全选  已选中0个"), bottom);
    m_checkBox->setObjectName(QStringLiteral("checkBox"));
    bottomLayout->addWidget(m_checkBox);
    bottomLayout->addStretch();
    layout->addWidget(bottom);

    // Loaded before the first listing, because getCustomDevices takes the ticks from it and then
    // replaces it with the entries it found listed.
    m_selection = VCustomDeviceManager::instance()->customDevices();
    // itemClicked comes from the mouse alone, so ticks set in code by a refresh or by the
    // select-all box do not come back here as clicks.
    connect(m_table, &QTableWidget::itemClicked, this, &VCustomDeviceWidget::itemClicked);
    connect(m_checkBox, &QCheckBox::stateChanged, this, &VCustomDeviceWidget::stateChanged);
    connect(m_flush, &QPushButton::clicked, this, &VCustomDeviceWidget::getCustomDevices);
    getCustomDevices();
    // getCustomDevices sets heights only when it adds rows, so the starting rows get theirs here.
    setRowHeights(m_table);
}

VCustomDeviceWidget::~VCustomDeviceWidget()
{
    m_table->clearContents();
    m_selection.clear();
}

void VCustomDeviceWidget::getCustomDevices()
{
    // Deletes the items but keeps the rows and headers, so no item pointer may be held across a
    // refresh.
    m_table->clearContents();
    const QList<st_LanDeviceStru> devices = devicesOfRole(m_discovery, OstrevaneRole_Slave);
    if (m_table->rowCount() < devices.size()) {
        m_table->setRowCount(devices.size());
        setRowHeights(m_table);
    }
    const QColor white(255, 255, 255);
    QList<st_LanDeviceStru> selection;
    for (int i = 0; i < devices.size(); ++i) {
        const st_LanDeviceStru& device = devices.at(i);
        bool chosen = false;
        // Devices are matched by address alone, so one that changed its name stays chosen.
        for (const st_LanDeviceStru& entry : m_selection)
            chosen = chosen || entry.ip == device.ip;
        auto* check = new QTableWidgetItem;
        // ItemIsUserCheckable lets a click toggle the box; leaving out ItemIsEditable keeps the
        // cell free of text input.
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        check->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
        m_table->setItem(i, 0, check);
        m_table->setItem(i, 1, centredItem(device.ip, &white));
        m_table->setItem(i, 2, centredItem(device.name, &white));
        // The record just discovered replaces the stored one, which brings a changed name into the
        // selection.
        if (chosen)
            selection << device;
    }
    // A chosen device no longer listed leaves the selection.
    m_selection = selection;
    updateSelectedCount(m_selection.size());
}

// Both cells must exist, which the callers test first. Only the address and the name are filled
// in, since the table holds nothing more.
st_LanDeviceStru VCustomDeviceWidget::rowDevice(int row) const
{
    st_LanDeviceStru device;
    device.ip = m_table->item(row, 1)->text();
    device.name = m_table->item(row, 2)->text();
    return device;
}

void VCustomDeviceWidget::itemClicked(QTableWidgetItem* item)
{
    if (!item)
        return;
    const int row = item->row();
    if (!m_table->item(row, 1) || !m_table->item(row, 2))
        return;
    const st_LanDeviceStru device = rowDevice(row);
    // Qt toggles the box before it sends the click, so the state read here is the new one. A click
    // beside the box changes nothing: addDevice skips an address already present, and removing a
    // missing one has no effect.
    if (item->column() == 0) {
        if (item->checkState() == Qt::Checked)
            addDevice(device);
        else
            removeDevice(device.ip);
    }
    updateSelectedCount(m_selection.size());
}

// updateSelectedCount blocks the box's signals when it sets the tick, so its own updates do not
// arrive here.
void VCustomDeviceWidget::stateChanged(int state)
{
    if (state != Qt::Checked) {
        unselectAll();
        return;
    }
    int counted = 0;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QTableWidgetItem* check = m_table->item(row, 0);
        // Empty rows are passed over and not counted: with 14 rows and 3 devices the count ends at
        // 3.
        if (!check)
            continue;
        check->setCheckState(Qt::Checked);
        ++counted;
        if (m_table->item(row, 1) && m_table->item(row, 2))
            addDevice(rowDevice(row));
    }
    updateSelectedCount(counted);
}

void VCustomDeviceWidget::unselectAll()
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QTableWidgetItem* check = m_table->item(row, 0);
        // A row without a tick has no entry in the selection, so there is nothing to remove for
        // it.
        if (!check || check->checkState() != Qt::Checked)
            continue;
        check->setCheckState(Qt::Unchecked);
        if (QTableWidgetItem* ip = m_table->item(row, 1))
            removeDevice(ip->text());
        updateSelectedCount(m_selection.size());
    }
    // Also covers the case where no row was ticked and the loop updated nothing.
    updateSelectedCount(0);
}

void VCustomDeviceWidget::addDevice(const st_LanDeviceStru& device)
{
    // Keeps one entry per address; the first record stays and a second one is ignored.
    for (const st_LanDeviceStru& entry : m_selection)
        if (entry.ip == device.ip)
            return;
    m_selection << device;
}

void VCustomDeviceWidget::removeDevice(const QString& ip)
{
    for (int i = 0; i < m_selection.size(); ++i) {
        if (m_selection.at(i).ip == ip) {
            m_selection.removeAt(i);
            return;
        }
    }
}

void VCustomDeviceWidget::updateSelectedCount(int count)
{
    m_checkBox->setText(tr("全选  已选中%1个").arg(count));
    // The first row has a check item whenever any device is listed, so an empty list leaves the
    // select-all box unticked.
    bool all = m_table->rowCount() > 0 && m_table->item(0, 0);
    for (int row = 0; all && row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* check = m_table->item(row, 0);
        // Rows without a check item count as ticked, so the empty ones do not matter: with 3
        // devices in 14 rows, three ticks set the select-all box and clearing one of them clears
        // it.
        all = !check || check->checkState() == Qt::Checked;
    }
    // Without the blocker, unticking one device would clear the box, reach stateChanged and from
    // there unselectAll, and every other tick would be lost.
    const QSignalBlocker blocker(m_checkBox);
    m_checkBox->setChecked(all);
}

bool VCustomDeviceWidget::onOk()
{
    VCustomDeviceManager::instance()->setCustomDevices(m_selection);
    // Posted after the list is stored, so that a receiver reading the list finds the new one.
    VMsgEngine::instance()->postMessage(MsgId::ChosenDevicesChanged, true);
    return true;
}

// Drops only the working copy; the stored list stays as it was.
void VCustomDeviceWidget::onCancel()
{
    m_selection.clear();
}

void VCustomDeviceWidget::onClose()
{
    m_selection.clear();
}

// ---- the find-devices dialog --------------------------------------------------------

VFindLanDevices::VFindLanDevices(VUDPManager* discovery, QWidget* parent)
    : VDialogContentBase(parent), m_discovery(lanDiscovery(discovery))
{
    setObjectName(QStringLiteral("VFindLanDevices"));
    resize(430, 493);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->setContentsMargins(6, 0, 6, 0);
    top->addWidget(new QLabel(tr("设备列表"), this));
    top->addStretch();
    m_flush = refreshButton(this);
    top->addWidget(m_flush);
    layout->addLayout(top);

    // The name comes before the address here, the reverse of the slave page, and currentDeviceIp
    // relies on the address being in column 2. Column 0 gets no items.
    m_table = deviceTable(this, {QString(), tr("设备名称"), tr("IP地址")},
                          QString::fromLatin1(kTableStyle) + QString::fromLatin1(kScrollStyle));
    m_table->setRowCount(kRows);
    QHeaderView* header = m_table->horizontalHeader();
    header->setVisible(true);
    header->setDefaultSectionSize(200);
    header->setMinimumSectionSize(30);
    header->setCascadingSectionResizes(true);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    m_table->setColumnWidth(0, 10);
    m_table->setColumnWidth(1, 200);
    layout->addWidget(m_table);

    getCustomDevices();
    connect(m_flush, &QPushButton::clicked, this, &VFindLanDevices::getCustomDevices);
    // The row count of this table never changes, so setting the heights once is enough.
    setRowHeights(m_table);
}

void VFindLanDevices::getCustomDevices()
{
    m_table->clearContents();
    const QList<st_LanDeviceStru> devices = devicesOfRole(m_discovery, OstrevaneRole_Backup);
    // The list is cut at the fixed number of rows: of 16 backups the first 14 are shown.
    for (int i = 0; i < devices.size() && i < kRows; ++i) {
        m_table->setItem(i, 1, centredItem(devices.at(i).name, nullptr));
        m_table->setItem(i, 2, centredItem(devices.at(i).ip, nullptr));
    }
}

QString VFindLanDevices::currentDeviceIp() const
{
    // currentRow() is -1 when no row is current. The address is read from the table at the time of
    // the call, so it reflects the latest listing.
    const int row = m_table->currentRow();
    if (row < 0)
        return {};
    const QTableWidgetItem* ip = m_table->item(row, 2);
    return ip ? ip->text() : QString();
}
