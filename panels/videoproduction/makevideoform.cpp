// The form of the video-production page: a scroll area holding a column of
// rows, each a frame of 30 pixels named as the page's code finds it.
#include "panels/videoproduction/makevideopage.h"

#include "ui/smallcontrols.h"
#include "ui/uilib/toolbutton.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Shared widths that line the rows up: a row has a margin of 9 and gaps of 6, so a list starts at
// 9 + 96 + 6 = 111 and ends at 111 + 223 = 334.
constexpr int kLabelWidth = 96;
constexpr int kComboWidth = 223;

// The videoRow property limits the row colours to the row frames: QLabel and QScrollArea are
// QFrames too, and a bare QFrame rule would reach them. The two names in the first rule must match
// the object names given in setupUi.
const char kPageStyle[] =
    "QScrollArea#scrollArea, QWidget#scrollAreaWidgetContents { background: #0b0b0b; border: none; }"
    "QFrame[videoRow=\"true\"] { background: #1d1d1d; color: #bbbbbb; border: none; }"
    "QLabel { color: #bbbbbb; background: transparent; }"
    "QLineEdit, QTimeEdit { background: #0b0b0b; color: #dddddd; border: 1px solid rgb(62,68,83);"
    " min-height: 20px; padding: 0 3px; }"
    "QLineEdit:focus, QTimeEdit:focus { border: 1px solid #2687FE; }";

const QString kSettingPanel = QStringLiteral(":/settingPanel/Resources/settingPanel/");

// Builds the rows one under the other in the order of the calls. It holds the content widget and
// its column without owning them and is needed only while the form is being built; Qt's parent
// links keep the widgets afterwards.
class Rows
{
public:
    Rows(QWidget* content, QVBoxLayout* column) : m_content(content), m_column(column) {}

    // Adds an empty row at the end of the column and hands its layout back through the reference,
    // so the caller's variable moves on to the new row. The frame is a child of the content widget
    // and goes with it.
    QFrame* row(const char* name, QHBoxLayout*& layout)
    {
        auto* frame = new QFrame(m_content);
        frame->setObjectName(QString::fromLatin1(name));
        // Set before the frame is first shown, since a style sheet is not evaluated again when a
        // property changes later.
        frame->setProperty("videoRow", true);
        frame->setFixedHeight(30);
        frame->setFrameShape(QFrame::NoFrame);
        layout = new QHBoxLayout(frame);
        layout->setContentsMargins(9, 0, 9, 0);
        layout->setSpacing(6);
        m_column->addWidget(frame);
        return frame;
    }

    // A caption (none leaves its room empty) and a list.
    QFrame* comboRow(const char* name, const QString& caption, const char* comboName, VComboBox*& combo)
    {
        QHBoxLayout* layout = nullptr;
        QFrame* frame = row(name, layout);
        // The spacer takes the caption's 96 pixels and the gap of 6 after it, so the list starts
        // at 111 with or without a caption.
        if (caption.isEmpty())
            layout->addSpacing(kLabelWidth + 6);
        else
            label(frame, layout, caption);
        combo = new VComboBox(frame);
        combo->setObjectName(QString::fromLatin1(comboName));
        combo->setFixedWidth(kComboWidth);
        layout->addWidget(combo);
        layout->addStretch(1);
        return frame;
    }

    // What pairRow needs for one field. edit points to the page's pointer that receives the new
    // field, so it must not be null.
    struct Number
    {
        QString caption;
        const char* name;
        QString text;
        QLineEdit** edit;
    };
    // Two centred number fields, each after its centred caption.
    QFrame* pairRow(const char* name, const Number& first, const Number& second)
    {
        QHBoxLayout* layout = nullptr;
        QFrame* frame = row(name, layout);
        // 72 pixels, a caption of 24 and a gap of 6 put the first field at 9 + 72 + 24 + 6 = 111,
        // in line with the lists of the other rows.
        layout->addSpacing(kLabelWidth - 24);
        // The braces copy both descriptions, but the copied edit still points to the page's own
        // member, which is how the field reaches it.
        for (const Number& n : {first, second})
            *n.edit = number(frame, layout, n.caption, n.name, n.text);
        layout->addStretch(1);
        return frame;
    }

    // A width of 0 or less leaves the label at its natural size.
    static QLabel* label(QFrame* row, QHBoxLayout* layout, const QString& text, int width = kLabelWidth)
    {
        auto* label = new QLabel(text, row);
        if (width > 0)
            label->setFixedWidth(width);
        layout->addWidget(label);
        return label;
    }

    // A centred number field with its centred caption before it.
    static QLineEdit* number(QFrame* row, QHBoxLayout* layout, const QString& caption, const char* name,
                             const QString& text)
    {
        auto* label = new QLabel(caption, row);
        label->setAlignment(Qt::AlignCenter);
        label->setFixedWidth(24);
        layout->addWidget(label);
        auto* edit = new QLineEdit(text, row);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAlignment(Qt::AlignCenter);
        edit->setFixedWidth(80);
        layout->addWidget(edit);
        return edit;
    }

    static VUILIB::VToolButton* checkBox(QFrame* row, QHBoxLayout* layout, const char* name, const QString& text)
    {
        auto* box = new VUILIB::VToolButton(row);
        box->setObjectName(QString::fromLatin1(name));
        box->setText(text);
        box->setCheckBox(QImage(kSettingPanel + QStringLiteral("btn_notcheck_dis_nor_hot_pre.png")),
                         QImage(kSettingPanel + QStringLiteral("btn_check_dis_nor_hot_pre.png")));
        // Without focus of its own the box does not take it from a number field being edited.
        box->setFocusPolicy(Qt::NoFocus);
        box->setFixedHeight(22);
        // 30 pixels beyond the measured text, so a longer translation widens the box instead of
        // being cut.
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(text) + 30);
        layout->addWidget(box);
        return box;
    }

private:
    QWidget* m_content;
    QVBoxLayout* m_column;
};

}  // namespace

// Creates the widgets but leaves the lists empty and the signals unconnected; the constructor sees
// to both afterwards, so values set here start no slot of the page.
void VMakeVideoPage::setupUi()
{
    setObjectName(QStringLiteral("VMakeVideoPage"));
    resize(415, 636);
    // The page's style sheet before its children: set afterwards it would
    // style every widget below once more.
    setStyleSheet(QString::fromLatin1(kPageStyle));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_ui.scrollArea = new QScrollArea(this);
    m_ui.scrollArea->setObjectName(QStringLiteral("scrollArea"));
    // The content follows the width of the viewport, so the rows stretch with the page and need no
    // horizontal scroll bar.
    m_ui.scrollArea->setWidgetResizable(true);
    m_ui.scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_ui.scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ui.scrollArea->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_ui.scrollArea);
    auto* content = new QWidget(m_ui.scrollArea);
    content->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // The gap of 1 lets the darker page show between rows as a dividing line.
    column->setSpacing(1);
    m_ui.scrollArea->setWidget(content);

    Rows rows(content, column);
    // Holds the layout of the last row() call, null before the first. comboRow and pairRow use a
    // layout of their own and leave l on the earlier row, so loose widgets can be added only
    // straight after row().
    QHBoxLayout* l = nullptr;

    m_ui.frame_Info = rows.row("frame_Info", l);
    Rows::label(m_ui.frame_Info, l, tr("名称："));
    m_ui.lineEdit_Name = new QLineEdit(m_ui.frame_Info);
    m_ui.lineEdit_Name->setObjectName(QStringLiteral("lineEdit_Name"));
    m_ui.lineEdit_Name->setFixedWidth(kComboWidth);
    l->addWidget(m_ui.lineEdit_Name);
    l->addStretch(1);

    m_ui.frame_Info_2 = rows.row("frame_Info_2", l);
    Rows::label(m_ui.frame_Info_2, l, tr("存储路径："));
    m_ui.lineEdit_path = new QLineEdit(m_ui.frame_Info_2);
    m_ui.lineEdit_path->setObjectName(QStringLiteral("lineEdit_path"));
    // Field 170, gap 6 and button 47 add up to 223, so the row ends where the lists do.
    m_ui.lineEdit_path->setFixedWidth(kComboWidth - 47 - 6);
    l->addWidget(m_ui.lineEdit_path);
    m_ui.pushButton = new VUILIB::VToolButton(m_ui.frame_Info_2);
    m_ui.pushButton->setObjectName(QStringLiteral("pushButton"));
    m_ui.pushButton->setFixedSize(47, 22);
    m_ui.pushButton->setText(tr("浏览"));
    l->addWidget(m_ui.pushButton);
    l->addStretch(1);

    m_ui.frame = rows.row("frame", l);
    m_ui.btnHigherChoose = new VUILIB::VToolButton(m_ui.frame);
    m_ui.btnHigherChoose->setObjectName(QStringLiteral("btnHigherChoose"));
    m_ui.btnHigherChoose->setText(tr("高级设置"));
    // The smaller font goes on before the width is measured below; the other order would size the
    // button for the old font.
    QFont small = m_ui.btnHigherChoose->font();
    small.setPointSize(8);
    m_ui.btnHigherChoose->setFont(small);
    m_ui.btnHigherChoose->setFocusPolicy(Qt::NoFocus);
    m_ui.btnHigherChoose->setFixedHeight(22);
    m_ui.btnHigherChoose->setMinimumWidth(m_ui.btnHigherChoose->fontMetrics().horizontalAdvance(tr("高级设置")) + 30);
    l->addWidget(m_ui.btnHigherChoose);
    l->addStretch(1);

    m_ui.frame_Label_10 = rows.comboRow("frame_Label_10", tr("合成区域："), "cmb_RecordRegion", m_ui.cmb_RecordRegion);

    m_ui.frame_TimeAction = rows.row("frame_TimeAction", l);
    // Same indent as a caption, so the boxes start under the lists.
    l->addSpacing(kLabelWidth + 6);
    m_ui.btn_View = Rows::checkBox(m_ui.frame_TimeAction, l, "btn_View", tr("在画布显示"));
    m_ui.btn_Edit = Rows::checkBox(m_ui.frame_TimeAction, l, "btn_Edit", tr("启动画布编辑"));
    l->addStretch(1);

    m_ui.frame_Info_3 =
        rows.pairRow("frame_Info_3", {QStringLiteral("X"), "lineEdit_X", QStringLiteral("0"), &m_ui.lineEdit_X},
                     {QStringLiteral("Y"), "lineEdit_Y", QStringLiteral("0"), &m_ui.lineEdit_Y});
    m_ui.frame_Info_4 = rows.pairRow("frame_Info_4", {tr("宽"), "lineEdit_W", QStringLiteral("1920"), &m_ui.lineEdit_W},
                                     {tr("高"), "lineEdit_H", QStringLiteral("1080"), &m_ui.lineEdit_H});
    m_ui.frame_Label_11 = rows.comboRow("frame_Label_11", tr("合成类型："), "cmb_RecordType", m_ui.cmb_RecordType);
    m_ui.frame_Label = rows.comboRow("frame_Label", tr("分辨率："), "cmb_videoSize", m_ui.cmb_videoSize);
    m_ui.frame_SelfSize =
        rows.pairRow("frame_SelfSize", {tr("宽"), "lineEdit_SizeW", QStringLiteral("1920"), &m_ui.lineEdit_SizeW},
                     {tr("高"), "lineEdit_SizeH", QStringLiteral("1080"), &m_ui.lineEdit_SizeH});
    m_ui.frame_Label_2 = rows.comboRow("frame_Label_2", tr("合成时长："), "cmb_VideoLength", m_ui.cmb_VideoLength);
    m_ui.frame_Label_3 = rows.comboRow("frame_Label_3", QString(), "cmb_LengthFile", m_ui.cmb_LengthFile);

    m_ui.frame_DesOrderTime = rows.row("frame_DesOrderTime", l);
    l->addSpacing(kLabelWidth + 6);
    m_ui.timeEdit_Lenth = new QTimeEdit(m_ui.frame_DesOrderTime);
    m_ui.timeEdit_Lenth->setObjectName(QStringLiteral("timeEdit_Lenth"));
    m_ui.timeEdit_Lenth->setDisplayFormat(QStringLiteral("HH:mm:ss:zzz"));
    m_ui.timeEdit_Lenth->setFixedWidth(kComboWidth);
    // One minute, until loadSettings puts its own value in.
    m_ui.timeEdit_Lenth->setTime(QTime(0, 1, 0));
    l->addWidget(m_ui.timeEdit_Lenth);
    l->addStretch(1);

    m_ui.frame_Label_5 = rows.comboRow("frame_Label_5", tr("视频码率："), "cmb_VideoRate", m_ui.cmb_VideoRate);
    m_ui.frame_Label_6 = rows.comboRow("frame_Label_6", tr("视频帧率："), "cmb_VideoFPS", m_ui.cmb_VideoFPS);
    m_ui.frame_Label_4 = rows.comboRow("frame_Label_4", tr("音频来源："), "cmb_AudioChoose", m_ui.cmb_AudioChoose);
    m_ui.frame_Label_8 = rows.comboRow("frame_Label_8", tr("音频码率："), "cmb_AudioRate", m_ui.cmb_AudioRate);
    m_ui.frame_Label_7 = rows.comboRow("frame_Label_7", tr("音频采样率："), "cmb_AudioSample", m_ui.cmb_AudioSample);

    m_ui.frame_Label_9 = rows.row("frame_Label_9", l);
    l->addStretch(1);
    m_ui.btnCreate = new QPushButton(tr("开始合成"), m_ui.frame_Label_9);
    m_ui.btnCreate->setObjectName(QStringLiteral("btnCreate"));
    m_ui.btnCreate->setMinimumSize(80, 22);
    m_ui.btnCreate->setStyleSheet(QStringLiteral("background:#257FED; color:white; border-radius: 5px;"));
    l->addWidget(m_ui.btnCreate);
    l->addStretch(1);
    // Takes the spare height, so the rows stay together at the top when others are hidden.
    column->addStretch(1);

    // The rows the fold button hides. Name, path, the fold button's own row and the create button
    // are left out and stay visible; a new setting row that should fold has to be added here.
    m_ui.advancedRows = {m_ui.frame_Label_10, m_ui.frame_TimeAction,   m_ui.frame_Info_3,   m_ui.frame_Info_4,
                         m_ui.frame_Label_11, m_ui.frame_Label,        m_ui.frame_SelfSize, m_ui.frame_Label_2,
                         m_ui.frame_Label_3,  m_ui.frame_DesOrderTime, m_ui.frame_Label_5,  m_ui.frame_Label_6,
                         m_ui.frame_Label_4,  m_ui.frame_Label_8,      m_ui.frame_Label_7};
}
