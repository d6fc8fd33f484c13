/*
 * Shows a workbook's sheets cut into pages and lets the operator set page size, margins, centring,
 * page order and auto play. The widgets hold the settings: clipSettings reads them into a
 * structure, cutSheetPages turns that and the chosen sheet into a list of page functions, and the
 * viewer shows the image of the page called. A finished edit, a toggled box or another sheet leads
 * back to refreshPreview, which cuts anew, returns to the first page and renews the margin limits.
 * onOk judges the fields once more, including edits that were never finished.
 */
#include "dialogs/office/excelclipper.h"

#include "dialogs/office/officepagelook.h"
#include "media/office/officemedia.h"
#include "ui/imageviewer.h"
#include "ui/simplebuttongroup.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int kPageWidth = 1003;
constexpr int kPageHeight = 631;
// The least content a page keeps between its margins (pixels).
constexpr int kMinContent = 200;
// The landscape page; portrait is the same size transposed, 794 by 1124.
const QSize kLandscape(1124, 794);
const char* const kComboStyle = "QComboBox QAbstractItemView::item { min-height: 22px; }";

// An empty or unreadable field counts as 0, since toInt returns 0 on failure. Callers cannot tell
// that from a typed 0.
int fieldValue(const QLineEdit* field)
{
    return field->text().toInt();
}

QLineEdit* numberField(QWidget* parent, const char* name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setFixedWidth(40);
    // Four digits fit the narrow field only without the usual side padding.
    field->setStyleSheet(QStringLiteral("QLineEdit { padding: 2px 1px; }"));
    return field;
}

QLabel* fieldLabel(QWidget* parent, const QString& text, const char* name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setMinimumWidth(24);
    return label;
}

QGroupBox* flatGroup(QWidget* parent, const QString& title, const char* name)
{
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(name));
    group->setFlat(true);
    return group;
}

}  // namespace

// The order of the steps matters: the form must exist before it is filled, and the starting values
// are set before the signals are connected, so the checks and the first sheet do not each cut the
// pages. The one refreshPreview at the end needs validators and page size in place.
VExcelClipper::VExcelClipper(const QVector<st_ExcelSheetStru>& sheets, QWidget* parent) : VDialogContentBase(parent)
{
    for (const st_ExcelSheetStru& sheet : sheets)
        m_sheetList.append(std::make_shared<const st_ExcelSheetStru>(sheet));
    buildForm();

    // Combo entries follow the order of m_sheetList, so the combo's index is also the index of the
    // sheet; refreshPreview relies on this.
    for (const auto& sheet : m_sheetList)
        m_sheets->addItem(sheet->name);

    const st_ExcelClipStru defaults;
    m_leftMargin->setText(QString::number(defaults.margins.left()));
    m_topMargin->setText(QString::number(defaults.margins.top()));
    m_rightMargin->setText(QString::number(defaults.margins.right()));
    m_bottomMargin->setText(QString::number(defaults.margins.bottom()));
    m_checkHori->setChecked(true);
    m_checkVert->setChecked(true);
    // Checking one order button unchecks the other. Both are connected further down, so one change
    // of order emits two toggled signals and refreshes the preview twice.
    auto* order = new QButtonGroup(this);
    order->setExclusive(true);
    order->addButton(m_columnFirst);
    order->addButton(m_rowFirst);
    m_columnFirst->setChecked(true);

    // The preview's buttons fade in over the viewer's bottom centre.
    m_buttonGroup = new VSimpleButtonGroup(m_viewer);
    m_buttonGroup->resize(150, 30);
    m_prev = m_buttonGroup->addButton(2, QSize(30, 30));
    m_zoomOut = m_buttonGroup->addButton(1, QSize(30, 30));
    m_zoomIn = m_buttonGroup->addButton(0, QSize(30, 30));
    m_next = m_buttonGroup->addButton(3, QSize(30, 30));
    m_showMargin = m_buttonGroup->addButton(5, QSize(30, 30));
    m_showMargin->setCheckable(true);
    m_prev->setObjectName(QStringLiteral("previousPage"));
    m_zoomOut->setObjectName(QStringLiteral("zoomOut"));
    m_zoomIn->setObjectName(QStringLiteral("zoomIn"));
    m_next->setObjectName(QStringLiteral("nextPage"));
    m_showMargin->setObjectName(QStringLiteral("showMargin"));
    m_buttonGroup->setPlacement(Qt::AlignBottom | Qt::AlignHCenter);
    m_buttonGroup->setHoverMargins(QMargins(-300, -100, 300, 0));

    connect(m_prev, &QAbstractButton::clicked, this, &VExcelClipper::slot_prev_clicked);
    connect(m_next, &QAbstractButton::clicked, this, &VExcelClipper::slot_next_clicked);
    connect(m_zoomOut, &QAbstractButton::clicked, this, &VExcelClipper::slot_zoomout_clicked);
    connect(m_zoomIn, &QAbstractButton::clicked, this, &VExcelClipper::slot_zoomin_clicked);
    connect(m_showMargin, &QAbstractButton::toggled, this, &VExcelClipper::slot_showMargin_toggled);
    // editingFinished comes on Enter or loss of focus, and only when the field's validator accepts
    // the text, so a half-typed number does not recut the pages. setText does not emit it, which
    // lets the slots write corrected values back without calling themselves.
    for (QLineEdit* field : {m_width, m_height, m_leftMargin, m_rightMargin, m_topMargin, m_bottomMargin})
        connect(field, &QLineEdit::editingFinished, this, qOverload<>(&VExcelClipper::slot_parameters_changed));
    for (VUILIB::VToolButton* box : {m_checkHori, m_checkVert, m_columnFirst, m_rowFirst})
        connect(box, &QAbstractButton::toggled, this, qOverload<bool>(&VExcelClipper::slot_parameters_changed));
    connect(m_sheets, &QComboBox::currentTextChanged, this, &VExcelClipper::refreshPreview);
    // The field counts pages from 1, changedPage from 0.
    connect(m_currentPage, &QLineEdit::editingFinished, this,
            [this] { changedPage(fieldValue(m_currentPage) - 1); });
    connect(m_pageBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &VExcelClipper::on_pageBox_currentIndexChanged);

    // The upper limits given here are placeholders: refreshPreview sets the one for the page
    // number and updateMarginBounds those of the margins. Width and height keep 1 to INT_MAX,
    // because slot_parameters_changed enlarges a page that is too small instead of refusing it.
    m_pageValidator = new QIntValidator(1, 1, this);
    m_currentPage->setValidator(m_pageValidator);
    m_leftValidator = new QIntValidator(0, INT_MAX, this);
    m_rightValidator = new QIntValidator(0, INT_MAX, this);
    m_topValidator = new QIntValidator(0, INT_MAX, this);
    m_bottomValidator = new QIntValidator(0, INT_MAX, this);
    m_leftMargin->setValidator(m_leftValidator);
    m_rightMargin->setValidator(m_rightValidator);
    m_topMargin->setValidator(m_topValidator);
    m_bottomMargin->setValidator(m_bottomValidator);
    m_widthValidator = new QIntValidator(1, INT_MAX, this);
    m_heightValidator = new QIntValidator(1, INT_MAX, this);
    m_width->setValidator(m_widthValidator);
    m_height->setValidator(m_heightValidator);

    // Matches the page combo, which stands on its first entry, landscape, after being filled. No
    // index change has been signalled for it, so the size and the locked fields are set by hand.
    m_width->setText(QString::number(kLandscape.width()));
    m_height->setText(QString::number(kLandscape.height()));
    m_width->setEnabled(false);
    m_height->setEnabled(false);
    refreshPreview();
}

// Disconnecting by receiver also removes the lambda on the page field, because this page is its
// context object. It has to happen here: the child widgets are deleted later, in the base class
// destructor, when the members of this class are gone.
VExcelClipper::~VExcelClipper()
{
    // A field that loses the focus while the page goes finishes its edit:
    // the preview it would refresh is gone by then.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        disconnect(field, nullptr, this, nullptr);
}

// Creates the widgets and their layouts without connecting a signal. The constructor calls it
// once, before anything else touches a member widget.
void VExcelClipper::buildForm()
{
    setObjectName(QStringLiteral("VExcelClipper"));
    setWindowTitle(QStringLiteral("VExcelClipper"));
    resize(kPageWidth, kPageHeight);

    auto* columns = new QHBoxLayout(this);
    columns->setObjectName(QStringLiteral("horizontalLayout_4"));
    columns->setSpacing(6);
    columns->setContentsMargins(0, 0, 0, 0);

    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("aaa_2"));
    left->setFixedWidth(180);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setObjectName(QStringLiteral("verticalLayout_4"));
    leftLayout->setSpacing(20);
    leftLayout->setContentsMargins(11, 11, 11, 11);

    // Page size.
    auto* sizeGroup = flatGroup(left, tr("页面宽高"), "groupBox");
    auto* sizeLayout = new QVBoxLayout(sizeGroup);
    m_pageBox = new QComboBox(sizeGroup);
    m_pageBox->setObjectName(QStringLiteral("pageBox"));
    m_pageBox->addItems({tr("横向"), tr("纵向"), tr("自定义页面")});
    m_pageBox->setStyleSheet(QLatin1String(kComboStyle));
    sizeLayout->addWidget(m_pageBox);
    auto* sizeRow = new QHBoxLayout;
    m_width = numberField(sizeGroup, "width");
    m_height = numberField(sizeGroup, "height");
    sizeRow->addWidget(fieldLabel(sizeGroup, tr("宽"), "label_3"));
    sizeRow->addWidget(m_width);
    sizeRow->addWidget(fieldLabel(sizeGroup, tr("高"), "label_8"));
    sizeRow->addWidget(m_height);
    sizeRow->addStretch();
    sizeLayout->addLayout(sizeRow);
    leftLayout->addWidget(sizeGroup);

    // Margins.
    auto* marginGroup = flatGroup(left, tr("页边距"), "groupBox_2");
    auto* grid = new QGridLayout(marginGroup);
    grid->setSpacing(6);
    grid->setHorizontalSpacing(3);
    // Keeps the layout's own margins except the left one, which goes to 0 to make room for two
    // label and field pairs in the narrow column.
    grid->setContentsMargins(0, grid->contentsMargins().top(), grid->contentsMargins().right(),
                             grid->contentsMargins().bottom());
    m_topMargin = numberField(marginGroup, "topMargin");
    m_bottomMargin = numberField(marginGroup, "bottomMargin");
    m_leftMargin = numberField(marginGroup, "leftMargin");
    m_rightMargin = numberField(marginGroup, "rightMargin");
    grid->addWidget(fieldLabel(marginGroup, tr("上:"), "label_4"), 0, 0);
    grid->addWidget(m_topMargin, 0, 1);
    grid->addWidget(fieldLabel(marginGroup, tr("下:"), "label_5"), 0, 2);
    grid->addWidget(m_bottomMargin, 0, 3);
    grid->addWidget(fieldLabel(marginGroup, tr("左:"), "label_6"), 1, 0);
    grid->addWidget(m_leftMargin, 1, 1);
    grid->addWidget(fieldLabel(marginGroup, tr("右:"), "label_7"), 1, 2);
    grid->addWidget(m_rightMargin, 1, 3);
    // The spacer spans both rows in a fifth column and takes the spare width, so the fields stay
    // together on the left.
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 4, 2, 1);
    leftLayout->addWidget(marginGroup);

    // Centring.
    auto* centreGroup = flatGroup(left, tr("居中方式"), "groupBox_3");
    auto* centreLayout = new QVBoxLayout(centreGroup);
    m_checkVert = officeLookButton(centreGroup, tr("垂直"), "checkVert", false, 70);
    m_checkHori = officeLookButton(centreGroup, tr("水平"), "checkHori", false, 70);
    centreLayout->addWidget(m_checkVert);
    centreLayout->addWidget(m_checkHori);
    leftLayout->addWidget(centreGroup);

    // Page order.
    auto* orderGroup = flatGroup(left, tr("裁切顺序"), "groupBox_4");
    auto* orderLayout = new QVBoxLayout(orderGroup);
    m_columnFirst = officeLookButton(orderGroup, tr("先列后行"), "columnFirst", true, 70);
    m_rowFirst = officeLookButton(orderGroup, tr("先行后列"), "rowFirst", true, 70);
    orderLayout->addWidget(m_columnFirst);
    orderLayout->addWidget(m_rowFirst);
    leftLayout->addWidget(orderGroup);

    // Auto play.
    auto* playGroup = flatGroup(left, tr("自动播放"), "groupBox_5");
    auto* playLayout = new QHBoxLayout(playGroup);
    m_checkPlay = officeLookButton(playGroup, tr("间隔"), "checkPlay", false, 50);
    m_space = new QSpinBox(playGroup);
    m_space->setObjectName(QStringLiteral("space"));
    // In seconds. The upper end gives 10000 * 1000 = 10,000,000 ms in intervalMs, well within an
    // int.
    m_space->setRange(1, 10000);
    m_space->setValue(10);
    auto* seconds = new QLabel(tr("秒"), playGroup);
    seconds->setObjectName(QStringLiteral("label_2"));
    playLayout->addWidget(m_checkPlay);
    playLayout->addWidget(m_space);
    playLayout->addWidget(seconds);
    leftLayout->addWidget(playGroup);
    leftLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    columns->addWidget(left);

    // The preview and its bottom bar.
    auto* right = new QVBoxLayout;
    right->setObjectName(QStringLiteral("verticalLayout_5"));
    right->setSpacing(0);
    m_viewer = new VImageViewer(this);
    m_viewer->setObjectName(QStringLiteral("widget"));
    // The stretch gives the viewer all the height that the fixed bar of 30 pixels leaves.
    right->addWidget(m_viewer, 1);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("aaa"));
    bar->setFixedHeight(30);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setSpacing(6);
    barLayout->setContentsMargins(0, 0, 0, 0);
    auto* sheetLabel = new QLabel(tr("工作薄"), bar);
    sheetLabel->setObjectName(QStringLiteral("label"));
    m_sheets = new QComboBox(bar);
    m_sheets->setObjectName(QStringLiteral("sheets"));
    m_sheets->setStyleSheet(QLatin1String(kComboStyle));
    m_sheets->setMinimumWidth(120);
    m_currentPage = new QLineEdit(bar);
    m_currentPage->setObjectName(QStringLiteral("currentPage"));
    m_currentPage->setFixedWidth(40);
    m_currentPage->setAlignment(Qt::AlignCenter);
    m_totalPage = new QLabel(tr("共0页"), bar);
    m_totalPage->setObjectName(QStringLiteral("tatalPage"));
    barLayout->addWidget(sheetLabel);
    barLayout->addWidget(m_sheets);
    barLayout->addStretch();
    barLayout->addWidget(m_currentPage);
    barLayout->addWidget(m_totalPage);
    right->addWidget(bar);
    columns->addLayout(right, 8);
}

// A line edit passes Enter on after finishing its edit. Accepting it here stops it from reaching a
// parent, where a QDialog would press its default button and close the page in the middle of the
// settings.
void VExcelClipper::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    VDialogContentBase::keyPressEvent(event);
}

void VExcelClipper::getDialogSize(int& width, int& height)
{
    width = kPageWidth;
    height = kPageHeight;
}

// Entries 0 and 1 write a fixed size and lock both fields. Entry 2 unlocks them and keeps the
// numbers shown, so a custom size chosen after portrait starts at 794 by 1124. The size is written
// before the refresh, which reads it from the fields.
void VExcelClipper::on_pageBox_currentIndexChanged(int index)
{
    if (index == 0 || index == 1) {
        const QSize size = index == 0 ? kLandscape : kLandscape.transposed();
        m_width->setText(QString::number(size.width()));
        m_height->setText(QString::number(size.height()));
    }
    m_width->setEnabled(index == 2);
    m_height->setEnabled(index == 2);
    refreshPreview();
}

// Enlarges the page, never shrinks it, until 200 pixels remain between opposite margins. A custom
// width of 300 with left and right margins of 100 becomes max(300, 100 + 100 + 200) = 400. The
// refresh comes last so that it cuts with the corrected size.
void VExcelClipper::slot_parameters_changed()
{
    const QMargins m = marginsShown();
    m_width->setText(QString::number(std::max(fieldValue(m_width), m.left() + m.right() + kMinContent)));
    m_height->setText(QString::number(std::max(fieldValue(m_height), m.top() + m.bottom() + kMinContent)));
    refreshPreview();
}

// Takes the toggled signal of the boxes. The new state is not needed as an argument, because
// clipSettings reads it from the buttons.
void VExcelClipper::slot_parameters_changed(bool)
{
    slot_parameters_changed();
}

QMargins VExcelClipper::marginsShown() const
{
    return QMargins(fieldValue(m_leftMargin), fieldValue(m_topMargin), fieldValue(m_rightMargin),
                    fieldValue(m_bottomMargin));
}

// Cuts the chosen sheet with the settings as they stand and starts again at page 1, since an old
// page number may not exist in the new cut.
void VExcelClipper::refreshPreview()
{
    const int index = m_sheets->currentIndex();
    const st_ExcelClipStru clip = clipSettings();
    // Cleared first, so that without a valid sheet index the list is empty and the count is 0.
    m_previewPages.clear();
    if (index >= 0 && index < m_sheetList.size())
        m_previewPages = cutSheetPages(m_sheetList.at(index), clip);
    const int count = m_previewPages.size();
    m_totalPage->setText(tr("共%1页").arg(count));
    // With no pages the top stays at 1, so the range does not end below its bottom of 1.
    m_pageValidator->setTop(std::max(1, count));
    if (count > 0) {
        m_currentPage->setText(QStringLiteral("1"));
        m_prev->setEnabled(false);
        m_next->setEnabled(count != 1);
        // The list holds functions, not images: the second pair of parentheses calls the first one
        // to get its image. The other pages are not called until changedPage shows them.
        m_viewer->setImage(m_previewPages.first()());
    }
    updateMarginBounds(clip);
}

// Each margin may take what the opposite one and the 200 pixels of content leave. On a landscape
// page with a right margin of 50, the left one may reach 1124 - 50 - 200 = 874. Changing one
// margin therefore moves the limit of its opposite, and all four are set together.
void VExcelClipper::updateMarginBounds(const st_ExcelClipStru& clip)
{
    const QSize size = clip.pageSize;
    const QMargins m = clip.margins;
    // A bound below the bottom would refuse every value; 0 stays allowed.
    m_leftValidator->setTop(std::max(0, size.width() - m.right() - kMinContent));
    m_rightValidator->setTop(std::max(0, size.width() - m.left() - kMinContent));
    m_topValidator->setTop(std::max(0, size.height() - m.bottom() - kMinContent));
    m_bottomValidator->setTop(std::max(0, size.height() - m.top() - kMinContent));
}

// Checks the page size first, then left and right, then top and bottom, and reports only the first
// fault found. The fields' validators and clipSettingsProblem both have a say: the validators show
// which field is wrong, the latter judges the settings as a whole.
bool VExcelClipper::onOk()
{
    const st_ExcelClipStru clip = clipSettings();
    // A margin typed but never finished (its validator held the edit back)
    // is judged against the other fields as they stand now.
    updateMarginBounds(clip);
    // Anything but Acceptable is refused, so an empty field fails too. The text is copied because
    // validate takes it by a reference it may change.
    const auto refused = [](QLineEdit* field) {
        QString text = field->text();
        int position = 0;
        return !field->validator() || field->validator()->validate(text, position) != QValidator::Acceptable;
    };
    const QString problem = clipSettingsProblem(clip);
    QLineEdit* wrong = nullptr;
    QString message;
    // The kind of problem is recognised by its text: clipSettingsProblem must return exactly what
    // pageSizeProblemText gives for this size, or the case is treated as one of margins.
    if (refused(m_width) || refused(m_height) || problem == pageSizeProblemText(clip.pageSize)) {
        // The width is blamed unless the height is refused by its validator; if both are refused,
        // the height is named.
        wrong = refused(m_height) ? m_height : m_width;
        message = pageSizeProblemText(clip.pageSize);
    } else {
        // Of two opposite margins that together leave too little, the larger
        // one is taken for the wrong one (the first on a tie).
        const auto wrongOf = [&](QLineEdit* first, QLineEdit* second) -> QLineEdit* {
            const bool firstRefused = refused(first);
            const bool secondRefused = refused(second);
            // Landscape with left 600 and right 700 allows 1124 - 700 - 200 = 224 on the left and
            // 1124 - 600 - 200 = 324 on the right. Both are refused, and the right one is named
            // because 700 is larger.
            if (firstRefused && secondRefused)
                return fieldValue(second) > fieldValue(first) ? second : first;
            return firstRefused ? first : secondRefused ? second : nullptr;
        };
        wrong = wrongOf(m_leftMargin, m_rightMargin);
        if (!wrong)
            wrong = wrongOf(m_topMargin, m_bottomMargin);
        // Every margin has passed its own validator, yet the settings as a whole are rejected. The
        // right margin is named if no width is left between the margins, otherwise the bottom one.
        if (!wrong && !problem.isEmpty())
            wrong = clip.pageSize.width() - clip.margins.left() - clip.margins.right() <= 0 ? m_rightMargin
                                                                                             : m_bottomMargin;
        message = marginsProblemText();
    }
    // The message has been set by now even when nothing is wrong; only a field in wrong counts as
    // a failure.
    if (!wrong)
        return true;
    // The title is looked up in the translation context of VExcelMediaItem; tr would search that
    // of this class instead.
    VTipDlg::warning(this, QCoreApplication::translate("VExcelMediaItem", "Excel设置"), message);
    // Width and height are disabled unless the custom size is chosen, and a disabled field cannot
    // take the focus.
    if (wrong->isEnabled()) {
        wrong->setFocus();
        wrong->selectAll();
    }
    return false;
}

// Takes an index from 0. One outside the list is ignored, so the callers can pass the neighbour of
// the first or last page without checking.
void VExcelClipper::changedPage(int p)
{
    if (p < 0 || p >= m_previewPages.size())
        return;
    m_currentPage->setText(QString::number(p + 1));
    m_prev->setEnabled(p != 0);
    m_next->setEnabled(p != m_previewPages.size() - 1);
    m_viewer->setImage(m_previewPages.at(p)());
}

// The page field is the record of the current page. Showing 3, it stands for index 2, so the
// previous page is index 3 - 2 = 1, shown as 2. On page 1 the result is -1 and changedPage ignores
// it.
void VExcelClipper::slot_prev_clicked()
{
    changedPage(fieldValue(m_currentPage) - 2);
}

// The number shown, counted from 1, is already the index of the next page: 3 leads to index 3,
// shown as 4. On the last page it equals the count and is ignored.
void VExcelClipper::slot_next_clicked()
{
    changedPage(fieldValue(m_currentPage));
}

void VExcelClipper::slot_zoomin_clicked()
{
    m_viewer->zoomIn();
}

void VExcelClipper::slot_zoomout_clicked()
{
    m_viewer->zoomOut();
}

void VExcelClipper::slot_showMargin_toggled(bool on)
{
    if (on) {
        // The painter reads the margin fields each time it is called, so it follows later edits
        // without being set again.
        m_viewer->setOverlayPainter([this](QPainter& painter, const QRect& page) {
            const QMargins m = marginsShown();
            QPen pen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
            painter.setPen(pen);
            // Margins are added unscaled, so the rectangle must be in the same pixels as the
            // fields. For a page at 0 that is 1124 wide, margins of 50 put the vertical lines at
            // 50 and 1124 - 50 = 1074. Top plus height is used because QRect::bottom() lies one
            // pixel short of it.
            const int top = page.top() + m.top();
            const int bottom = page.top() + page.height() - m.bottom();
            const int left = page.left() + m.left();
            const int right = page.left() + page.width() - m.right();
            painter.drawLine(page.left(), top, page.left() + page.width(), top);
            painter.drawLine(page.left(), bottom, page.left() + page.width(), bottom);
            painter.drawLine(left, page.top(), left, page.top() + page.height());
            painter.drawLine(right, page.top(), right, page.top() + page.height());
        });
    } else {
        m_viewer->setOverlayPainter({});
    }
    m_viewer->update();
}

// Puts stored settings into the widgets, the reverse of clipSettings. Margins go first, because a
// changed page entry refreshes the preview at once and reads them.
void VExcelClipper::loadClipSettings(const st_ExcelClipStru& clip)
{
    m_leftMargin->setText(QString::number(clip.margins.left()));
    m_topMargin->setText(QString::number(clip.margins.top()));
    m_rightMargin->setText(QString::number(clip.margins.right()));
    m_bottomMargin->setText(QString::number(clip.margins.bottom()));
    // Types outside the combo are drawn to its ends: -1 selects landscape, 7 the custom size.
    m_pageBox->setCurrentIndex(std::clamp(clip.pageType, 0, 2));
    // Set after the entry, which unlocks the fields but leaves their numbers alone for a custom
    // page. The fixed sizes have been written by the index handler.
    if (clip.pageType == 2) {
        m_width->setText(QString::number(clip.pageSize.width()));
        m_height->setText(QString::number(clip.pageSize.height()));
    }
    // A box whose state changes here runs slot_parameters_changed, which may enlarge the size just
    // loaded if the margins leave less than 200 pixels.
    m_checkHori->setChecked(clip.hCenter);
    m_checkVert->setChecked(clip.vCenter);
    // The wanted button is checked rather than the other unchecked: an exclusive group does not
    // let its checked button be switched off directly.
    if (clip.downThenAcross)
        m_rowFirst->setChecked(true);
    else
        m_columnFirst->setChecked(true);
    // A custom size set after the index changed shows in the preview too.
    refreshPreview();
}

// Reads the fields as they are, even a margin its validator refuses; onOk depends on that to judge
// unfinished edits.
st_ExcelClipStru VExcelClipper::clipSettings() const
{
    st_ExcelClipStru clip;
    clip.margins = marginsShown();
    clip.pageType = m_pageBox->currentIndex();
    clip.pageSize = QSize(fieldValue(m_width), fieldValue(m_height));
    clip.hCenter = m_checkHori->isChecked();
    clip.vCenter = m_checkVert->isChecked();
    clip.downThenAcross = m_rowFirst->isChecked();
    return clip;
}

// A null item leaves the form's initial state, an interval of 10 seconds.
void VExcelClipper::loadAutoPlay(const VOfficeMedia* item)
{
    if (!item)
        return;
    m_checkPlay->setChecked(item->autoPlay());
    // Whole seconds only: 2500 ms shows as 2, and intervalMs then gives 2000. 500 ms divides to 0,
    // which the spin box raises to its minimum of 1.
    m_space->setValue(item->autoPlayInterval() / 1000);
}

bool VExcelClipper::autoPlayChecked() const
{
    return m_checkPlay->isChecked();
}

int VExcelClipper::intervalMs() const
{
    return m_space->value() * 1000;
}
