/*
 * Edits a subtitle's text, font, colours, alignment, scrolling and area, with a running preview
 * painted on the page itself. Controls write into m_format and a few members; a change that could
 * enlarge the image is first tried by checkSize and, when refused, the control goes back to its
 * last accepted value. Accepted changes meet in refreshPreview, which updates the size boxes and
 * renders, while a timer steps the animation. Three flags steer the handlers while values are
 * loaded: one holds back refreshes, one the box limits, one the size checks. setData loads an
 * item, and onApply writes the form back to it.
 */
#include "dialogs/subtitledlg.h"

#include "core/appfolders.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "dialogs/pageform.h"
#include "media/subtitlemediaitem.h"
#include "media/textimage.h"
#include "model/videoplayerloader.h"
#include "platform/memoryfigures.h"
#include "ui/fontnames.h"
#include "ui/smallcontrols.h"
#include "ui/tipdlg.h"
#include "ui/uilib/colordialogs.h"
#include "ui/uilib/orderlist.h"
#include "ui/uilib/toolbutton.h"

#include <QFontComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

using PageForm::named;
using PageForm::styleStrip;
using PageForm::tip;

constexpr int kPageWidth = 892;
constexpr int kPageHeight = 607;
constexpr int kStartFontSize = 40;
// The lower bound is applied when a size is committed, not while it is typed; the upper one is the
// size box's validator.
constexpr int kMinFontSize = 10;
constexpr int kMaxFontSize = 500;
// Limits of the width and height boxes, tested in areaBoxChanged.
constexpr int kMaxAreaWidth = 3840;
constexpr int kMaxAreaHeight = 2160;
// Limits for the measured text when it scrolls; still text is held to m_staticLimits instead.
constexpr int kScrollMaxWidth = 7680;
constexpr int kScrollMaxHeight = 4320;
constexpr int kPreviewPeriodMs = 30;
// An adapter texture must exceed this on both sides before readStaticLimits believes it.
constexpr int kMinTextureSide = 100;

const QString kImages = QStringLiteral(":/subtitledialog/Resources/subtitledialog/");

// Horizontal and vertical alignment codes, as the toolkit's alignment flags.
constexpr int kLeft = 1, kRight = 2, kHCentre = 4;
constexpr int kTop = 32, kBottom = 64, kVCentre = 128;

// Makes a line one pixel thick: the fixed height or width gives the thickness, and the style
// sheet's background gives the colour, as the border is off.
QFrame* borderLine(const char* name, QFrame::Shape shape, QWidget* parent)
{
    auto* line = named(new QFrame(parent), name);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    if (shape == QFrame::HLine)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("QFrame{background-color: #55575e; border: none;}"));
    return line;
}

}  // namespace

VSubtitle::VSubtitle()
{
    setObjectName(QStringLiteral("VSubtitle"));
    // The probe is run anew at each check, so the answer follows the memory free at that moment.
    m_memoryProbe = [] { return OstPlatform::readMemoryFigures().availableBytes; };
    m_preview = new VTextImage(this);

    // Building: handlers the building raises only record values.
    buildForm();
    connectControls();

    // The start text is the configured company name, cut to the longest text a subtitle may carry,
    // or the record's default when none is set.
    const QString start = VFileIniManager::instance()->value(QStringLiteral("company name"), 0);
    m_text->setPlainText(start.isEmpty() ? SubtitleProp().text : start.left(kMaxSubtitleText));

    // setChecked raises toggled but not clicked, so on_btn_clicked does not run here and the
    // alignment codes are not touched.
    m_left->setChecked(true);
    m_vmiddle->setChecked(true);
    fillLists();

    // The start format: white, the chooser's family at 40 points, a light
    // weight; no background, which reads as opaque black until one is chosen.
    m_format.setForeground(QBrush(Qt::white));
    m_format.setFontFamily(m_fontBox->currentFont().family());
    m_format.setFontPointSize(kStartFontSize);
    m_format.setFontWeight(20);

    // The accepted state that a refused change returns to: the text and the size must match what
    // the form now shows.
    m_candidate = m_format;
    m_lastText = m_text->toPlainText();
    m_lastFontSize = kStartFontSize;
    m_background.load(kImages + QStringLiteral("trans_bkimg.png"));
    // Called directly rather than through refreshAndRepaint, which does nothing while refreshes
    // are held back.
    refreshPreview();
    update();
    // From here on the handlers work in full: they refresh, hold the boxes to their limits and
    // check sizes.
    m_refreshSuppressed = false;
    m_areaSuppressed = false;
    m_checksOn = true;

    readStaticLimits();
}

VSubtitle::~VSubtitle()
{
    if (m_timerId)
        killTimer(m_timerId);
}

// Creates the widgets and lays them out in rows; signals are connected afterwards in
// connectControls, and the lists are filled after that, so that the fill reaches the handlers.
void VSubtitle::buildForm()
{
    resize(kPageWidth, kPageHeight);
    setMinimumSize(0, 0);
    setMaximumSize(8000, 6000);
    auto* rows = named(new QVBoxLayout(this), "verticalLayout");
    rows->setSpacing(19);
    rows->setContentsMargins(0, 0, 0, 0);

    // Row 1: font, size, colours, style and alignment.
    auto* style = new QHBoxLayout;
    style->setSpacing(6);
    m_fontBox = named(new VFontComboBox(this), "fontComboBox");
    m_fontBox->setFixedSize(150, 22);
    m_fontBox->setEditable(false);
    m_fontBox->setCurrentFont(QFont(tr("微软雅黑")));
    m_fontSize = named(new VComboBox(this), "cbFontSize");
    m_fontSize->setFixedSize(80, 22);
    m_fontSize->setEditable(true);
    // A typed size is used without being added to the list.
    m_fontSize->setInsertPolicy(QComboBox::NoInsert);
    m_fontSize->setValidator(new VUILIB::VIntValidator(0, kMaxFontSize, m_fontSize));
    m_fontSize->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item { min-height: 22px; }"));
    m_textColour = named(new VUILIB::VColorSelectBtn(this), "btnFColor");
    m_textColour->setFixedSize(26, 22);
    m_textColour->setImage(kImages + QStringLiteral("FColor.png"), 4);
    // The six alignment buttons made with this are kept exclusive by on_btn_clicked, which unticks
    // the others of the same direction.
    auto styleButton = [this](const char* name, const char* part, const QString& tooltip) {
        auto* b = named(new VUILIB::VToolButton(this), name);
        b->setMinimumSize(26, 22);
        b->setImage(styleStrip(part, false), styleStrip(part, true));
        b->setAutoDefault(false);
        b->setToolTip(tooltip);
        return b;
    };
    m_bold = styleButton("btnBold", "jiacu", tip(tr("加粗:"), tr("将文本加粗")));
    m_italic = styleButton("btnItal", "xieti", tip(tr("斜体") + ':', tr("将文本变为斜体")));
    m_underline = styleButton("btnUnder", "xiahuaxian", tip(tr("下划线") + ':', tr("为文本添加下划线")));
    m_left = styleButton("btnLeft", "zuoduiqi", tip(tr("左对齐") + ':', tr("将文本靠左对齐")));
    m_middle = styleButton("btnMiddle", "juzhong", tip(tr("居中") + ':', tr("将文本居中")));
    m_right = styleButton("btnRight", "youduiqi", tip(tr("右对齐") + ':', tr("将文本靠右对齐")));
    m_top = styleButton("btnTop", "shang", tip(tr("顶端对齐") + ':', tr("沿顶端对齐文字")));
    m_vmiddle = styleButton("btnVMiddle", "zhong", tip(tr("居中对齐") + ':', tr("对齐文本,使其在单元格中上下居中")));
    m_vmiddle->setMinimumSize(27, 22);
    m_bottom = styleButton("btnBottom", "xia", tip(tr("底端对齐") + ':', tr("沿着底端对齐文字")));
    auto* backLabel = named(new QLabel(tr("颜色背景"), this), "label_3");
    backLabel->setMaximumWidth(80);
    m_backColour = named(new VUILIB::VColorSelectBtn(this), "btnBKColor");
    m_backColour->setFixedSize(26, 22);
    m_backColour->setImage(kImages + QStringLiteral("icon_bgcolor.png"), 4);
    m_backColour->setColor(Qt::white);
    m_transparent = named(new VUILIB::VToolButton(this), "btnTransparent");
    m_transparent->setFixedSize(16, 16);
    m_transparent->setImage1(kImages + QStringLiteral("btn_transparent_dis_nor_hot_pre.png"));
    m_transparent->setAutoDefault(false);
    m_transparent->setToolTip(tip(tr("背景透明") + ':', tr("背景颜色设置为透明")));
    auto* timeLabel = named(new QLabel(tr("默认播放时长"), this), "label_2");
    m_playTime = named(new QTimeEdit(this), "playTime");
    m_playTime->setFixedSize(90, 20);
    m_playTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_playTime->setToolTip(tip(tr("默认播放时长") + ':', tr("设置默认的播放时间")));
    for (QWidget* w : std::initializer_list<QWidget*>{m_fontBox, m_fontSize, m_textColour, m_bold, m_italic,
                                                      m_underline, m_left, m_middle, m_right, m_top, m_vmiddle,
                                                      m_bottom, backLabel, m_backColour, m_transparent, timeLabel,
                                                      m_playTime})
        style->addWidget(w);
    style->addStretch();
    rows->addLayout(style);
    // The play time is hidden but still in use: setData puts the item's duration into it and
    // getParam reads it back, so a hidden value survives an edit.
    timeLabel->hide();
    m_playTime->hide();

    // Row 2: scrolling and the area.
    auto* scrolling = new QHBoxLayout;
    scrolling->setSpacing(10);
    auto* scrollLabel = named(new QLabel(tr("滚动方式"), this), "label");
    QFont small = font();
    small.setPixelSize(13);
    m_scroll = named(new QComboBox(this), "cbScroll");
    m_scroll->setFixedSize(90, 22);
    m_scroll->setFont(small);
    m_speedLabel = named(new QLabel(tr("   滚动速度"), this), "lblScrollSpeed");
    m_speed = named(new QComboBox(this), "cbScrollSpeed");
    m_speed->setFixedSize(50, 22);
    m_speed->setFont(small);
    m_setArea = named(new VUILIB::VToolButton(this), "cbSetArea");
    m_setArea->setText(tr("设置区域"));
    m_setArea->setCheckBoxD();
    m_setArea->setAutoDefault(false);
    m_setArea->setMinimumSize(90, 22);
    m_width = named(new QLineEdit(this), "edtWidth");
    m_height = named(new QLineEdit(this), "edtHeight");
    for (QLineEdit* box : {m_width, m_height}) {
        box->setFixedSize(64, 22);
        box->setValidator(new VUILIB::VIntValidator(0, kMaxAreaWidth, box));
    }
    scrolling->addWidget(scrollLabel);
    scrolling->addWidget(m_scroll);
    scrolling->addWidget(m_speedLabel);
    scrolling->addWidget(m_speed);
    scrolling->addWidget(m_setArea);
    scrolling->addWidget(named(new QLabel(tr("宽度"), this), "lblWidth"));
    scrolling->addWidget(m_width);
    scrolling->addWidget(named(new QLabel(tr("像素"), this), "lblPix"));
    scrolling->addWidget(named(new QLabel(tr("  高度"), this), "lblHeight"));
    scrolling->addWidget(m_height);
    scrolling->addWidget(named(new QLabel(tr("像素"), this), "lblPix2"));
    scrolling->addStretch();
    rows->addLayout(scrolling);

    // Row 3: the text, in its fixed look between four lines.
    auto* textArea = new QGridLayout;
    textArea->setSpacing(0);
    m_text = named(new QTextEdit(this), "textEdit");
    m_text->setMinimumSize(100, 180);
    m_text->setMaximumHeight(500);
    m_text->setFrameShape(QFrame::NoFrame);
    // Without wrapping, lines break in the box only where the text itself has a break.
    m_text->setLineWrapMode(QTextEdit::NoWrap);
    // Pasted text loses its formatting, as the page reads plain text only and applies one format
    // to the whole.
    m_text->setAcceptRichText(false);
    QFont textFont(tr("微软雅黑"), kStartFontSize);
    textFont.setWeight(QFont::Normal);
    m_text->setFont(textFont);
    // The editor keeps this look whatever format is chosen; only the preview shows the chosen font
    // and colours.
    m_text->setStyleSheet(QStringLiteral("QTextEdit{font: 40pt \"%1\"; color: rgb(255, 255, 255);\n"
                                         "background-color: transparent;}")
                              .arg(tr("微软雅黑")));
    textArea->addWidget(borderLine("line", QFrame::HLine, this), 0, 0, 1, 3);
    textArea->addWidget(borderLine("line_3", QFrame::VLine, this), 1, 0);
    textArea->addWidget(m_text, 1, 1);
    textArea->addWidget(borderLine("line_4", QFrame::VLine, this), 1, 2);
    textArea->addWidget(borderLine("line_2", QFrame::HLine, this), 2, 0, 1, 3);
    rows->addLayout(textArea);

    // Rows 4 and 5: the tip line and the preview's place.
    m_info = named(new QLabel(tr("提示："), this), "lblInfo");
    rows->addWidget(m_info);
    // This label never gets a picture. It reserves the place whose geometry paintEvent draws into,
    // and its background is transparent because a child is painted over its parent.
    m_previewLabel = named(new QLabel(this), "previewImg");
    m_previewLabel->setMinimumSize(860, 270);
    m_previewLabel->setMaximumSize(4000, 2000);
    m_previewLabel->setStyleSheet(QStringLiteral("background:transparent;"));
    m_previewLabel->setAlignment(Qt::AlignCenter);
    rows->addWidget(m_previewLabel, 1);
}

void VSubtitle::connectControls()
{
    // Typing only records the size; the check waits for a commit through on_fontSize_focusOut.
    // Otherwise the "5" of a "50" being typed would at once be raised to 10.
    connect(m_fontSize, &QComboBox::editTextChanged, this, &VSubtitle::on_cbFontSize_editTextChanged);
    connect(m_fontBox, &QFontComboBox::currentFontChanged, this, &VSubtitle::on_fontComboBox_currentFontChanged);
    connect(m_text, &QTextEdit::textChanged, this, &VSubtitle::on_textEdit_textChanged);
    connect(m_scroll, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &VSubtitle::on_cbScroll_currentIndexChanged);
    connect(m_speed, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &VSubtitle::on_cbScrollSpeed_currentIndexChanged);
    // First the limits of the box, then the refresh.
    connect(m_width, &QLineEdit::textChanged, this, &VSubtitle::on_edtWidth_textChanged);
    // Qt calls slots in the order of connection, so a refused number has been put back before the
    // refresh slots connected below read the boxes.
    connect(m_height, &QLineEdit::textChanged, this, &VSubtitle::on_edtHeight_textChanged);
    connect(m_width, &QLineEdit::textChanged, this, &VSubtitle::on_width_textChanged);
    connect(m_height, &QLineEdit::textChanged, this, &VSubtitle::on_height_textChanged);
    // Joined to clicked and not to toggled, so that setChecked calls in the handlers and in
    // setData do not come back here.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             m_textColour, m_bold, m_italic, m_underline, m_left, m_middle, m_right, m_top, m_vmiddle, m_bottom,
             m_backColour, m_transparent})
        connect(b, &QAbstractButton::clicked, this, &VSubtitle::on_btn_clicked);
    connect(m_fontSize, &VComboBox::focusOut, this, &VSubtitle::on_fontSize_focusOut);
    connect(m_fontSize, qOverload<int>(&QComboBox::currentIndexChanged), this, &VSubtitle::on_fontSize_focusOut);
    connect(m_setArea, &QAbstractButton::toggled, this, &VSubtitle::on_setArea_toggled);
}

void VSubtitle::fillLists()
{
    // The scroll box's first item runs its handler, which starts the preview timer.
    m_scroll->addItems({tr("静止"), tr("从左向右"), tr("从右向左"), tr("从上往下"), tr("从下往上")});
    // The item at index i stands for speed i + 1; the speed handler, setData and getParam all
    // convert this way.
    for (int speed = 1; speed <= 10; ++speed)
        m_speed->addItem(QString::number(speed));
    m_fontSize->addItems({"10", "20", "30", "40", "70", "100"});
    // The first item added to the empty list becomes current and puts 10 into the edit line, so
    // the start size is set after the list is filled.
    m_fontSize->setEditText(QString::number(kStartFontSize));
    m_speed->setCurrentIndex(0);
    m_scroll->setCurrentIndex(0);

    m_width->setText(QString::number(m_lastAreaWidth));
    m_height->setText(QString::number(m_lastAreaHeight));
    m_playTime->setTime(QTime(0, 1, 0));
    m_setArea->setChecked(false);
    // setChecked(false) raises no signal when the box is already unticked, so the handler is
    // called by hand to disable the size boxes.
    on_setArea_toggled();
}

void VSubtitle::readStaticLimits()
{
    // Asked only of an engine that runs: a page does not start one.
    if (!VVideoPlayerLoader::exists())
        return;
    const std::optional<QSize> texture = VVideoPlayerLoader::instance()->currentAdapterTexture();
    // Both sides must pass: 16384 x 16384 is taken over, while 100 x 16384 leaves the limits as
    // they were.
    if (texture && texture->width() > kMinTextureSide && texture->height() > kMinTextureSide)
        m_staticLimits = *texture;
}

// Replaces the platform's figure of free memory. With an empty function, imagesFit passes -1 to
// fitsImage as the available amount.
void VSubtitle::setMemoryProbe(std::function<qint64()> probe)
{
    m_memoryProbe = std::move(probe);
}

// Measures in one fixed font, whatever font the subtitle has, so that two results differ only
// through their texts. onApply compares old and new text this way; the real extent comes from
// VTextImage::measureText.
void VSubtitle::measureText(const QString& text, int& width, int& height)
{
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(10);
    const QRect bounds = QFontMetrics(font).boundingRect(text);
    width = bounds.width();
    height = bounds.height();
}

// ---- the size check ----

bool VSubtitle::imagesFit(QSize text, QSize boxes) const
{
    const qint64 available = m_memoryProbe ? m_memoryProbe() : -1;
    auto fits = [&](QSize area) {
        const QSize image = VTextImage::imageSizeOf(text, area);
        // Nothing to draw needs no memory.
        return image.isEmpty() || VTextImage::fitsImage(image, available);
    };
    const QSize itemArea = m_setArea->isChecked() ? boxes : text;
    return fits(itemArea) && fits(shownArea(text, boxes));
}

QSize VSubtitle::shownArea(QSize text, QSize boxes) const
{
    // Without a set area the boxes only show the text's size: they follow
    // every change of it, as the area the item gets does (getData).
    if (m_setArea->isChecked() && (boxes.width() != 0 || boxes.height() != 0))
        return boxes;
    return text;
}

void VSubtitle::warnTooLarge(int scrollDirection)
{
    // While the message is open the size box can lose its focus, which would run
    // on_fontSize_focusOut, check the same size again and warn again. The flag stops that, and
    // also the memory check in areaBoxChanged.
    m_busy = true;
    if (scrollDirection != 0)
        VTipDlg::warning(this, tr("滚动字幕超出最大上限"),
                         tr("字幕文本大小超出滚动最大上限,修改已还原，建议缩小字体大小"), VFrameDialog::Ok);
    else
        VTipDlg::warning(this, tr("字幕超出最大上限"), tr("字幕文本大小超出最大上限,修改已还原,建议缩小字体大小"),
                         VFrameDialog::Ok);
    m_busy = false;
}

// Tests the present text in the candidate's font against the limits of the given scroll direction,
// then against memory. On refusal it only warns; the caller must put its control back. Example:
// with m_staticLimits at 4096 x 4096, a text of 5000 x 300 is within the limits when scrolling, at
// most 7680 x 4320, but is refused when still.
bool VSubtitle::checkSize(const QTextCharFormat& candidate, int scrollDirection)
{
    // Passes everything while a form is being loaded, when text, font and boxes do not yet belong
    // together.
    if (!m_checksOn)
        return true;
    SubtitleProp measured;
    measured.text = m_text->toPlainText();
    measured.font = candidate.font();
    const QSize text = VTextImage::measureText(measured);
    bool fits = measured.text.size() <= kMaxSubtitleText;
    if (scrollDirection != 0)
        fits = fits && text.width() <= kScrollMaxWidth && text.height() <= kScrollMaxHeight;
    else
        fits = fits && text.width() <= m_staticLimits.width() && text.height() <= m_staticLimits.height();
    fits = fits && imagesFit(text, QSize(m_width->text().toInt(), m_height->text().toInt()));
    if (!fits)
        warnTooLarge(scrollDirection);
    return fits;
}

// ---- preview ----

VSubtitle::SubtitleProp VSubtitle::readForm() const
{
    SubtitleProp r;
    r.text = m_text->toPlainText();
    r.font = m_format.font();
    r.frontColor = m_format.foreground().color();
    r.bkColor = m_format.background().color();
    r.align = m_align;
    r.valign = m_valign;
    r.scrollSpeed = m_scrollSpeed;
    r.scrollDirection = m_scrollDirection;
    r.areaWidth = m_width->text().toInt();
    r.areaHeight = m_height->text().toInt();
    return r;
}

void VSubtitle::setBoxNumber(QLineEdit* box, int value)
{
    // Writing only on a difference matters while the user types in the box: setText would move the
    // cursor to the end.
    const QString text = QString::number(value);
    if (box->text() != text)
        box->setText(text);
}

void VSubtitle::refreshPreview()
{
    // Read before the boxes change, so the area in r is still the old one until it is overwritten
    // below.
    SubtitleProp r = readForm();
    const QSize shown = shownArea(VTextImage::measureText(r), QSize(r.areaWidth, r.areaHeight));
    m_info->setText(tr("提示：当前文字宽度为%1像素，高度为%2像素。").arg(shown.width()).arg(shown.height()));
    {
        // The boxes take the shown size; their own refresh would only repeat this one.
        const bool suppressed = m_refreshSuppressed;
        m_refreshSuppressed = true;
        setBoxNumber(m_width, shown.width());
        setBoxNumber(m_height, shown.height());
        // Put back rather than cleared: setData calls this with refreshes held back and must find
        // them still so.
        m_refreshSuppressed = suppressed;
    }
    r.areaWidth = shown.width();
    r.areaHeight = shown.height();
    m_preview->render(r);
}

void VSubtitle::refreshAndRepaint()
{
    if (m_refreshSuppressed)
        return;
    refreshPreview();
    update();
}

// Ends a running timer first, so that one timer at most steps the preview; two would double its
// speed. A zero m_timerId means none runs.
void VSubtitle::restartPreviewTimer()
{
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = startTimer(kPreviewPeriodMs, Qt::PreciseTimer);
}

void VSubtitle::timerEvent(QTimerEvent* event)
{
    // Timers of the base class arrive here as well and are passed on.
    if (event->timerId() != m_timerId) {
        VDialogContentBase::timerEvent(event);
        return;
    }
    m_preview->step();
    // Only the preview's place is repainted at each step, not the whole page.
    update(m_previewLabel->geometry());
}

// Draws the current frame into the place of the preview label, scaled to the area's proportions.
void VSubtitle::paintEvent(QPaintEvent* event)
{
    VDialogContentBase::paintEvent(event);
    const QImage frame = m_preview->frame();
    const SubtitleProp r = readForm();
    // A height of 0 must not reach the division below.
    if (frame.isNull() || r.areaWidth <= 0 || r.areaHeight <= 0)
        return;
    // The area's shape, as large as the preview's place allows, centred across it.
    QRect target = m_previewLabel->geometry();
    if (target.isEmpty())
        return;
    const double ratio = double(r.areaWidth) / r.areaHeight;
    // The wider shape is bound by the width, the other by the height. In a place of 860 x 270 an
    // area of 1920 x 240 has ratio 8 and becomes 860 x 107; one of 300 x 200 has ratio 1.5 and
    // becomes 405 x 270.
    if (ratio > double(target.width()) / target.height())
        target.setHeight(int(target.width() / ratio));
    else
        target.setWidth(int(target.height() * ratio));
    // Only the left edge moves: a target 405 wide in a place of 860 goes 227 to the right, and a
    // low target stays at the top.
    target.moveLeft(target.left() + (m_previewLabel->width() - target.width()) / 2);
    // The checkerboard lies behind the frame, where the frame is transparent.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_background.isNull())
        painter.drawTiledPixmap(target, m_background);
    painter.drawImage(target, frame);
}

// ---- handlers ----

void VSubtitle::on_cbFontSize_editTextChanged(const QString& text)
{
    // An empty box reads as 0 and is ignored, so the format keeps its last usable size while the
    // user retypes it.
    const int points = text.toInt();
    if (points > 0)
        m_format.setFontPointSize(points);
}

void VSubtitle::on_fontComboBox_currentFontChanged(const QFont& font)
{
    m_candidate = m_format;
    m_candidate.setFontFamily(font.family());
    if (!checkSize(m_candidate, m_scrollDirection)) {
        // Blocked, or putting the old family back would raise this handler again.
        const QSignalBlocker blocker(m_fontBox);
        m_fontBox->setCurrentFont(m_format.font());
        return;
    }
    m_format.setFontFamily(font.family());
    refreshAndRepaint();
}

void VSubtitle::on_textEdit_textChanged()
{
    m_candidate = m_format;
    if (!checkSize(m_candidate, m_scrollDirection)) {
        // Raises this handler again with the accepted text, which passes.
        m_text->setPlainText(m_lastText);
        m_text->moveCursor(QTextCursor::End);
        return;
    }
    m_lastText = m_text->toPlainText();
    refreshAndRepaint();
}

// Commits the typed size. It is reached from the box losing focus, a pick in the list, Enter and a
// mouse press on the page, so it must do nothing when the size is unchanged or a warning is open.
void VSubtitle::on_fontSize_focusOut()
{
    const int points = m_fontSize->currentText().toInt();
    if (points == m_lastFontSize || m_busy)
        return;
    m_candidate = m_format;
    // Checked at the size that will be used. A typed 5 is tested as 10, then the box is rewritten
    // to 10 and m_lastFontSize becomes 10; an empty box, read as 0, ends the same way.
    m_candidate.setFontPointSize(qMax(points, kMinFontSize));
    if (!checkSize(m_candidate, m_scrollDirection)) {
        // The edit handler puts the accepted size back into the format too.
        m_fontSize->setEditText(QString::number(m_lastFontSize));
        return;
    }
    m_lastFontSize = points;
    if (m_lastFontSize < kMinFontSize) {
        m_fontSize->setEditText(QString::number(kMinFontSize));
        m_lastFontSize = kMinFontSize;
    }
    m_format.setFontPointSize(m_lastFontSize);
    refreshAndRepaint();
}

void VSubtitle::keyPressEvent(QKeyEvent* event)
{
    // The keypad's Enter anywhere, Return in the size box (or its line edit).
    QWidget* focus = focusWidget();
    // The size box is editable, so the focus may lie in its inner line edit rather than in the box
    // itself.
    const bool inSizeBox = focus && (focus == m_fontSize || m_fontSize->isAncestorOf(focus));
    if (event->key() == Qt::Key_Enter || (event->key() == Qt::Key_Return && inSizeBox))
        on_fontSize_focusOut();
    VDialogContentBase::keyPressEvent(event);
}

void VSubtitle::mousePressEvent(QMouseEvent* event)
{
    // A click on the bare page need not take the focus from the size box, so a pending size is
    // committed here.
    on_fontSize_focusOut();
    VDialogContentBase::mousePressEvent(event);
}

void VSubtitle::on_btn_clicked()
{
    // sender() is set only while a signal is being delivered, so this slot cannot be called
    // directly to stand for a button.
    QObject* from = sender();
    if (from == m_textColour) {
        PageForm::chooseBrushColour(m_format, QTextFormat::ForegroundBrush, m_textColour);
    } else if (from == m_backColour) {
        PageForm::chooseBrushColour(m_format, QTextFormat::BackgroundBrush, m_backColour);
    } else if (from == m_transparent) {
        // A brush with alpha 0 is set rather than the background removed, because a missing
        // background reads as opaque black.
        m_format.setBackground(QBrush(QColor(0, 0, 0, 0)));
        m_backColour->setColor(QColor(0, 0, 0, 0));
    } else if (from == m_bold) {
        m_candidate = m_format;
        // Only switching bold on is checked, as that can widen the text. On refusal the button is
        // unticked and m_format has not been changed yet.
        if (m_bold->isChecked()) {
            m_candidate.setFontWeight(QFont::Bold);
            if (!checkSize(m_candidate, m_scrollDirection)) {
                m_bold->setChecked(false);
                return;
            }
        }
        m_format.setFontWeight(m_bold->isChecked() ? QFont::Bold : QFont::Normal);
    } else if (from == m_italic) {
        m_candidate = m_format;
        if (m_italic->isChecked()) {
            m_candidate.setFontItalic(true);
            if (!checkSize(m_candidate, m_scrollDirection)) {
                m_italic->setChecked(false);
                return;
            }
        }
        m_format.setFontItalic(m_italic->isChecked());
    } else if (from == m_underline) {
        m_format.setFontUnderline(m_underline->isChecked());
    } else {
        // Each button carries its code and direction. A click on m_right sets m_align to 2, ticks
        // m_right and unticks m_left and m_middle; m_valign and its buttons stay. Clicking a
        // ticked button ticks it again, so one of each direction stays on.
        const struct
        {
            VUILIB::VToolButton* button;
            int code;
            bool horizontal;
        } alignments[] = {{m_left, kLeft, true},   {m_middle, kHCentre, true}, {m_right, kRight, true},
                          {m_top, kTop, false},    {m_vmiddle, kVCentre, false}, {m_bottom, kBottom, false}};
        for (const auto& a : alignments) {
            if (a.button != from)
                continue;
            (a.horizontal ? m_align : m_valign) = a.code;
            for (const auto& other : alignments)
                if (other.horizontal == a.horizontal)
                    other.button->setChecked(other.button == from);
        }
    }
    refreshAndRepaint();
}

void VSubtitle::on_cbScroll_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    m_candidate = m_format;
    // Checked against the limits of the new mode, not the one in force, so a long text that may
    // scroll can be refused when the user picks the still mode.
    if (!checkSize(m_candidate, index)) {
        // Back to the mode in force (still, when a scrolling mode was refused).
        const QSignalBlocker blocker(m_scroll);
        m_scroll->setCurrentIndex(m_scrollDirection);
        return;
    }
    m_speedLabel->setVisible(index != 0);
    m_speed->setVisible(index != 0);
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    // Set before the refresh, which reads the direction from this member through readForm.
    m_scrollDirection = index;
    if (!m_refreshSuppressed)
        refreshPreview();
    restartPreviewTimer();
}

void VSubtitle::on_cbScrollSpeed_currentIndexChanged(int index)
{
    if (index < 0)
        return;
    m_scrollSpeed = index + 1;
    refreshAndRepaint();
}

// Holds one size box to its limit and to memory, taking the other box as it stands. lastAccepted
// belongs to the changed box and moves only when its value passes.
void VSubtitle::areaBoxChanged(QLineEdit* box, int value, int limit, int& lastAccepted)
{
    if (m_areaSuppressed)
        return;
    // A number above the limit goes back without a message: a height of 3000 exceeds 2160. Only a
    // failed memory check warns.
    bool fits = value <= limit;
    if (fits && m_checksOn && !m_busy) {
        const QSize boxes = box == m_width ? QSize(value, m_height->text().toInt())
                                           : QSize(m_width->text().toInt(), value);
        SubtitleProp measured;
        measured.text = m_text->toPlainText();
        measured.font = m_format.font();
        if (!imagesFit(VTextImage::measureText(measured), boxes)) {
            warnTooLarge(m_scrollDirection);
            fits = false;
        }
    }
    if (!fits) {
        // Raises this handler again with the accepted number.
        box->setText(QString::number(lastAccepted));
        return;
    }
    lastAccepted = value;
}

void VSubtitle::on_edtWidth_textChanged(const QString& text)
{
    areaBoxChanged(m_width, text.toInt(), kMaxAreaWidth, m_lastAreaWidth);
}

void VSubtitle::on_edtHeight_textChanged(const QString& text)
{
    areaBoxChanged(m_height, text.toInt(), kMaxAreaHeight, m_lastAreaHeight);
}

void VSubtitle::on_width_textChanged(const QString&)
{
    refreshAndRepaint();
}

void VSubtitle::on_height_textChanged(const QString&)
{
    refreshAndRepaint();
}

void VSubtitle::on_setArea_toggled()
{
    // Disabled boxes still show a size: the refresh below fills them with the text's measure.
    m_width->setEnabled(m_setArea->isChecked());
    m_height->setEnabled(m_setArea->isChecked());
    // Unticked, the boxes go back to the text's size.
    refreshAndRepaint();
}

// ---- the record ----

VSubtitleMediaItem* VSubtitle::editedItem() const
{
    // The page keeps the item's guid and looks the item up at each use, so it holds no pointer
    // that could outlive the item; callers must expect null.
    return PageForm::liveItem<VSubtitleMediaItem>(m_itemGuid);
}

void VSubtitle::setData(void* item)
{
    // The argument must have been a VSubtitleMediaItem pointer when it became void, as the cast
    // cannot check it.
    auto* subtitle = static_cast<VSubtitleMediaItem*>(item);
    if (!subtitle)
        return;
    // Each setter below raises its handler while the form is half loaded. With checks on, the new
    // font could be refused against the old text and rolled back.
    m_refreshSuppressed = true;
    m_checksOn = false;
    m_itemGuid = subtitle->guid();
    SubtitleProp r = subtitle->settings();
    // A text from a file or a peer is held to what a subtitle may carry.
    r.text.truncate(kMaxSubtitleText);

    // Starts from an empty format, so that nothing of the previously edited item remains in it.
    m_format = QTextCharFormat();
    m_format.setFont(r.font);
    m_format.setForeground(QBrush(r.frontColor));
    m_format.setBackground(QBrush(r.bkColor));
    m_align = r.align;
    m_valign = r.valign;
    // The speed box has ten entries, so the stored value is brought into 1 to 10 before it serves
    // as an index below.
    m_scrollSpeed = qBound(1, r.scrollSpeed, 10);

    // A font set in pixels reports a point size of -1; the form then shows the start size.
    const int points = r.font.pointSize() > 0 ? r.font.pointSize() : kStartFontSize;
    m_fontSize->setEditText(QString::number(points));
    m_lastFontSize = points;
    m_width->setText(QString::number(r.areaWidth));
    m_height->setText(QString::number(r.areaHeight));

    m_bold->setChecked(r.font.bold());
    m_italic->setChecked(r.font.italic());
    m_underline->setChecked(r.font.underline());
    m_backColour->setColor(r.bkColor);
    m_textColour->setColor(r.frontColor);

    // All six are cleared first. A code that matches none of them leaves its direction without a
    // ticked button, but stays in m_align or m_valign and is written back unchanged.
    for (VUILIB::VToolButton* b : {m_left, m_middle, m_right, m_top, m_vmiddle, m_bottom})
        b->setChecked(false);
    if (VUILIB::VToolButton* h = r.align == kLeft ? m_left : r.align == kHCentre ? m_middle
                                                       : r.align == kRight        ? m_right
                                                                                  : nullptr)
        h->setChecked(true);
    if (VUILIB::VToolButton* v = r.valign == kTop ? m_top : r.valign == kVCentre ? m_vmiddle
                                                        : r.valign == kBottom    ? m_bottom
                                                                                 : nullptr)
        v->setChecked(true);

    {
        // The chooser shows the nearest installed family; the stored one stays.
        const QSignalBlocker blocker(m_fontBox);
        m_fontBox->setCurrentFont(r.font);
    }
    m_speed->setCurrentIndex(m_scrollSpeed - 1);
    // When the index changes, the handler takes over the direction and restarts the timer; when it
    // does not, the member already holds this value.
    m_scroll->setCurrentIndex(qBound(0, r.scrollDirection, m_scroll->count() - 1));

    // Milliseconds become whole seconds, at most 86399, which is 23:59:59, the last time the field
    // can show. Example: 90500 gives 90 seconds, shown as 00:01:30.
    const qint64 seconds = qBound<qint64>(0, r.duration / 1000, 24 * 3600 - 1);
    m_playTime->setTime(QTime(0, 0).addSecs(int(seconds)));
    // With checks off the handler accepts the text and keeps it as the one to return to.
    m_text->setPlainText(r.text);
    m_setArea->setChecked(r.setFixedArea);
    // Called by hand because setChecked is silent when the tick does not change. Its refresh is
    // held back; the one below does the work once, with everything loaded.
    on_setArea_toggled();

    refreshPreview();
    update();
    m_refreshSuppressed = false;
    m_checksOn = true;
}

// Writes the form into a SubtitleProp that the caller owns, and leaves the fields the page does
// not edit, such as editing, as they were.
void VSubtitle::getParam(void* record)
{
    if (!record)
        return;
    auto& out = *static_cast<SubtitleProp*>(record);
    const SubtitleProp form = readForm();
    out.text = form.text;
    out.font = form.font;
    out.frontColor = form.frontColor;
    out.bkColor = form.bkColor;
    out.align = m_align;
    out.valign = m_valign;
    // A ticked area is taken from the boxes as typed, even 0 x 0; otherwise the text is measured
    // afresh.
    if (m_setArea->isChecked()) {
        out.areaWidth = form.areaWidth;
        out.areaHeight = form.areaHeight;
    } else {
        const QSize measured = VTextImage::measureText(form);
        out.areaWidth = measured.width();
        out.areaHeight = measured.height();
    }
    out.scrollSpeed = m_speed->currentIndex() + 1;
    out.scrollDirection = m_scroll->currentIndex();
    out.setFixedArea = m_setArea->isChecked();
    const QTime t = m_playTime->time();
    // The inverse of the conversion in setData: 00:01:30 gives 90 seconds and so 90000
    // milliseconds.
    out.duration = (qint64(t.hour()) * 3600 + t.minute() * 60 + t.second()) * 1000;
}

void VSubtitle::onApply()
{
    // An item that no longer exists leaves nothing to write to, and the form is dropped silently.
    VSubtitleMediaItem* item = editedItem();
    if (!item)
        return;
    SubtitleProp next;
    getParam(&next);
    // Taken before applyProperties, since the comparison below needs the settings as they were.
    const SubtitleProp old = item->settings();
    const QSize measured = VTextImage::measureText(next);
    if (next.scrollDirection != 0) {
        int oldWidth = 0, oldHeight = 0, newWidth = 0, newHeight = 0;
        measureText(old.text, oldWidth, oldHeight);
        measureText(next.text, newWidth, newHeight);
        // For scrolling text, set when the text's fixed-font size changed or the area differs from
        // the measured text. Without a set area the second part is false, so a new font alone does
        // not set it; a set area of 1920 x 200 around a text of 600 x 80 does.
        next.editing = oldWidth != newWidth || oldHeight != newHeight ||
                       measured != QSize(next.areaWidth, next.areaHeight);
    }
    // Applied before the message goes out, so that a receiver reading the item finds the new
    // settings.
    item->applyProperties(next);
    VMsgEngine::instance()->postDataFiltered(item, MsgId::MediaItemChanged, item, true);
}
