#include "panels/lottery/lotterywidget.h"

#include "commands/lotterycommands.h"
#include "core/commandmanager.h"
#include "core/safeobject.h"
#include "media/lottery/lotterymediaitem.h"
#include "panels/lottery/lotterymodels.h"
#include "ui/itemviewhooks.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"
#include "ui/widgetsubclasses.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int kPageWidth = 755;
constexpr int kPageHeight = 396;
constexpr int kRowGap = 22;
constexpr int kColumnGap = 16;
constexpr int kRightWidth = 244;
constexpr int kPreviewHeight = 138;
constexpr int kNameBytes = 20;
const char kPersonPicture[] = ":/control/Resources/control/img_personimg.png";

// Voids every draw of the item at once (and of its LAN peers).
void runResetCommand(VLotteryMediaItem* item)
{
    VCMD::runCommand(std::make_shared<CmdImpl::Media::LotteryReset>(item));
}

// A row of a title between two 1-pixel white lines.
QWidget* titleRow(const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto line = [row] {
        auto* l = new QFrame(row);
        l->setFixedHeight(1);
        l->setStyleSheet(QStringLiteral("background-color:#ffffff;"));
        l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return l;
    };
    layout->addWidget(line());
    layout->addWidget(new QLabel(text, row));
    layout->addWidget(line());
    return row;
}

QLabel* hint(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

VUILIB::VToolButton* stripButton(const char* name, const QString& strip, const QString& tip, QWidget* parent)
{
    auto* button = new VUILIB::VToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(18, 18);
    button->setImage(strip);
    button->setToolTip(tip);
    return button;
}

void paintTab(QPainter& painter, const VUILIB::VToolButton::ToolOption& option)
{
    const QRect area = option.button ? option.button->rect() : painter.viewport();
    const bool checked = option.state & VUILIB::VToolButton::Checked;
    painter.fillRect(area, QColor(QStringLiteral("#2a2a2b")));
    const QColor accent(QStringLiteral("#2680ed"));
    if (checked)
        painter.fillRect(QRect(area.left(), area.bottom() - 2, area.width(), 3), accent);
    painter.setPen(checked ? accent : QColor(QStringLiteral("#eeeeee")));
    painter.drawText(area, Qt::AlignCenter, option.text);
}

}  // namespace

VLotteryWidget::VLotteryWidget(VLotteryMediaItem* item, const st_LotterySettingStru& settings, QWidget* parent)
    : QWidget(parent), m_item(item), m_guid(item ? item->guid() : QString()), m_settings(settings)
{
    buildForm();
    m_picture->installEventFilter(this);
    m_name->setText(m_settings.name);
    setUpTabs();
    setUpPersons();
    setUpPrizes();
    m_name->setValidator(new QRegularExpressionValidator(LotteryRules::nameRule(), m_name));
    m_name->setPlaceholderText(tr("名称不能为空"));
    QMetaObject::connectSlotsByName(this);
    // The participants' current row was set before the slot was connected.
    on_personTable_currentRowChanged(m_personTable->currentIndex().row(), -1);
}

void VLotteryWidget::buildForm()
{
    setObjectName(QStringLiteral("VLotteryWidget"));
    resize(kPageWidth, kPageHeight);
    setMinimumSize(kPageWidth, kPageHeight);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(kRowGap);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* nameLabel = new QLabel(tr("名称："), this);
    nameLabel->setFixedHeight(20);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("lineEdit"));
    m_name->setFixedSize(240, 20);
    // The field is only 20 pixels high: without the sheet's vertical padding the
    // descenders (an underscore) stay visible.
    m_name->setStyleSheet(QStringLiteral("QLineEdit{padding-top:0px;padding-bottom:0px;}"));
    top->addWidget(nameLabel);
    top->addWidget(m_name);
    top->addStretch(1);
    page->addLayout(top);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(kColumnGap);
    page->addLayout(columns, 1);

    // Left column: the tab strip over the two pages.
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    columns->addLayout(left, 1);
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("tabStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("#tabStrip{background-color:#1d1d1d;}"));
    strip->setFixedHeight(28);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 16, 0);
    stripLayout->setSpacing(16);
    m_personTab = new VUILIB::VToolButton(strip);
    m_personTab->setObjectName(QStringLiteral("person"));
    m_personTab->setText(tr("参与人员"));
    m_awardTab = new VUILIB::VToolButton(strip);
    m_awardTab->setObjectName(QStringLiteral("award"));
    m_awardTab->setText(tr("奖项设置"));
    for (VUILIB::VToolButton* tab : {m_personTab, m_awardTab}) {
        tab->setCheckable(true);
        tab->setFixedSize(96, 28);
    }
    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(0);
    tabs->addWidget(m_personTab);
    tabs->addWidget(m_awardTab);
    stripLayout->addLayout(tabs);
    stripLayout->addStretch(1);
    m_loadPerson = stripButton("loadPerson", QStringLiteral(":/dialog/Resources/dialog/btn_daoru_dis_nor_hot_pre.png"),
                               tr("设置参与人员目录"), strip);
    m_refreshPerson = stripButton("refreshPerson",
                                  QStringLiteral(":/dialog/Resources/dialog/btn_shuaxin_dis_nor_hot_pre.png"),
                                  tr("刷新参与人员"), strip);
    m_addAward = stripButton("addAward", QStringLiteral(":/dialog/Resources/dialog/btn_add_dis_nor_hot_pre.png"),
                             tr("添加奖项"), strip);
    stripLayout->addWidget(m_loadPerson);
    stripLayout->addWidget(m_refreshPerson);
    stripLayout->addWidget(m_addAward);
    left->addWidget(strip);

    auto* pages = new QWidget(this);
    pages->setObjectName(QStringLiteral("tablePages"));
    pages->setStyleSheet(
        QStringLiteral(".QTableView{border:1px solid #48494c;}\n.VTableWidget{border:1px solid #48494c;}"));
    auto* pagesLayout = new QVBoxLayout(pages);
    pagesLayout->setContentsMargins(0, 0, 0, 0);
    pagesLayout->setSpacing(0);
    m_personWidget = new QWidget(pages);
    m_personWidget->setObjectName(QStringLiteral("personWidget"));
    auto* personLayout = new QVBoxLayout(m_personWidget);
    personLayout->setContentsMargins(0, 0, 0, 0);
    personLayout->setSpacing(0);
    m_personTable = new VTableWidget(m_personWidget);
    m_personTable->setObjectName(QStringLiteral("personTable"));
    m_totalLabel = new QLabel(m_personWidget);
    m_totalLabel->setObjectName(QStringLiteral("tatalLabel"));
    m_totalLabel->setFixedHeight(30);
    m_totalLabel->setIndent(8);
    personLayout->addWidget(m_personTable, 1);
    personLayout->addWidget(m_totalLabel);
    m_awardWidget = new QWidget(pages);
    m_awardWidget->setObjectName(QStringLiteral("awardWidget"));
    auto* awardLayout = new QVBoxLayout(m_awardWidget);
    awardLayout->setContentsMargins(0, 0, 0, 0);
    m_awardTable = new QTableView(m_awardWidget);
    m_awardTable->setObjectName(QStringLiteral("awardTable"));
    awardLayout->addWidget(m_awardTable);
    pagesLayout->addWidget(m_personWidget);
    pagesLayout->addWidget(m_awardWidget);
    left->addWidget(pages, 1);

    // Right column: the preview and the hints.
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    columns->addLayout(right);
    m_previewTitle = titleRow(tr("照片预览"), this);
    m_previewTitle->setFixedWidth(kRightWidth);
    m_picture = new QWidget(this);
    m_picture->setObjectName(QStringLiteral("picture"));
    m_picture->setFixedSize(kRightWidth, kPreviewHeight);
    QWidget* hintTitle = titleRow(tr("提示"), this);
    hintTitle->setFixedWidth(kRightWidth);
    m_hintPictures = hint(tr("a)照片仅支持jpg、png，建议照片大小<1M。"), this);
    m_hintStarted = hint(tr("b)若已开始抽奖，不建议更新参与人员。若需要更新，请重置抽奖。"), this);
    m_hintPrizes = hint(tr("可点击奖项名称和名额修改。已抽取的奖项不支持修改和删除，若需修改和删除，请通过抽奖窗口重置抽奖。"), this);
    for (QLabel* label : {m_hintPictures, m_hintStarted, m_hintPrizes})
        label->setFixedWidth(kRightWidth);
    right->addWidget(m_previewTitle);
    right->addWidget(m_picture);
    right->addWidget(hintTitle);
    right->addWidget(m_hintPictures);
    right->addWidget(m_hintStarted);
    right->addWidget(m_hintPrizes);
    right->addStretch(1);
}

void VLotteryWidget::setUpTabs()
{
    for (VUILIB::VToolButton* tab : {m_personTab, m_awardTab})
        tab->setOptionPainter(paintTab);
    connect(m_personTab, &QAbstractButton::toggled, this, [this] { showTab(true); });
    connect(m_awardTab, &QAbstractButton::toggled, this, [this] { showTab(false); });
    m_tabGroup = new QButtonGroup(this);
    m_tabGroup->setExclusive(true);
    m_tabGroup->addButton(m_personTab);
    m_tabGroup->addButton(m_awardTab);
    m_personTab->setChecked(true);
    connect(m_loadPerson, &QAbstractButton::clicked, this, [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(this, tr("打开目录"), m_settings.personFolder, QFileDialog::ShowDirsOnly);
        if (!folder.isEmpty())
            importPersons(folder);
    });
    connect(m_refreshPerson, &QAbstractButton::clicked, this, [this] { importPersons(m_settings.personFolder); });
    connect(m_addAward, &QAbstractButton::clicked, this, &VLotteryWidget::addAward);
}

void VLotteryWidget::showTab(bool persons)
{
    const QList<QWidget*> personParts{m_personWidget, m_loadPerson, m_refreshPerson, m_previewTitle,
                                      m_picture,      m_hintPictures, m_hintStarted};
    const QList<QWidget*> prizeParts{m_awardWidget, m_addAward, m_hintPrizes};
    for (QWidget* w : personParts)
        w->setVisible(persons);
    for (QWidget* w : prizeParts)
        w->setVisible(!persons);
}

void VLotteryWidget::setUpTable(QTableView* table)
{
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VItemDelegate* delegate = newStripedDelegate(8);
    delegate->setParent(table);
    table->setItemDelegate(delegate);
    table->viewport()->installEventFilter(newRowStripeFilter(table->verticalHeader()->defaultSectionSize(), table));
    auto* header = new VHeaderViewer(Qt::Horizontal, table);
    header->setSectionPainter([table](QPainter* painter, QRect rect, int section) {
        painter->save();
        painter->fillRect(rect, QColor(QStringLiteral("#48494c")));
        QFont font = painter->font();
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(QPen(Qt::white, 2));
        const QString text =
            table->model() ? table->model()->headerData(section, Qt::Horizontal).toString() : QString();
        painter->drawText(rect.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
    });
    table->setHorizontalHeader(header);
}

void VLotteryWidget::setUpPersons()
{
    m_personModel = new VLotteryPersonModel(m_settings.personFolder, m_settings.personKeys(), m_personTable);
    m_totalLabel->setText(tr("总人数：%1").arg(m_settings.persons.size()));
    m_personTable->setModel(m_personModel);
    setUpTable(m_personTable);
    QHeaderView* header = m_personTable->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(2, QHeaderView::Stretch);
    if (m_personModel->rowCount() > 0)
        m_personTable->setCurrentIndex(m_personModel->index(0, 0));
}

void VLotteryWidget::setUpPrizes()
{
    m_wardModel = new VLotteryWardModel(&m_settings.prizes, m_awardTable);
    m_awardTable->setModel(m_wardModel);
    setUpTable(m_awardTable);
    m_awardTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    auto* delegate = static_cast<VItemDelegate*>(m_awardTable->itemDelegate());
    delegate->createEditorHook = [delegate](QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) -> QWidget* {
        QWidget* editor = delegate->QItemDelegate::createEditor(parent, option, index);
        if (index.column() == VLotteryWardModel::NameColumn) {
            if (auto* line = qobject_cast<QLineEdit*>(editor)) {
                line->setMaxLength(kNameBytes);
                line->setValidator(new QRegularExpressionValidator(LotteryRules::nameRule(), line));
            }
        } else if (index.column() == VLotteryWardModel::PlacesColumn) {
            if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
                spin->setSuffix(tr("名"));
                spin->setRange(1, 1000);
            }
        }
        return editor;
    };
    delegate->updateEditorGeometryHook = [](QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) {
        if (index.column() > VLotteryWardModel::DrawnColumn)
            return true;
        editor->setGeometry(option.rect.adjusted(8, 0, 0, 0));
        return false;
    };
    delegate->setModelDataHook = [this](QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) {
        const int drawn = m_settings.prizes.value(index.row()).drawn;
        if (index.column() == VLotteryWardModel::PlacesColumn) {
            auto* spin = qobject_cast<QSpinBox*>(editor);
            if (spin && drawn != 0) {
                spin->interpretText();
                if (spin->value() < drawn) {
                    if (!confirm(tr("该奖项已使用%1名，总奖项不能低于%1名，\n继续操作将重置抽奖，是否继续？").arg(drawn)))
                        return false;
                    resetDraw();
                }
            }
            return true;
        }
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (index.column() != VLotteryWardModel::NameColumn || !line)
            return true;
        if (drawn != 0) {
            if (!confirm(tr("该奖项已使用， 不能重命名，\n继续操作将重置抽奖，是否继续？")))
                return false;
            resetDraw();
        }
        model->setData(index, LotteryRules::cutToEncodedBytes(line->text(), kNameBytes), Qt::EditRole);
        return false;
    };

    for (int row = 0; row < m_wardModel->rowCount(); ++row)
        addDeleteButton(row);
    if (m_wardModel->rowCount() > 0)
        m_awardTable->setCurrentIndex(m_wardModel->index(0, 0));
}

st_LotterySettingStru& VLotteryWidget::settings()
{
    m_settings.name = m_name->text();
    return m_settings;
}

bool VLotteryWidget::checkNameNotEmpty()
{
    if (!m_name->text().isEmpty())
        return false;
    VTipDlg::information(this, tr("提示"), tr("名称不能为空!"), VTipDlg::Ok);
    m_name->setFocus();
    return true;
}

bool VLotteryWidget::confirm(const QString& text)
{
    return VTipDlg::question(this, tr("提示"), text, VTipDlg::Yes | VTipDlg::No, VTipDlg::Yes) == VTipDlg::Yes;
}

VLotteryMediaItem* VLotteryWidget::liveItem() const
{
    return m_item && VSafeObjectRegistry::instance().findAs<VLotteryMediaItem>(m_guid) == m_item ? m_item : nullptr;
}

void VLotteryWidget::resetDraw()
{
    if (VLotteryMediaItem* item = liveItem())
        runResetCommand(item);
    for (st_LotteryPrizeStru& prize : m_settings.prizes)
        prize.drawn = 0;
    m_wardModel->drawnChanged();
    m_awardTable->viewport()->update();
}

void VLotteryWidget::addAward()
{
    m_wardModel->appendPrize({m_wardModel->uniqueName(), 1, 0});
    const int row = m_wardModel->rowCount() - 1;
    addDeleteButton(row);
    const QModelIndex places = m_wardModel->index(row, VLotteryWardModel::PlacesColumn);
    m_awardTable->setCurrentIndex(places);
    m_awardTable->hide();
    m_awardTable->show();
    m_awardTable->edit(places);
}

void VLotteryWidget::addDeleteButton(int row)
{
    auto* cell = new QWidget(m_awardTable);
    cell->setAttribute(Qt::WA_TranslucentBackground);
    cell->setStyleSheet(QStringLiteral("background:transparent;"));
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(8, 0, 0, 0);
    layout->setSpacing(0);
    auto* button = new VUILIB::VToolButton(cell);
    button->setObjectName(QStringLiteral("deleteAward"));
    const QImage strip(QStringLiteral(":/groupnavi/Resources/control/btn_delete_dis_nor_hot_press.png"));
    button->setFixedSize(strip.width() / 4, strip.height());
    button->setImage(strip);
    button->setToolTip(tr("删除奖项"));
    layout->addWidget(button);
    layout->addStretch(1);
    m_deleteButtons.append(button);
    connect(button, &QAbstractButton::clicked, this, [this, button] { deleteAward(button); });
    m_awardTable->setIndexWidget(m_wardModel->index(row, VLotteryWardModel::ActionColumn), cell);
}

void VLotteryWidget::deleteAward(VUILIB::VToolButton* button)
{
    const int row = m_deleteButtons.indexOf(button);
    if (row < 0 || row >= m_settings.prizes.size())
        return;
    if (m_settings.prizes.at(row).drawn != 0) {
        if (!confirm(tr("该奖项已使用，不建议删除此奖项，\n继续操作将重置抽奖，是否继续？")))
            return;
        resetDraw();
    }
    m_awardTable->setIndexWidget(m_wardModel->index(row, VLotteryWardModel::ActionColumn), nullptr);
    m_deleteButtons.remove(row);
    m_wardModel->removePrize(row);
}

void VLotteryWidget::importPersons(const QString& folder)
{
    VLotteryMediaItem* item = liveItem();
    if (item && item->isDrawStarted()) {
        const QString action = folder == m_settings.personFolder ? tr("刷新") : tr("重新导入");
        if (!confirm(tr("抽奖已开始，不建议%1名单，\n继续操作将重置抽奖，是否继续？").arg(action)))
            return;
        resetDraw();
    }
    m_settings.personFolder = folder;
    m_personTable->setCurrentIndex(QModelIndex());
    const QStringList files = LotteryRules::personFiles(folder);
    m_settings.loadPersons(files);
    m_totalLabel->setText(tr("总人数：%1").arg(m_settings.persons.size()));
    m_personModel->resetPersons(folder, files);
    m_personTable->setCurrentIndex(QModelIndex());
    if (m_personModel->rowCount() > 0)
        m_personTable->setCurrentIndex(m_personModel->index(0, 0));
}

void VLotteryWidget::on_personTable_currentRowChanged(int current, int)
{
    const QStringList keys = m_settings.personKeys();
    const st_LotteryPersonStru* person =
        current >= 0 && current < keys.size() ? m_settings.persons.find(keys.at(current)) : nullptr;
    if (current < 0)
        m_preview = QImage(QLatin1String(kPersonPicture));
    else if (person && person->picture)
        m_preview = *person->picture;
    else
        m_preview = QImage();
    m_picture->update();
}

bool VLotteryWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_picture && event->type() == QEvent::Paint)
        paintPreview();
    return QWidget::eventFilter(watched, event);
}

void VLotteryWidget::paintPreview()
{
    if (m_preview.isNull())
        m_preview = QImage(QLatin1String(kPersonPicture));
    if (m_preview.isNull() || m_preview.width() <= 0 || m_preview.height() <= 0)
        return;
    const int areaWidth = m_picture->width();
    const int areaHeight = m_picture->height();
    const qint64 pictureWidth = m_preview.width();
    const qint64 pictureHeight = m_preview.height();
    QRect target;
    if (pictureHeight * areaWidth < pictureWidth * areaHeight) {
        const int height = int(pictureHeight * areaWidth / pictureWidth);
        target = QRect(0, (areaHeight - height) / 2, areaWidth, height);
    } else {
        const int width = int(pictureWidth * areaHeight / pictureHeight);
        target = QRect((areaWidth - width) / 2, 0, width, areaHeight);
    }
    QPainter painter(m_picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_preview);
}
