/*
 * Builds the table editor form: a row of control groups above a VTableView grid, with the handlers
 * that join the two. Changes travel both ways. A control's signal reaches an on_ slot, which
 * rewrites one role of the selected cells through applyToCells or calls the grid directly, and a
 * new current cell is copied back into the controls. The m_updating flag keeps that copying from
 * being written to the cells again. The stored bytes are read in the constructor and produced by
 * saveData with the same stream settings. renderTableImage uses a form that is not shown to turn
 * such bytes into a picture.
 */
#include "panels/table/tableform.h"

#include "panels/table/tablemodel.h"
#include "panels/table/tableview.h"
#include "ui/fontnames.h"
#include "ui/framedialog.h"
#include "ui/imageviewer.h"
#include "ui/tipdlg.h"
#include "ui/uilib/framebuttons.h"
#include "ui/uilib/toolbutton.h"
#include "ui/widgetsubclasses.h"

#include <QApplication>
#include <QBrush>
#include <QButtonGroup>
#include <QComboBox>
#include <QDataStream>
#include <QDebug>
#include <QFileDialog>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

// File names are appended straight to this prefix, so the closing slash is part of it.
const QString kStrips = QStringLiteral(":/subtitledialog/Resources/subtitledialog/");

// The sizes and counts the number fields take. The upper bound keeps a typed
// size or font from asking for a picture larger than memory holds.
constexpr int kLargestNumber = 1000;

// Each mask holds all the flags of one axis, so changeAlignment can clear the old choice on that
// axis, Justify and Baseline included, and leave the other axis alone.
constexpr int kHorizontalBits = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify;
constexpr int kVerticalBits = Qt::AlignTop | Qt::AlignBottom | Qt::AlignVCenter | Qt::AlignBaseline;

// The one chooser shared by all forms. It is returned by reference so that setFileChooser can
// replace it, and as a function-local static it is constructed on first use, whatever the start-up
// order of other globals.
VTableForm::FileChooser& fileChooser()
{
    static VTableForm::FileChooser chooser;
    return chooser;
}

// An installed chooser takes precedence; with none set, the Qt dialogs open in the current
// directory. The callers read an empty path as a cancelled choice.
QString chooseFile(QWidget* parent, const QString& title, const QString& filter, bool save)
{
    if (const VTableForm::FileChooser& chooser = fileChooser())
        return chooser(parent, title, filter, save);
    return save ? QFileDialog::getSaveFileName(parent, title, QStringLiteral("."), filter)
                : QFileDialog::getOpenFileName(parent, title, QStringLiteral("."), filter);
}

// Sets the object name and hands the widget back with its own type, so creation and naming fit in
// one expression. The name is functional: connectSlotsByName matches it with the middle part of
// the on_name_signal slots, so renaming a widget here without its slot silently cuts the
// connection.
template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The two-paragraph tooltip: the heading in bold with a colon, then the text.
QString tip(const QString& heading, const QString& text)
{
    return QStringLiteral("<html><head/><body><p><span style=\" font-weight:600;\">%1:</span></p><p>%2</p></body></html>")
        .arg(heading, text);
}

// A checkable button reports through toggled, which fires for setChecked in code as well as for a
// click.
VUILIB::VToolButton* toggle(QWidget* parent, const char* name, const QString& heading, const QString& text)
{
    auto* button = named(new VUILIB::VToolButton(parent), name);
    button->setFixedSize(26, 22);
    button->setCheckable(true);
    button->setToolTip(tip(heading, text));
    return button;
}

QPushButton* push(QWidget* parent, const char* name, const QString& label, const QString& heading,
                  const QString& text)
{
    auto* button = named(new QPushButton(label, parent), name);
    button->setToolTip(tip(heading, text));
    return button;
}

VColorButton* colour(QWidget* parent, const char* name, const QString& heading, const QString& text)
{
    auto* button = named(new VColorButton(parent), name);
    button->setFixedSize(40, 20);
    button->setToolTip(tip(heading, text));
    return button;
}

// Sets no limit on the input; the constructor gives these fields their validators.
QLineEdit* number(QWidget* parent, const char* name)
{
    auto* edit = named(new QLineEdit(parent), name);
    edit->setFixedWidth(30);
    return edit;
}

}  // namespace

// Takes effect for every form at once, existing ones included, since chooseFile looks the chooser
// up at each call. Passing an empty one brings the Qt dialogs back.
void VTableForm::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

// The order matters: buildForm must have created and named the children before connectSlotsByName
// can find them. From then on the slots are live, so values set further down can already run the
// handlers. The stored table is read only after the default font, validators, groups and menus are
// in place.
VTableForm::VTableForm(const QByteArray& data, QWidget* parent) : QWidget(parent)
{
    buildForm();
    QMetaObject::connectSlotsByName(this);

    // Pairs each button with the stem of its two picture files. For m_bold the stem "wenzijiacu"
    // gives btn_wenzijiacu_dis_nor_hot_pre.png and btn_selwenzijiacu_dis_nor_hot_pre.png, both
    // under kStrips.
    const std::pair<VUILIB::VToolButton*, const char*> strips[] = {
        {m_bold, "wenzijiacu"},       {m_italic, "wenzixieti"},        {m_underline, "wenzixiahuaxian"},
        {m_alignLeft, "wenzizuoduiqi"}, {m_alignHCenter, "wenzijuzhong"}, {m_alignRight, "wenziyouduiqi"},
        {m_alignTop, "wenzishang"},   {m_alignVCenter, "wenzizhong"},  {m_alignBottom, "wenzixia"},
    };
    for (const auto& [button, stem] : strips)
        button->setImage(kStrips + QStringLiteral("btn_%1_dis_nor_hot_pre.png").arg(QLatin1String(stem)),
                         kStrips + QStringLiteral("btn_sel%1_dis_nor_hot_pre.png").arg(QLatin1String(stem)));

    // These are only suggestions: the box is editable, so other sizes can be typed within the
    // validator's range.
    m_fontSize->addItems({"6", "8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "32",
                          "48", "72"});
    m_defaultFont = VTableModel::defaultFont();
    m_tableView->setFont(m_defaultFont);
    m_font->setCurrentText(m_defaultFont.family());
    m_fontSize->setCurrentText(QStringLiteral("12"));

    // One validator serves three inputs, with the form as its owner. It does not replace the
    // checks in the slots: an empty text or a 0 counts as unfinished input and can still stand in
    // the field.
    auto* validator = new QIntValidator(1, kLargestNumber, this);
    m_fontSize->setValidator(validator);
    for (QLineEdit* edit : {m_rowHeight, m_columnWidth})
        edit->setValidator(validator);
    // Either count may reach MaxCells by itself, because the other can be 1. The product of the
    // two is what counts, and the rowCount and columnCount slots check that.
    auto* counts = new QIntValidator(1, VTableModel::MaxCells, this);
    for (QLineEdit* edit : {m_rowCount, m_columnCount})
        edit->setValidator(counts);

    // Button groups are exclusive by default, so checking one button releases the one checked
    // before. Two groups are needed because a cell has one horizontal and one vertical alignment
    // at the same time.
    m_horizontalGroup = new QButtonGroup(this);
    for (QAbstractButton* button : {m_alignLeft, m_alignHCenter, m_alignRight})
        m_horizontalGroup->addButton(button);
    m_verticalGroup = new QButtonGroup(this);
    for (QAbstractButton* button : {m_alignTop, m_alignVCenter, m_alignBottom})
        m_verticalGroup->addButton(button);

    // The whole entry list is one translated string, while onInsertMenu and onEraseMenu compare
    // against each entry translated separately. A translation must therefore give the same words
    // in both places.
    m_insertMenu = new VMenu(tr("前插入行-后插入行-前插入列-后插入列"), this);
    m_eraseMenu = new VMenu(tr("删除行-删除列"), this);
    connect(m_insertMenu, &VMenu::clicked, this, &VTableForm::onInsertMenu);
    connect(m_eraseMenu, &VMenu::clicked, this, &VTableForm::onEraseMenu);
    m_insert->setMenu(m_insertMenu);
    m_erase->setMenu(m_eraseMenu);

    if (!data.isEmpty()) {
        // Version and byte order must stay equal to those in saveData, otherwise the bytes written
        // there would be read differently here.
        QDataStream stream(data);
        stream.setVersion(QDataStream::Qt_5_12);
        stream.setByteOrder(QDataStream::BigEndian);
        // The grid takes a form only whole, in one model reset; a form it
        // refuses leaves the default table without one.
        bool reset = false;
        // The lambda refers to the local flag, so the connection has to be cut before the flag
        // goes out of scope; a later model reset would otherwise write to a dead variable.
        const QMetaObject::Connection watch =
            connect(m_tableView->model(), &QAbstractItemModel::modelReset, this, [&reset] { reset = true; });
        m_tableView->readFrom(stream);
        disconnect(watch);
        m_dataAccepted = reset;
        if (!m_dataAccepted)
            qWarning() << "VTableForm: the table data does not read as a table; the default table is shown";
    }
    // Runs for the default table as well as for a loaded one, so the fields show the grid's real
    // values in both cases. Undo is switched on last, once the starting table is in place.
    showState();
    m_tableView->enableUndo();
}

VTableForm::~VTableForm() = default;

// Creates the widgets, names them and lays them out; Qt's parent links own them. No on_ slot is
// connected yet, which matters because the slots use m_tableView and that is created last. Member
// names, object names and slot names have to agree.
void VTableForm::buildForm()
{
    resize(800, 664);
    auto* rows = named(new QVBoxLayout(this), "verticalLayout");
    rows->setSpacing(6);
    rows->setContentsMargins(11, 11, 11, 11);
    auto* groups = new QHBoxLayout;
    rows->addLayout(groups);

    // 字体设置: family and size, then bold, italic, underline and wrap.
    auto* fontBox = named(new QGroupBox(tr("字体设置"), this), "groupBox");
    fontBox->setMaximumWidth(200);
    auto* fontRows = new QVBoxLayout(fontBox);
    auto* fontLine = new QHBoxLayout;
    m_font = named(new VFontComboBox(fontBox), "font");
    m_fontSize = named(new QComboBox(fontBox), "fontSize");
    m_fontSize->setEditable(true);
    m_fontSize->setFixedWidth(60);
    fontLine->addWidget(m_font);
    fontLine->addWidget(m_fontSize);
    fontRows->addLayout(fontLine);
    auto* styleLine = new QHBoxLayout;
    styleLine->setSpacing(4);
    m_bold = toggle(fontBox, "bold", tr("加粗"), tr("将文本加粗"));
    m_italic = toggle(fontBox, "italic", tr("斜体"), tr("将文本变为斜体"));
    m_underline = toggle(fontBox, "underline", tr("下划线"), tr("为文本添加下划线"));
    m_autoLine = named(new VCheckButton(fontBox), "autoLine");
    m_autoLine->setText(tr("自动换行"));
    m_autoLine->setMinimumWidth(85);
    m_autoLine->setToolTip(tip(tr("自动换行"), tr("垂直拉伸单元格,是否启用自动换行")));
    // The list type is spelled out because the buttons have different classes, and a plain braced
    // list could not deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{m_bold, m_italic, m_underline, m_autoLine})
        styleLine->addWidget(w);
    fontRows->addLayout(styleLine);
    groups->addWidget(fontBox);

    // 颜色设置: background, font and border colour.
    auto* colourBox = named(new QGroupBox(tr("颜色设置"), this), "groupBox_2");
    auto* colourGrid = new QGridLayout(colourBox);
    m_backColor = colour(colourBox, "backColor", tr("背景颜色"), tr("点击设置背景颜色"));
    m_fontColor = colour(colourBox, "fontColor", tr("字体颜色"), tr("点击设置字体颜色"));
    m_bordColor = colour(colourBox, "bordColor", tr("边框颜色"), tr("设置边框颜色"));
    const std::pair<QString, VColorButton*> colours[] = {
        {tr("背景"), m_backColor}, {tr("字体"), m_fontColor}, {tr("边框"), m_bordColor}};
    int row = 0;
    for (const auto& [label, button] : colours) {
        colourGrid->addWidget(new QLabel(label, colourBox), row, 0);
        colourGrid->addWidget(button, row, 1);
        ++row;
    }
    groups->addWidget(colourBox);

    // 对齐设置: top, middle, bottom over left, centre, right.
    auto* alignBox = named(new QGroupBox(tr("对齐设置"), this), "groupBox_3");
    auto* alignGrid = new QGridLayout(alignBox);
    m_alignTop = toggle(alignBox, "alignTop", tr("顶端对齐"), tr("沿顶端对齐文字"));
    m_alignVCenter = toggle(alignBox, "alignVCenter", tr("居中对齐"), tr("对齐文本,使其在单元格中上下居中"));
    m_alignBottom = toggle(alignBox, "alignBottom", tr("底端对齐"), tr("沿着底端对齐文字"));
    m_alignLeft = toggle(alignBox, "alignLeft", tr("左对齐"), tr("将文本靠左对齐"));
    m_alignHCenter = toggle(alignBox, "alignHCenter", tr("居中"), tr("将文本居中"));
    m_alignRight = toggle(alignBox, "alignRight", tr("右对齐"), tr("将文本靠右对齐"));
    alignGrid->addWidget(m_alignTop, 0, 0);
    alignGrid->addWidget(m_alignVCenter, 0, 1);
    alignGrid->addWidget(m_alignBottom, 0, 2);
    alignGrid->addWidget(m_alignLeft, 1, 0);
    alignGrid->addWidget(m_alignHCenter, 1, 1);
    alignGrid->addWidget(m_alignRight, 1, 2);
    groups->addWidget(alignBox);

    // 行列设置: counts and sizes.
    auto* countBox = named(new QGroupBox(tr("行列设置"), this), "groupBox_4");
    auto* countGrid = new QGridLayout(countBox);
    m_rowCount = number(countBox, "rowCount");
    m_rowHeight = number(countBox, "rowHeight");
    m_columnCount = number(countBox, "columnCount");
    m_columnWidth = number(countBox, "columnWidth");
    const std::pair<QString, QLineEdit*> fields[] = {
        {tr("行数"), m_rowCount}, {tr("行高"), m_rowHeight}, {tr("列数"), m_columnCount}, {tr("列宽"), m_columnWidth}};
    // Two label and field pairs go on each grid row. For i = 3, the column width, the row is 3 / 2
    // = 1, the label column is (3 % 2) * 2 = 2 and the field column is 3.
    for (int i = 0; i < 4; ++i) {
        countGrid->addWidget(new QLabel(fields[i].first, countBox), i / 2, (i % 2) * 2);
        countGrid->addWidget(fields[i].second, i / 2, (i % 2) * 2 + 1);
    }
    groups->addWidget(countBox);

    // 其它设置: insert, erase / merge, preview / load, save.
    auto* otherBox = named(new QGroupBox(tr("其它设置"), this), "groupBox_5");
    auto* otherGrid = new QGridLayout(otherBox);
    m_insert = push(otherBox, "insert", tr("插入"), tr("插入"), tr("点击按钮，可选择在当前位置插入一行或一列单元格"));
    m_erase = push(otherBox, "erase", tr("删除"), tr("删除"), tr("点击按钮，可选择删除当前行或列"));
    m_merge = push(otherBox, "merge", tr("合并"), tr("合并"), tr("合并选中的单元格"));
    m_scan = push(otherBox, "scan", tr("预览"), tr("预览"), tr("预览当前编辑的表格"));
    m_load = push(otherBox, "load", tr("加载"), tr("加载"), tr("从外部加载表格文件"));
    m_save = push(otherBox, "save", tr("保存"), tr("保存"), tr("保持当前表格数据"));
    // The position in this array fixes the place in a grid two columns wide: m_scan at index 3
    // lands in row 1, column 1, and m_load at index 4 starts row 2.
    QPushButton* const order[] = {m_insert, m_erase, m_merge, m_scan, m_load, m_save};
    for (int i = 0; i < 6; ++i)
        otherGrid->addWidget(order[i], i / 2, i % 2);
    groups->addWidget(otherBox);

    m_tableView = named(new VTableView(this), "tableView");
    m_tableView->setMinimumWidth(60);
    // The stretch factor gives the extra height of a larger window to the grid, while the groups
    // above keep theirs.
    rows->addWidget(m_tableView, 1);
}

// Copies the values that belong to the whole grid, not to a cell, into the controls. Setting a
// line edit's text in code does not emit editingFinished, so the count and size slots do not run
// in answer.
void VTableForm::showState()
{
    m_bordColor->setColor(m_tableView->gridColor());
    m_fontColor->setColor(m_tableView->fontColor());
    m_backColor->setColor(m_tableView->backgroundColor());
    m_rowCount->setText(QString::number(m_tableView->rowCount()));
    m_columnCount->setText(QString::number(m_tableView->columnCount()));
    m_rowHeight->setText(QString::number(m_tableView->defaultRowHeight()));
    m_columnWidth->setText(QString::number(m_tableView->defaultColumnWidth()));
}

// Writes the form that the constructor reads back. Any change to the stream settings has to be
// made in both, and would make bytes already stored unreadable.
QByteArray VTableForm::saveData() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_12);
    stream.setByteOrder(QDataStream::BigEndian);
    m_tableView->writeTo(stream);
    return bytes;
}

QImage VTableForm::renderImage() const
{
    return m_tableView->renderImage();
}

// ---- cell controls ------------------------------------------------------------

void VTableForm::applyToCells(const std::function<void(VTableModel*, const QModelIndex&)>& change)
{
    // The controls are being filled from the current cell, and their change signals arrive here
    // just as a user's would. Without this return, merely moving to another cell would write its
    // format over the selection.
    if (m_updating)
        return;
    m_tableView->applyToSelection(change);
}

// Reads each cell's font, changes one property and stores the font again, so the other properties
// survive cell by cell. Making a selection of 12 and 20 point cells bold keeps both sizes. A cell
// without a usable font starts from m_defaultFont.
void VTableForm::changeFont(const std::function<void(QFont&)>& change)
{
    applyToCells([this, change](VTableModel* model, const QModelIndex& index) {
        const QVariant value = model->data(index, Qt::FontRole);
        QFont font = value.isValid() && value.canConvert<QFont>() ? value.value<QFont>() : m_defaultFont;
        change(font);
        model->setData(index, font, Qt::FontRole);
    });
}

// Clears the flags of one axis and sets the new one. A cell at left and bottom, 0x41, set to top
// becomes 0x41 & ~0x1E0 = 0x01, then 0x01 | 0x20 = 0x21, so it stays left. A cell with no
// alignment reads as 0 and ends up with the new flag alone.
void VTableForm::changeAlignment(int mask, int bit)
{
    applyToCells([mask, bit](VTableModel* model, const QModelIndex& index) {
        const int alignment = model->data(index, Qt::TextAlignmentRole).toInt();
        model->setData(index, (alignment & ~mask) | bit, Qt::TextAlignmentRole);
    });
}

void VTableForm::on_font_currentTextChanged(const QString& text)
{
    changeFont([text](QFont& font) { font.setFamily(text); });
}

// The signal comes with every edit of the text, not only when typing is done, so half-typed input
// arrives too. Empty text and numbers outside 1 to kLargestNumber are dropped here; typing 24 into
// an empty box applies 2 first and then 24.
void VTableForm::on_fontSize_currentTextChanged(const QString& text)
{
    bool ok = false;
    const int size = text.toInt(&ok);
    if (!ok || size <= 0 || size > kLargestNumber)
        return;
    changeFont([size](QFont& font) { font.setPointSize(size); });
}

void VTableForm::on_bold_toggled(bool checked)
{
    changeFont([checked](QFont& font) { font.setBold(checked); });
}

void VTableForm::on_italic_toggled(bool checked)
{
    changeFont([checked](QFont& font) { font.setItalic(checked); });
}

void VTableForm::on_underline_toggled(bool checked)
{
    changeFont([checked](QFont& font) { font.setUnderline(checked); });
}

// Stores the flag per cell; VTableDelegate::paint reads the same role to decide whether the text
// wraps.
void VTableForm::on_autoLine_toggled(bool checked)
{
    applyToCells([checked](VTableModel* model, const QModelIndex& index) {
        model->setData(index, checked, VTableModel::WrapRole);
    });
}

// Takes the colour the button holds when the click arrives. It goes to the selected cells as a
// brush, and also to the grid as its own background colour, which showState later reads back into
// the button.
void VTableForm::on_backColor_clicked()
{
    const QColor color = m_backColor->color();
    applyToCells([color](VTableModel* model, const QModelIndex& index) {
        model->setData(index, QBrush(color, Qt::SolidPattern), Qt::BackgroundRole);
    });
    m_tableView->setBackgroundColor(color);
}

// Works like the background: the selected cells get a brush in the foreground role, and the grid
// keeps the colour as its font colour.
void VTableForm::on_fontColor_clicked()
{
    const QColor color = m_fontColor->color();
    applyToCells([color](VTableModel* model, const QModelIndex& index) {
        model->setData(index, QBrush(color, Qt::SolidPattern), Qt::ForegroundRole);
    });
    m_tableView->setFontColor(color);
}

// The border colour is a property of the grid as a whole, so the selection plays no part.
void VTableForm::on_bordColor_clicked()
{
    m_tableView->setGridColor(m_bordColor->color());
}

// Switching within a group toggles two buttons, the old one off and the new one on. Only the one
// going on writes, so a click makes a single alignment change; the other five alignment slots
// follow the same rule.
void VTableForm::on_alignLeft_toggled(bool checked)
{
    if (checked)
        changeAlignment(kHorizontalBits, Qt::AlignLeft);
}

void VTableForm::on_alignHCenter_toggled(bool checked)
{
    if (checked)
        changeAlignment(kHorizontalBits, Qt::AlignHCenter);
}

void VTableForm::on_alignRight_toggled(bool checked)
{
    if (checked)
        changeAlignment(kHorizontalBits, Qt::AlignRight);
}

void VTableForm::on_alignTop_toggled(bool checked)
{
    if (checked)
        changeAlignment(kVerticalBits, Qt::AlignTop);
}

void VTableForm::on_alignVCenter_toggled(bool checked)
{
    if (checked)
        changeAlignment(kVerticalBits, Qt::AlignVCenter);
}

void VTableForm::on_alignBottom_toggled(bool checked)
{
    if (checked)
        changeAlignment(kVerticalBits, Qt::AlignBottom);
}

// ---- the current cell -----------------------------------------------------------

void VTableForm::on_tableView_currentIndexChanged(const QModelIndex& current, const QModelIndex&)
{
    // With no current cell there is nothing to show, and the controls keep their last state.
    if (!current.isValid())
        return;
    // Must be set before the first control changes and cleared after the last. Each path past this
    // point has to reach the clearing line, or the cell controls would stop having any effect.
    m_updating = true;
    const QVariant fontValue = current.data(Qt::FontRole);
    const QFont font = fontValue.isValid() && fontValue.canConvert<QFont>() ? fontValue.value<QFont>() : m_defaultFont;
    m_font->setCurrentText(font.family());
    m_fontSize->setCurrentText(QString::number(font.pointSize()));
    m_bold->setChecked(font.bold());
    m_italic->setChecked(font.italic());
    m_underline->setChecked(font.underline());
    m_autoLine->setChecked(current.data(VTableModel::WrapRole).toBool());
    const QVariant alignValue = current.data(Qt::TextAlignmentRole);
    // 0x41 is AlignLeft | AlignBottom, the same fallback VTableDelegate::createEditor uses, so the
    // buttons agree with the editor for a cell without an alignment of its own.
    const int alignment = alignValue.isValid() ? alignValue.toInt() : 0x41;
    // In an exclusive group setChecked(false) on the checked button is ignored; the old button is
    // released when the new one is checked. The order of these calls therefore does not affect the
    // result.
    m_alignLeft->setChecked(alignment & Qt::AlignLeft);
    m_alignHCenter->setChecked(alignment & Qt::AlignHCenter);
    m_alignRight->setChecked(alignment & Qt::AlignRight);
    m_alignTop->setChecked(alignment & Qt::AlignTop);
    m_alignBottom->setChecked(alignment & Qt::AlignBottom);
    m_alignVCenter->setChecked(alignment & Qt::AlignVCenter);
    m_updating = false;
}

// ---- counts and sizes -------------------------------------------------------------

void VTableForm::on_tableView_rowCountChanged_s(int, int newCount)
{
    // Keeps the field in step when the count changes by other means, such as the insert menu.
    // Setting the text does not emit editingFinished, so this does not lead back into
    // on_rowCount_editingFinished.
    m_rowCount->setText(QString::number(newCount));
}

void VTableForm::on_tableView_columnCountChanged_s(int, int newCount)
{
    m_columnCount->setText(QString::number(newCount));
}

// editingFinished also comes when the field merely loses focus, so an unchanged count is ignored.
// Empty text converts to 0 and is caught by the same test.
void VTableForm::on_rowCount_editingFinished()
{
    const int rows = m_rowCount->text().toInt();
    if (rows < 1 || rows == m_tableView->rowCount())
        return;
    // The product is formed in 64 bits so that it cannot overflow before the comparison. The
    // message spells the limit out in digits, so it has to be edited along with MaxCells.
    if (qint64(rows) * m_tableView->columnCount() > VTableModel::MaxCells) {
        VTipDlg::warning(this, tr("提示"), tr("单元格数量不能高于2000"), VFrameDialog::Ok);
        return;
    }
    m_tableView->setRowCount(rows);
}

// The mirror of the row count: the new number of columns is multiplied by the present number of
// rows, and a table over the limit leaves the grid as it is.
void VTableForm::on_columnCount_editingFinished()
{
    const int columns = m_columnCount->text().toInt();
    if (columns < 1 || columns == m_tableView->columnCount())
        return;
    if (qint64(columns) * m_tableView->rowCount() > VTableModel::MaxCells) {
        VTipDlg::warning(this, tr("提示"), tr("单元格数量不能高于2000"), VFrameDialog::Ok);
        return;
    }
    m_tableView->setColumnCount(columns);
}

// Empty text converts to 0, which the test keeps away from the grid.
void VTableForm::on_rowHeight_editingFinished()
{
    const int height = m_rowHeight->text().toInt();
    if (height >= 1)
        m_tableView->setDefaultRowHeight(height);
}

void VTableForm::on_columnWidth_editingFinished()
{
    const int width = m_columnWidth->text().toInt();
    if (width >= 1)
        m_tableView->setDefaultColumnWidth(width);
}

// ---- menus and buttons ------------------------------------------------------------

void VTableForm::onInsertMenu(const QString& entry)
{
    // The entry is recognised by its translated text, and whatever matches none of the three tests
    // inserts a column after. A new menu entry needs its own branch ahead of the last one.
    if (entry == tr("前插入行"))
        m_tableView->insertRow(true);
    else if (entry == tr("后插入行"))
        m_tableView->insertRow(false);
    else if (entry == tr("前插入列"))
        m_tableView->insertColumn(true);
    else
        m_tableView->insertColumn(false);
}

// Anything but the row entry removes columns, so an entry added to this menu must be tested for
// before the else.
void VTableForm::onEraseMenu(const QString& entry)
{
    if (entry == tr("删除行"))
        m_tableView->removeRows();
    else
        m_tableView->removeColumns();
}

void VTableForm::on_merge_clicked()
{
    m_tableView->mergeOrSplit();
}

// Shows a picture rendered at the moment of the click, by the same grid call that renderImage
// uses, in a dialog that blocks until it is closed.
void VTableForm::on_scan_clicked()
{
    auto* viewer = new VImageViewer;
    viewer->setImage(m_tableView->renderImage());
    VFrameDialog dialog(tr("预览"), viewer, this, VFrameDialog::Ok, VFrameDialog::NoButton, 10, false,
                        QMargins(20, 26, 20, 26));
    dialog.exec(this);
}

void VTableForm::on_load_clicked()
{
    const QString path = chooseFile(
        this, tr("打开文件"), tr("表格") + QStringLiteral("(*.vmdtf *.xlsx *.xls *.xla *.xlm *.xlt *.xll *.wks)"), false);
    if (path.isEmpty())
        return;
    // Only the form's own format goes through loadFile; the spreadsheet types offered by the
    // filter go to importExcel. A loaded table can bring its own colours, counts and sizes, so the
    // controls are refreshed after it.
    if (path.endsWith(QLatin1String(".vmdtf"))) {
        m_tableView->loadFile(path);
        showState();
    } else {
        m_tableView->importExcel(path);
    }
}

void VTableForm::on_save_clicked()
{
    const QString path = chooseFile(this, tr("保存文件"), tr("表格") + QStringLiteral("(*.vmdtf)"), true);
    if (!path.isEmpty())
        m_tableView->saveFile(path);
}

// ---- rendering for the media item ------------------------------------------------

QImage renderTableImage(const QByteArray& data)
{
    // Widgets may only be used on the thread of a QApplication. The cast gives null both when
    // there is no application object and when it is not a widget application, and the || then
    // skips the second test, which would dereference that object.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
        qWarning() << "renderTableImage: tables are rendered on the main thread of a widget application only";
        return {};
    }
    // The form has no parent and is not shown; it lives just long enough to read the bytes and
    // draw them. Refused data gives a null image, so the caller does not get a picture of the
    // default table in its place.
    const VTableForm form(data, nullptr);
    if (!form.dataAccepted())
        return {};
    return form.renderImage();
}
