// The form of the program-file page: its rows and widgets by their object
// names, the input limits, the two mode lists, the wheel guard and the wiring
// of every editor to its slot.
#include "panels/properties/programfileargpage.h"

#include "core/configer.h"
#include "media/mediamanager.h"
#include "ui/durationedit.h"
#include "ui/smallcontrols.h"
#include "ui/uilib/slider.h"
#include "ui/uilib/toolbutton.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The free functions below have no tr() of their own, so the translation context is given by hand.
// It has to match the context under which the captions are stored in the translation files.
const char kContext[] = "VProgramFileArgPage";

// A fixed width for the media name: a label that follows its text would let a long name widen the
// whole row.
constexpr int kNameWidth = 150;

// QLabel derives from QFrame, so the QFrame selector matches labels too. The QLabel rule must stay
// behind it: at equal weight the later rule wins and keeps the label background transparent. The
// :disabled rules weigh more through their pseudo-state.
const char kRowStyle[] = "QFrame{background:#1d1d1d;color:#bbbbbb;border:none;}"
                         "QLabel{color:#bbbbbb;background:transparent;}"
                         "QLineEdit,QSpinBox,VDurationEdit{background:#0b0b0b;color:#dddddd;"
                         "border:1px solid rgb(62,68,83);min-height:20px;padding:0 3px;}"
                         "QLineEdit:disabled,QSpinBox:disabled,VDurationEdit:disabled{color:#666666;}"
                         "QLabel:disabled{color:#666666;}";

// Returns the source text itself when no translation is loaded, so the Chinese literals double as
// the default captions. Qt reads them as UTF-8.
QString translated(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

// Takes the object name from the frame, so the frame must be named first, as makeRow() does:
// "frame_name" gives "frame_name_layout". Passing the frame to the constructor also installs the
// layout on it.
QHBoxLayout* rowLayout(QFrame* frame, int spacing = 6)
{
    auto* layout = new QHBoxLayout(frame);
    layout->setObjectName(frame->objectName() + QStringLiteral("_layout"));
    layout->setContentsMargins(9, 0, 9, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The row is a child of parent but is placed by the layout into, which must belong to that same
// parent. The fixed height keeps the rows even, and a hidden row gives up its place in the layout.
QFrame* makeRow(QWidget* parent, QVBoxLayout* into, const char* name, int height = 30)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFixedHeight(height);
    frame->setFrameShape(QFrame::NoFrame);
    into->addWidget(frame);
    return frame;
}

// A null text makes an empty label, for captions filled in later or not meant for translation. A
// width of 0 lets the label follow its text; the captions at the left pass 75 so that the editors
// line up.
QLabel* makeLabel(QWidget* parent, QHBoxLayout* row, const char* name, const char* text, int width = 0)
{
    auto* label = new QLabel(text ? translated(text) : QString(), parent);
    label->setObjectName(QString::fromLatin1(name));
    if (width > 0)
        label->setFixedWidth(width);
    row->addWidget(label);
    return label;
}

// The size is fixed only when both w and h are positive. Callers pass 0, 0 when they set the size
// themselves after changing the button's look.
VUILIB::VToolButton* makeButton(QWidget* parent, QHBoxLayout* row, const char* name, int w, int h)
{
    auto* button = new VUILIB::VToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    if (w > 0 && h > 0)
        button->setFixedSize(w, h);
    // Without a focus policy a click does not take the keyboard focus from an editor, so it does
    // not by itself trigger that editor's editingFinished.
    button->setFocusPolicy(Qt::NoFocus);
    row->addWidget(button);
    return button;
}

// Makes a tool button that looks and toggles like a check box, which is why the page connects it
// through QPushButton signals.
VUILIB::VToolButton* makeCheckBox(QWidget* parent, QHBoxLayout* row, const char* name, const char* text)
{
    auto* box = new VUILIB::VToolButton(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setText(translated(text));
    box->setCheckBoxD();
    box->setCheckable(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setFixedHeight(22);
    // Leaves 30 pixels beside the caption for the box and its gaps: a caption 50 pixels wide gives
    // a minimum of 80. It is measured after setText(), and the translated text counts, so longer
    // translations get more room.
    box->setMinimumWidth(QFontMetrics(box->font()).horizontalAdvance(box->text()) + 30);
    row->addWidget(box);
    return box;
}

// maxWidth is only an upper bound, so the edit may shrink in a narrow panel. The text is set in
// the constructor, before a signal can be connected.
QLineEdit* makeLineEdit(QWidget* parent, QHBoxLayout* row, const char* name, const QString& text, int maxWidth = 80)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaximumWidth(maxWidth);
    row->addWidget(edit);
    return edit;
}

// The edit gets a fixed width and no limits here; setInputLimits() sets the one minimum that is
// needed, for the play time.
VDurationEdit* makeTimeEdit(QWidget* parent, QHBoxLayout* row, const char* name)
{
    auto* edit = new VDurationEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedWidth(120);
    row->addWidget(edit);
    return edit;
}

// The list starts empty. fillModeLists() fills the two mode lists; the preplan list gets its
// entries separately.
VComboBox* makeCombo(QWidget* parent, QHBoxLayout* row, const char* name)
{
    auto* combo = new VComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setFixedWidth(223);
    row->addWidget(combo);
    return combo;
}

// Call it last on a row: the stretch takes up the spare width, so the widgets before it stay
// together at the left.
void closeRow(QHBoxLayout* row)
{
    row->addStretch(1);
}

// The small glyph buttons of the page (lock, layer order, group toggle, page
// turning) are drawn: no strip of the bundle shows them.
enum class Glyph { Lock, Top, Bottom, Up, Down, Open, Closed, Rotate, Pick, Restore, Previous, Next };

// Draws one glyph scaled to the rectangle it gets, so the same code serves buttons of different
// sizes. Coordinates are fractions of the shorter side s, measured from the centre c, with y
// growing downwards.
void drawGlyph(QPainter& p, Glyph glyph, const QRectF& r, bool checked, int state)
{
    p.setRenderHint(QPainter::Antialiasing);
    // state is a set of flags, so several can be set at once. Disabled is tested first, which
    // keeps a disabled button grey even under the cursor; hovered and pressed share the blue.
    QColor ink = (state & VUILIB::VToolButton::Disabled) ? QColor(0x55, 0x55, 0x55)
                 : (state & (VUILIB::VToolButton::Hovered | VUILIB::VToolButton::Down)) ? QColor(0x21, 0x8a, 0xfb)
                                                                                          : QColor(0xbb, 0xbb, 0xbb);
    p.setPen(QPen(ink, 1.4));
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    // The shorter side keeps the glyph in proportion when the button is not square.
    const double s = std::min(r.width(), r.height());
    // Draws only the head of an arrow, with its tip at y and the two feet below the tip for an
    // upward arrow, above it for a downward one. On an 18 pixel button d is 3.96, so the head is
    // about 8 pixels wide and 4 high.
    auto arrow = [&](bool upward, double y) {
        QPainterPath path;
        const double d = s * 0.22;
        path.moveTo(c.x() - d, y + (upward ? d : -d));
        path.lineTo(c.x(), y);
        path.lineTo(c.x() + d, y + (upward ? d : -d));
        p.drawPath(path);
    };
    switch (glyph) {
    case Glyph::Lock: {
        const QRectF body(c.x() - s * 0.3, c.y() - s * 0.05, s * 0.6, s * 0.42);
        p.setBrush(checked ? ink : Qt::NoBrush);
        p.drawRect(body);
        p.setBrush(Qt::NoBrush);
        // The arc is the upper half of this rectangle, so the shackle ends at c.y - 0.17 s, above
        // the body. QPainter counts angles in sixteenths of a degree, hence 180 * 16. The unlocked
        // shackle is shifted right by 0.18 s, about 3 pixels on the 16 pixel lock button.
        const QRectF shackle(c.x() - s * 0.2, c.y() - s * 0.42, s * 0.4, s * 0.5);
        if (checked)
            p.drawArc(shackle, 0, 180 * 16);
        else
            p.drawArc(shackle.translated(s * 0.18, 0), 0, 180 * 16);
        break;
    }
    // The bar marks the end of the stack and sets this glyph apart from Up, which has the same
    // arrow without it. Bottom is its mirror image.
    case Glyph::Top:
        p.drawLine(QPointF(c.x() - s * 0.3, c.y() - s * 0.35), QPointF(c.x() + s * 0.3, c.y() - s * 0.35));
        arrow(true, c.y() - s * 0.15);
        p.drawLine(QPointF(c.x(), c.y() - s * 0.15), QPointF(c.x(), c.y() + s * 0.35));
        break;
    case Glyph::Bottom:
        p.drawLine(QPointF(c.x() - s * 0.3, c.y() + s * 0.35), QPointF(c.x() + s * 0.3, c.y() + s * 0.35));
        arrow(false, c.y() + s * 0.15);
        p.drawLine(QPointF(c.x(), c.y() + s * 0.15), QPointF(c.x(), c.y() - s * 0.35));
        break;
    case Glyph::Up:
        arrow(true, c.y() - s * 0.25);
        p.drawLine(QPointF(c.x(), c.y() - s * 0.25), QPointF(c.x(), c.y() + s * 0.3));
        break;
    case Glyph::Down:
        arrow(false, c.y() + s * 0.25);
        p.drawLine(QPointF(c.x(), c.y() + s * 0.25), QPointF(c.x(), c.y() - s * 0.3));
        break;
    case Glyph::Open:
    case Glyph::Closed: {
        // Open is a chevron pointing down and Closed one pointing right. Both measure 2 d by d,
        // turned by 90 degrees, so the glyph does not seem to change size when the group is
        // folded.
        QPainterPath path;
        const double d = s * 0.22;
        if (glyph == Glyph::Open) {
            path.moveTo(c.x() - d, c.y() - d * 0.5);
            path.lineTo(c.x(), c.y() + d * 0.5);
            path.lineTo(c.x() + d, c.y() - d * 0.5);
        } else {
            path.moveTo(c.x() - d * 0.5, c.y() - d);
            path.lineTo(c.x() + d * 0.5, c.y());
            path.lineTo(c.x() - d * 0.5, c.y() + d);
        }
        p.drawPath(path);
        break;
    }
    case Glyph::Rotate:
    case Glyph::Restore: {
        const QRectF ring(c.x() - s * 0.3, c.y() - s * 0.3, s * 0.6, s * 0.6);
        p.drawArc(ring, 90 * 16, 270 * 16);
        arrow(false, c.y() - s * 0.3);
        break;
    }
    case Glyph::Pick:
        // A clock face with its hands at twelve and three, used by the two buttons that take over
        // the current time.
        p.drawEllipse(c, s * 0.3, s * 0.3);
        p.drawLine(c, QPointF(c.x(), c.y() - s * 0.2));
        p.drawLine(c, QPointF(c.x() + s * 0.15, c.y()));
        break;
    case Glyph::Previous:
    case Glyph::Next: {
        QPainterPath path;
        const double d = s * 0.25;
        // The arrow sits near the outer edge of its rectangle, left for Previous and right for
        // Next. dir mirrors the path, so the tip points outwards in both cases.
        const double x = glyph == Glyph::Previous ? r.left() + s * 0.45 : r.right() - s * 0.45;
        const double dir = glyph == Glyph::Previous ? 1 : -1;
        path.moveTo(x + dir * d * 0.5, c.y() - d);
        path.lineTo(x - dir * d * 0.5, c.y());
        path.lineTo(x + dir * d * 0.5, c.y() + d);
        p.drawPath(path);
        break;
    }
    }
}

// Pass the same glyph twice for a button whose shape does not depend on being checked. The checked
// flag still reaches drawGlyph(), which needs it for the lock.
void setGlyph(VUILIB::VToolButton* button, Glyph glyph, Glyph checkedGlyph)
{
    // The painter callback runs with the state of the moment, so hover, press and check changes
    // need no image files.
    button->setPainter([button, glyph, checkedGlyph](QPainter& p, int state) {
        const bool checked = state & VUILIB::VToolButton::Checked;
        drawGlyph(p, checked ? checkedGlyph : glyph, QRectF(p.viewport()), checked, state);
    });
}

// A page-turning button: the glyph beside its caption.
void setGlyphText(VUILIB::VToolButton* button, Glyph glyph)
{
    button->setPainter([button, glyph](QPainter& p, int state) {
        const QRectF r(p.viewport());
        // The glyph gets a square as high as the button at its outer end. For a 52 by 22 button
        // that is 22 by 22, at x = 0 for Previous and at x = 30 for Next.
        const QRectF icon = glyph == Glyph::Previous ? QRectF(r.left(), r.top(), r.height(), r.height())
                                                     : QRectF(r.right() - r.height(), r.top(), r.height(), r.height());
        drawGlyph(p, glyph, icon, false, state);
        p.setPen((state & VUILIB::VToolButton::Disabled) ? QColor(0x55, 0x55, 0x55) : QColor(0xbb, 0xbb, 0xbb));
        // The caption takes the rest and overlaps the glyph square by 4 pixels: 52 - 22 + 4 leaves
        // it 34 pixels. The arrow itself ends near x = 12.7, clear of the text area that begins at
        // 18.
        const QRectF text = glyph == Glyph::Previous ? r.adjusted(r.height() - 4, 0, 0, 0)
                                                     : r.adjusted(0, 0, -r.height() + 4, 0);
        // The caption is read from the button at each paint, so a later setText() shows without
        // setting the painter again.
        p.drawText(text, Qt::AlignCenter, button->text());
    });
}

// Ends with a slash: file names are appended directly, here and in the slider's style sheet.
const QString kControlImages = QStringLiteral(":/control/Resources/control/");

}  // namespace

// Builds the widget tree only, without limits, list entries or connections. setInputLimits(),
// fillModeLists(), installWheelGuard() and wireSlots() use the widgets through m_ui or as children
// of the page, so this has to run before them.
void VProgramFileArgPage::setupUi()
{
    resize(725, 676);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_ui.scrollArea = new QScrollArea(this);
    m_ui.scrollArea->setObjectName(QStringLiteral("scrollArea"));
    // A scroll bar that came and went as rows are shown and hidden would change the width of the
    // viewport and shift the layout.
    m_ui.scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lets the content follow the width of the viewport; otherwise the scroll area would leave it
    // at its own size.
    m_ui.scrollArea->setWidgetResizable(true);
    m_ui.scrollArea->setFrameShape(QFrame::NoFrame);
    m_ui.scrollArea->setStyleSheet(QStringLiteral("QScrollArea{background:#0b0b0b;border:none;}"));
    outer->addWidget(m_ui.scrollArea);

    // Made inside the viewport, where the scroll area keeps it: moved there
    // once filled, all its widgets would be styled a second time.
    m_ui.scrollAreaWidgetContents = new QWidget(m_ui.scrollArea->viewport());
    m_ui.scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    // The background is tied to the object name so that it does not spread to the widgets inside,
    // while the row style is meant to reach them. One sheet on the common ancestor spares a sheet
    // on each row.
    m_ui.scrollAreaWidgetContents->setStyleSheet(
        QStringLiteral("QWidget#scrollAreaWidgetContents{background:#0b0b0b;}") + QLatin1String(kRowStyle));
    auto* content = new QVBoxLayout(m_ui.scrollAreaWidgetContents);
    content->setObjectName(QStringLiteral("verticalLayout_content"));
    content->setSpacing(3);
    content->setContentsMargins(0, 0, 0, 9);
    // The order of these calls is the order on screen: top rows, base group, then the effect
    // group. Both methods take their parent from m_ui.scrollAreaWidgetContents, which must be set
    // by now.
    setupTopRows(content);
    setupBaseGroup(content);

    // Left empty here; the member layout_EffectGroup lets effect rows be added afterwards without
    // searching for the layout.
    m_ui.effectGroup = new QWidget(m_ui.scrollAreaWidgetContents);
    m_ui.effectGroup->setObjectName(QStringLiteral("effectGroup"));
    m_ui.layout_EffectGroup = new QVBoxLayout(m_ui.effectGroup);
    m_ui.layout_EffectGroup->setObjectName(QStringLiteral("layout_EffectGroup"));
    m_ui.layout_EffectGroup->setSpacing(3);
    m_ui.layout_EffectGroup->setContentsMargins(0, 0, 0, 0);
    content->addWidget(m_ui.effectGroup);
    // Takes up the height left over, so the rows stay at the top when the content is shorter than
    // the viewport. Widgets added to content after this would land at the bottom.
    content->addStretch(1);
    // Comes after the layout is in place: Qt asks for the layout before setWidget(), since a
    // widget that gets its layout later may not become visible.
    m_ui.scrollArea->setWidget(m_ui.scrollAreaWidgetContents);
}

// Adds the rows above the foldable base group: name and lock, layer order, and page turning. They
// are not part of container_base, so folding that group leaves them in view.
void VProgramFileArgPage::setupTopRows(QVBoxLayout* content)
{
    QWidget* parent = m_ui.scrollAreaWidgetContents;
    m_ui.frame_name = makeRow(parent, content, "frame_name");
    QHBoxLayout* row = rowLayout(m_ui.frame_name);
    m_ui.label_13 = makeLabel(m_ui.frame_name, row, "label_13", "媒体名称 :", 75);
    m_ui.label_mediaName = makeLabel(m_ui.frame_name, row, "label_mediaName", nullptr, kNameWidth);
    // The label's own sheet wins over the one of the content widget, so the name stands out
    // brighter than the captions.
    m_ui.label_mediaName->setStyleSheet(QStringLiteral("color:#EEEEEE;"));
    m_ui.btn_Lock = makeButton(m_ui.frame_name, row, "btn_Lock", 16, 16);
    // Makes the lock hold its state between clicks; setGlyph() reads that state to draw the
    // shackle open or closed.
    m_ui.btn_Lock->setCheckable(true);
    closeRow(row);

    m_ui.frame_layer = makeRow(parent, content, "frame_layer");
    row = rowLayout(m_ui.frame_layer);
    m_ui.label_15 = makeLabel(m_ui.frame_layer, row, "label_15", "层级调整 :", 75);
    m_ui.btnMoveToTopLayer = makeButton(m_ui.frame_layer, row, "btnMoveToTopLayer", 18, 18);
    m_ui.btnMoveToButtonLayer = makeButton(m_ui.frame_layer, row, "btnMoveToButtonLayer", 18, 18);
    m_ui.btnMoveUpLayer = makeButton(m_ui.frame_layer, row, "btnMoveUpLayer", 18, 18);
    m_ui.btnMoveDownLayer = makeButton(m_ui.frame_layer, row, "btnMoveDownLayer", 18, 18);
    closeRow(row);

    m_ui.frame_pageTurning = makeRow(parent, content, "frame_pageTurning");
    row = rowLayout(m_ui.frame_pageTurning);
    m_ui.label_58 = makeLabel(m_ui.frame_pageTurning, row, "label_58", "媒体翻页 :", 75);
    m_ui.btnPrevPage = makeButton(m_ui.frame_pageTurning, row, "btnPrevPage", 52, 22);
    // The text is not drawn by the button itself: the painter set with setGlyphText() reads it and
    // places it beside the arrow.
    m_ui.btnPrevPage->setText(translated("上一页"));
    m_ui.btnNextPage = makeButton(m_ui.frame_pageTurning, row, "btnNextPage", 52, 22);
    m_ui.btnNextPage->setText(translated("下一页"));
    m_ui.label_59 = makeLabel(m_ui.frame_pageTurning, row, "label_59", "跳转到");
    m_ui.lineEdit_page = makeLineEdit(m_ui.frame_pageTurning, row, "lineEdit_page", QStringLiteral("1"), 60);
    // Replaces the upper bound from makeLineEdit() with a fixed width, so the field does not
    // shrink between its two labels.
    m_ui.lineEdit_page->setFixedWidth(60);
    m_ui.lineEdit_page->setAlignment(Qt::AlignCenter);
    m_ui.label_60 = makeLabel(m_ui.frame_pageTurning, row, "label_60", "页");
    closeRow(row);
}

// Builds a header row and, below it, container_base with the rows of the group. The header belongs
// to the content and not to the container, so it stays visible and can open the group again.
void VProgramFileArgPage::setupBaseGroup(QVBoxLayout* content)
{
    QWidget* parent = m_ui.scrollAreaWidgetContents;
    m_ui.frame = makeRow(parent, content, "frame", 32);
    QHBoxLayout* row = rowLayout(m_ui.frame);
    m_ui.btnBaseGroup = makeButton(m_ui.frame, row, "btnBaseGroup", 20, 20);
    m_ui.btnBaseGroup->setCheckable(true);
    m_ui.label_baseGroup = makeLabel(m_ui.frame, row, "label_baseGroup", "基础");
    closeRow(row);

    // The one widget that the fold button shows and hides. New base rows need c as their parent
    // and base as their layout, or they would stay on screen when the group is folded.
    m_ui.container_base = new QWidget(parent);
    m_ui.container_base->setObjectName(QStringLiteral("container_base"));
    auto* base = new QVBoxLayout(m_ui.container_base);
    base->setObjectName(QStringLiteral("verticalLayout_base"));
    base->setSpacing(3);
    base->setContentsMargins(0, 0, 0, 0);
    content->addWidget(m_ui.container_base);
    QWidget* c = m_ui.container_base;

    m_ui.frame_continuePlayProgress = makeRow(c, base, "frame_continuePlayProgress");
    row = rowLayout(m_ui.frame_continuePlayProgress);
    m_ui.checkBox_continuePlayProgress =
        makeCheckBox(m_ui.frame_continuePlayProgress, row, "checkBox_continuePlayProgress", "延续进度");
    closeRow(row);

    m_ui.frame_enableTimeCut = makeRow(c, base, "frame_enableTimeCut");
    row = rowLayout(m_ui.frame_enableTimeCut);
    m_ui.checkBox_enableTimeCut = makeCheckBox(m_ui.frame_enableTimeCut, row, "checkBox_enableTimeCut", "启用时间裁剪");
    closeRow(row);

    m_ui.frame_startPage = makeRow(c, base, "frame_startPage");
    row = rowLayout(m_ui.frame_startPage);
    m_ui.label_62 = makeLabel(m_ui.frame_startPage, row, "label_62", "开始页码 :", 75);
    // Created without a size because the caption and the radio look are set first; the size of 60
    // by 22 follows below.
    m_ui.btnAutoStartPage = makeButton(m_ui.frame_startPage, row, "btnAutoStartPage", 0, 0);
    m_ui.btnAutoStartPage->setText(translated("自动"));
    m_ui.btnAutoStartPage->setCheckBoxR();
    // Auto-exclusive buttons exclude each other only among siblings, so both choices must keep
    // frame_startPage as their parent.
    m_ui.btnAutoStartPage->setAutoExclusive(true);
    m_ui.btnAutoStartPage->setFixedSize(60, 22);
    m_ui.btnSpecifyStartPage = makeButton(m_ui.frame_startPage, row, "btnSpecifyStartPage", 0, 0);
    m_ui.btnSpecifyStartPage->setText(translated("指定"));
    m_ui.btnSpecifyStartPage->setCheckBoxR();
    m_ui.btnSpecifyStartPage->setAutoExclusive(true);
    m_ui.btnSpecifyStartPage->setFixedSize(60, 22);
    // Checked once both buttons are exclusive, so the pair starts with one definite choice.
    // setChecked() emits no clicked signal, so the slot for the mode is not run by it.
    m_ui.btnAutoStartPage->setChecked(true);
    m_ui.label_24 = makeLabel(m_ui.frame_startPage, row, "label_24", "第");
    m_ui.spinBox_startPage = new QSpinBox(m_ui.frame_startPage);
    m_ui.spinBox_startPage->setObjectName(QStringLiteral("spinBox_startPage"));
    m_ui.spinBox_startPage->setFixedWidth(70);
    // The range comes before the value, as a spin box clamps a value to the range it has at that
    // time. Page 0 can be entered too; the start value is 1.
    m_ui.spinBox_startPage->setRange(0, 99);
    m_ui.spinBox_startPage->setValue(1);
    row->addWidget(m_ui.spinBox_startPage);
    m_ui.label_35 = makeLabel(m_ui.frame_startPage, row, "label_35", "页");
    closeRow(row);

    m_ui.frame_playstart = makeRow(c, base, "frame_playstart");
    row = rowLayout(m_ui.frame_playstart);
    m_ui.label_2 = makeLabel(m_ui.frame_playstart, row, "label_2", "开始时间 :", 75);
    m_ui.timeEdit_PlayPos = makeTimeEdit(m_ui.frame_playstart, row, "timeEdit_PlayPos");
    m_ui.btnAcquireStartTime = makeButton(m_ui.frame_playstart, row, "btnAcquireStartTime", 20, 20);
    m_ui.btnAcquireStartTime->setToolTip(translated("获取当前时间"));
    m_ui.btnRestoreStartTime = makeButton(m_ui.frame_playstart, row, "btnRestoreStartTime", 14, 14);
    closeRow(row);

    m_ui.frame_playEnd = makeRow(c, base, "frame_playEnd");
    row = rowLayout(m_ui.frame_playEnd);
    m_ui.label_4 = makeLabel(m_ui.frame_playEnd, row, "label_4", "结束时间 :", 75);
    m_ui.timeEdit_PlayEnd = makeTimeEdit(m_ui.frame_playEnd, row, "timeEdit_PlayEnd");
    m_ui.btnAcquireEndTime = makeButton(m_ui.frame_playEnd, row, "btnAcquireEndTime", 20, 20);
    m_ui.btnAcquireEndTime->setToolTip(translated("获取当前时间"));
    m_ui.btnRestoreEndTime = makeButton(m_ui.frame_playEnd, row, "btnRestoreEndTime", 14, 14);
    closeRow(row);

    m_ui.frame_playMode = makeRow(c, base, "frame_playMode");
    row = rowLayout(m_ui.frame_playMode);
    m_ui.label_38 = makeLabel(m_ui.frame_playMode, row, "label_38", "播放模式 :", 75);
    m_ui.cmbPlayMode = makeCombo(m_ui.frame_playMode, row, "cmbPlayMode");
    closeRow(row);

    // Second line of the play mode: a count and a duration share this row, and the caption is
    // empty. This method hides neither editor, so a change of the play mode has to settle the
    // caption and the editors together.
    m_ui.frame_playMode_2 = makeRow(c, base, "frame_playMode_2");
    row = rowLayout(m_ui.frame_playMode_2);
    m_ui.label_49 = makeLabel(m_ui.frame_playMode_2, row, "label_49", nullptr, 75);
    m_ui.spinBox_playCount = new QSpinBox(m_ui.frame_playMode_2);
    m_ui.spinBox_playCount->setObjectName(QStringLiteral("spinBox_playCount"));
    m_ui.spinBox_playCount->setFixedWidth(120);
    row->addWidget(m_ui.spinBox_playCount);
    m_ui.timeEdit_PlayTime = makeTimeEdit(m_ui.frame_playMode_2, row, "timeEdit_PlayTime");
    closeRow(row);

    m_ui.frame_endMode = makeRow(c, base, "frame_endMode");
    row = rowLayout(m_ui.frame_endMode);
    m_ui.label_21 = makeLabel(m_ui.frame_endMode, row, "label_21", "结束模式 :", 75);
    m_ui.cmbEndMode = makeCombo(m_ui.frame_endMode, row, "cmbEndMode");
    closeRow(row);

    // Second line of the end mode, built like the one of the play mode: an empty caption of the
    // same 75 pixels keeps the list in line with the one above.
    m_ui.frame_endMode_2 = makeRow(c, base, "frame_endMode_2");
    row = rowLayout(m_ui.frame_endMode_2);
    m_ui.label_26 = makeLabel(m_ui.frame_endMode_2, row, "label_26", nullptr, 75);
    m_ui.cmbPreplanList = makeCombo(m_ui.frame_endMode_2, row, "cmbPreplanList");
    closeRow(row);

    m_ui.frame_volume = makeRow(c, base, "frame_volume");
    row = rowLayout(m_ui.frame_volume);
    m_ui.label_10 = makeLabel(m_ui.frame_volume, row, "label_10", "音量调节 :", 75);
    m_ui.btnVolumCtrl = makeButton(m_ui.frame_volume, row, "btnVolumCtrl", 18, 18);
    m_ui.slider_volume = new VSlider(m_ui.frame_volume);
    m_ui.slider_volume->setObjectName(QStringLiteral("slider_volume"));
    m_ui.slider_volume->setOrientation(Qt::Horizontal);
    m_ui.slider_volume->setRange(0, 100);
    // Slider and text field both start at 100, so they agree before a file is loaded. Change the
    // two start values together.
    m_ui.slider_volume->setValue(100);
    m_ui.slider_volume->setFixedWidth(135);
    // A sheet on the slider itself overrides the slider colours of the panel around the page. %1
    // stands for the image folder, so other percent signs followed by digits must stay out of this
    // string.
    m_ui.slider_volume->setStyleSheet(
        QStringLiteral("QSlider{background:transparent;}"
                       "QSlider::groove:horizontal{height:4px;background:#424A61;border-radius:2px;}"
                       "QSlider::sub-page:horizontal{background:#218AFB;border-radius:2px;}"
                       "QSlider::add-page:horizontal{background:#424A61;border-radius:2px;}"
                       "QSlider::sub-page:horizontal:disabled{background:gray;}"
                       "QSlider::handle:horizontal{width:12px;margin:-4px 0;"
                       "image:url(%1btn_yinliangtiaojie_02.png);}")
            .arg(kControlImages));
    row->addWidget(m_ui.slider_volume);
    m_ui.lineEdit_Volume = makeLineEdit(m_ui.frame_volume, row, "lineEdit_Volume", QStringLiteral("100"), 50);
    closeRow(row);

    m_ui.frame_position = makeRow(c, base, "frame_position");
    row = rowLayout(m_ui.frame_position);
    m_ui.label_5 = makeLabel(m_ui.frame_position, row, "label_5", "位置 :", 75);
    // The letters X, Y, W and H are set directly because makeLabel() would send its text through
    // the translation. These labels are not kept in m_ui; they can be found by object name.
    makeLabel(m_ui.frame_position, row, "label_X", nullptr)->setText(QStringLiteral("X"));
    m_ui.lineEdit_XAxis = makeLineEdit(m_ui.frame_position, row, "lineEdit_XAxis", QStringLiteral("0"));
    makeLabel(m_ui.frame_position, row, "label_Y", nullptr)->setText(QStringLiteral("Y"));
    m_ui.lineEdit_YAxis = makeLineEdit(m_ui.frame_position, row, "lineEdit_YAxis", QStringLiteral("0"));
    closeRow(row);

    m_ui.frame_size = makeRow(c, base, "frame_size");
    row = rowLayout(m_ui.frame_size);
    m_ui.label_11 = makeLabel(m_ui.frame_size, row, "label_11", "大小 :", 75);
    makeLabel(m_ui.frame_size, row, "label_W", nullptr)->setText(QStringLiteral("W"));
    m_ui.lineEdit_Width = makeLineEdit(m_ui.frame_size, row, "lineEdit_Width", QStringLiteral("0"));
    makeLabel(m_ui.frame_size, row, "label_H", nullptr)->setText(QStringLiteral("H"));
    m_ui.lineEdit_Height = makeLineEdit(m_ui.frame_size, row, "lineEdit_Height", QStringLiteral("0"));
    closeRow(row);

    m_ui.frame_rotate = makeRow(c, base, "frame_rotate");
    row = rowLayout(m_ui.frame_rotate);
    m_ui.label_14 = makeLabel(m_ui.frame_rotate, row, "label_14", "旋转 :", 75);
    m_ui.lineEdit_Angle = makeLineEdit(m_ui.frame_rotate, row, "lineEdit_Angle", QStringLiteral("0"));
    m_ui.label_36 = makeLabel(m_ui.frame_rotate, row, "label_36", "度");
    m_ui.btnRestoreRotate = makeButton(m_ui.frame_rotate, row, "btnRestoreRotate", 18, 18);
    m_ui.btnRestoreRotate->setToolTip(translated("旋转设置还原"));
    closeRow(row);

    m_ui.frame_2 = makeRow(c, base, "frame_2");
    // A wider spacing than the default 6 sets the two check boxes visibly apart.
    row = rowLayout(m_ui.frame_2, 20);
    m_ui.Chk_keepAspect = makeCheckBox(m_ui.frame_2, row, "Chk_keepAspect", "保持比例");
    m_ui.Chk_transparent = makeCheckBox(m_ui.frame_2, row, "Chk_transparent", "透明");
    closeRow(row);

    m_ui.frame_filealpha_enabled_2 = makeRow(c, base, "frame_filealpha_enabled_2");
    row = rowLayout(m_ui.frame_filealpha_enabled_2);
    m_ui.checkBox_YC = makeCheckBox(m_ui.frame_filealpha_enabled_2, row, "checkBox_YC", "启用Y/C伸张");
    closeRow(row);

    m_ui.frame_filealpha_enabled = makeRow(c, base, "frame_filealpha_enabled");
    row = rowLayout(m_ui.frame_filealpha_enabled);
    m_ui.checkBox_fileAlpha = makeCheckBox(m_ui.frame_filealpha_enabled, row, "checkBox_fileAlpha", "启用透明通道");
    closeRow(row);
}

// Sets what the editors accept. A validator works on typed input only: setText() from code is not
// checked, so values loaded by the program must already be in range.
void VProgramFileArgPage::setInputLimits()
{
    int maxWidth = 0;
    int maxHeight = 0;
    VConfiger::getCanvasMaxSize(maxWidth, maxHeight);
    // Both sides must exceed 20000 before 10 is taken off each: 20480 by 20480 gives limits of
    // 20470, while 20480 by 8192 stays as it is.
    if (maxWidth > 20000 && maxHeight > 20000) {
        maxWidth -= 10;
        maxHeight -= 10;
    }
    // Position and size share one limit per axis and are checked one by one, so X and width can
    // each be valid while their sum lies beyond the canvas. Each validator is a child of its edit
    // and is deleted with it.
    m_ui.lineEdit_XAxis->setValidator(new QIntValidator(0, maxWidth, m_ui.lineEdit_XAxis));
    m_ui.lineEdit_Width->setValidator(new QIntValidator(0, maxWidth, m_ui.lineEdit_Width));
    m_ui.lineEdit_YAxis->setValidator(new QIntValidator(0, maxHeight, m_ui.lineEdit_YAxis));
    m_ui.lineEdit_Height->setValidator(new QIntValidator(0, maxHeight, m_ui.lineEdit_Height));
    // An empty field is an intermediate state for QIntValidator, not a refused one, so textChanged
    // can still deliver an empty text to the slots.
    m_ui.lineEdit_Volume->setValidator(new QIntValidator(0, 100, m_ui.lineEdit_Volume));
    m_ui.lineEdit_page->setValidator(new QIntValidator(0, 999, m_ui.lineEdit_page));
    m_ui.lineEdit_Angle->setValidator(new QIntValidator(0, 360, m_ui.lineEdit_Angle));
    m_ui.timeEdit_PlayTime->setMinimum(1000);
    // Replaces the default range of 0 to 99 of a QSpinBox, so a count of 0 cannot be entered and
    // the value set next is in range.
    m_ui.spinBox_playCount->setRange(1, 999);
    m_ui.spinBox_playCount->setValue(1);
}

// Fills both lists from the texts of the media manager. It appends without clearing, so a second
// call would list the modes twice.
void VProgramFileArgPage::fillModeLists()
{
    VMediaManager* media = VMediaManager::instance();
    // The keys are probed upwards from 0 and the first empty text ends the list, so the keys must
    // have no gap: with texts for 0, 1 and 3, only 0 and 1 would be listed.
    for (int key = 0;; ++key) {
        const QString text = media->playModeText(key);
        if (text.isEmpty())
            break;
        // Stores the key as item data, so a mode can be looked up by key and not by position. The
        // first item added to an empty combo box also makes it current, which emits
        // currentIndexChanged if the slot is already connected.
        m_ui.cmbPlayMode->addItem(text, key);
    }
    for (int key = 0;; ++key) {
        const QString text = media->endActionText(key);
        if (text.isEmpty())
            break;
        m_ui.cmbEndMode->addItem(text, key);
    }
}

// Makes the page the event filter of its combo and spin boxes, so that it sees their events first
// and the wheel can scroll the page instead of changing a value.
void VProgramFileArgPage::installWheelGuard()
{
    // findChildren() searches the whole tree but finds only what exists now; editors added later
    // need a filter of their own. Calling this again does no harm, as Qt keeps one entry per
    // filter object.
    for (QComboBox* combo : findChildren<QComboBox*>())
        combo->installEventFilter(this);
    for (QAbstractSpinBox* spin : findChildren<QAbstractSpinBox*>())
        spin->installEventFilter(this);
}

// Gives the buttons their images and connects the editors to the slots of the page. Call it once:
// apart from the preplan list, the connections are not unique, and a second call would run the
// slots twice per signal.
void VProgramFileArgPage::wireSlots()
{
    // Images and tool tips.
    setGlyph(m_ui.btn_Lock, Glyph::Lock, Glyph::Lock);
    m_ui.btn_Lock->setToolTip(translated("锁定"));
    setGlyph(m_ui.btnMoveToTopLayer, Glyph::Top, Glyph::Top);
    m_ui.btnMoveToTopLayer->setToolTip(translated("置顶"));
    setGlyph(m_ui.btnMoveToButtonLayer, Glyph::Bottom, Glyph::Bottom);
    m_ui.btnMoveToButtonLayer->setToolTip(translated("置底"));
    setGlyph(m_ui.btnMoveUpLayer, Glyph::Up, Glyph::Up);
    m_ui.btnMoveUpLayer->setToolTip(translated("上移一层"));
    setGlyph(m_ui.btnMoveDownLayer, Glyph::Down, Glyph::Down);
    m_ui.btnMoveDownLayer->setToolTip(translated("下移一层"));
    setGlyphText(m_ui.btnPrevPage, Glyph::Previous);
    setGlyphText(m_ui.btnNextPage, Glyph::Next);
    // Checked means folded: the unchecked button shows the open chevron, in line with the toggled
    // handler below, which hides the container when the button is checked.
    setGlyph(m_ui.btnBaseGroup, Glyph::Open, Glyph::Closed);
    setGlyph(m_ui.btnAcquireStartTime, Glyph::Pick, Glyph::Pick);
    setGlyph(m_ui.btnAcquireEndTime, Glyph::Pick, Glyph::Pick);
    const QString revert = QStringLiteral(":/settingPanel/Resources/settingPanel/btn_revert_dis_nor_hot_press.png");
    m_ui.btnRestoreStartTime->setImage(revert);
    m_ui.btnRestoreEndTime->setImage(revert);
    m_ui.btnRestoreRotate->setImage(revert);
    // Two images, so the button can show a second state besides the normal one; setChecked(false)
    // below starts it with the normal one.
    m_ui.btnVolumCtrl->setImage(kControlImages + QStringLiteral("btn_yinliang_dis_nor_hot_press.png"),
                                kControlImages + QStringLiteral("btn_jingyin_dis_nor_hot_press.png"));
    m_ui.btnVolumCtrl->setChecked(false);

    connect(m_ui.btnBaseGroup, &QPushButton::toggled, this,
            [this](bool checked) { m_ui.container_base->setVisible(!checked); });

    // Placement, switches, lock, layer order and volume.
    connect(m_ui.slider_volume, &QSlider::valueChanged, this, &VProgramFileArgPage::onVolumeChanged);
    // textChanged and the slider's valueChanged also fire when code sets the value, not just on
    // input. Loading a file into the page or copying one editor to the other therefore has to keep
    // this slot from answering its own change.
    connect(m_ui.lineEdit_Volume, &QLineEdit::textChanged, this, &VProgramFileArgPage::onVolumeChanged);
    connect(m_ui.btnVolumCtrl, &QPushButton::clicked, this, &VProgramFileArgPage::onBtnVolumeClicked);
    // One slot serves the four fields and runs on each keystroke: typing 1920 into the width
    // passes through 1, 19 and 192.
    for (QLineEdit* edit : {m_ui.lineEdit_XAxis, m_ui.lineEdit_YAxis, m_ui.lineEdit_Width, m_ui.lineEdit_Height})
        connect(edit, &QLineEdit::textChanged, this, &VProgramFileArgPage::onPositionChange);
    connect(m_ui.lineEdit_Angle, &QLineEdit::textChanged, this, &VProgramFileArgPage::onRotateAngleChanged);
    connect(m_ui.btnRestoreRotate, &QPushButton::clicked, this, &VProgramFileArgPage::onBtnRestoreRotateClicked);
    // The switches use clicked and not toggled, so setChecked() can show the state of a file
    // without running the slot as if the operator had changed it.
    connect(m_ui.Chk_keepAspect, &QPushButton::clicked, this, &VProgramFileArgPage::onCheckBoxKeepAspect);
    connect(m_ui.Chk_transparent, &QPushButton::clicked, this, &VProgramFileArgPage::onCheckBoxTransparent);
    // The lambda drops the checked argument of clicked, so onYCClicked() is called without one.
    connect(m_ui.checkBox_YC, &QPushButton::clicked, this, [this] { onYCClicked(); });
    connect(m_ui.checkBox_fileAlpha, &QPushButton::clicked, this, &VProgramFileArgPage::onFileAlphaClicked);
    connect(m_ui.btn_Lock, &QPushButton::clicked, this, &VProgramFileArgPage::onBtnLockClicked);
    connect(m_ui.btnMoveToTopLayer, &QPushButton::clicked, this, &VProgramFileArgPage::onBtnMoveToTopLayerClicked);
    connect(m_ui.btnMoveToButtonLayer, &QPushButton::clicked, this,
            &VProgramFileArgPage::onBtnMoveToButtonLayerClicked);
    connect(m_ui.btnMoveUpLayer, &QPushButton::clicked, this, &VProgramFileArgPage::onBtnMoveUpLayerClicked);
    connect(m_ui.btnMoveDownLayer, &QPushButton::clicked, this, &VProgramFileArgPage::onBtnMoveDownLayerClicked);

    // Time and play settings.
    connect(m_ui.checkBox_continuePlayProgress, &QPushButton::clicked, this,
            &VProgramFileArgPage::onContinuePlayProgressClicked);
    connect(m_ui.checkBox_enableTimeCut, &QPushButton::clicked, this,
            &VProgramFileArgPage::onCheckBox_enableTimeCutClicked);
    // The start and end times reach onTimeChange() only when the edit is finished by Enter or by
    // losing the focus, so half-typed times are not applied.
    connect(m_ui.timeEdit_PlayPos, &QAbstractSpinBox::editingFinished, this, &VProgramFileArgPage::onTimeChange);
    connect(m_ui.timeEdit_PlayEnd, &QAbstractSpinBox::editingFinished, this, &VProgramFileArgPage::onTimeChange);
    // The play time differs: it goes to the same slot on each change of its value, so steps with
    // the arrows take effect at once.
    connect(m_ui.timeEdit_PlayTime, &VDurationEdit::valueChanged, this, &VProgramFileArgPage::onTimeChange);
    // The same two edits also report each change to the detector slot, which can thus follow the
    // typing before the time is applied.
    connect(m_ui.timeEdit_PlayPos, &VDurationEdit::valueChanged, this,
            &VProgramFileArgPage::onTimeCutEffectiveDetector);
    connect(m_ui.timeEdit_PlayEnd, &VDurationEdit::valueChanged, this,
            &VProgramFileArgPage::onTimeCutEffectiveDetector);
    connect(m_ui.btnAcquireStartTime, &QPushButton::clicked, this, &VProgramFileArgPage::onBtnAcquireStartTimeClicked);
    connect(m_ui.btnAcquireEndTime, &QPushButton::clicked, this, &VProgramFileArgPage::onBtnAcquireEndTimeClicked);
    connect(m_ui.btnRestoreStartTime, &QPushButton::clicked, this, &VProgramFileArgPage::onBtnRestoreStartTimeClicked);
    connect(m_ui.btnRestoreEndTime, &QPushButton::clicked, this, &VProgramFileArgPage::onBtnRestoreEndTimeClicked);
    // currentIndexChanged has more than one overload in Qt 5, and QOverload picks the one with the
    // index. It also fires while the list is being filled or cleared.
    connect(m_ui.cmbPlayMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VProgramFileArgPage::onComboBoxPlayModeCurIndexChanged);
    // Waits for the end of the edit, so typing 12 does not first apply a count of 1.
    connect(m_ui.spinBox_playCount, &QAbstractSpinBox::editingFinished, this, &VProgramFileArgPage::onPlayCountChanged);
    connect(m_ui.cmbEndMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VProgramFileArgPage::onComboBoxEndModeCurIndexChanged);
    // UniqueConnection makes a repeated connect of this signal and slot fail instead of adding a
    // second call. It works for member function slots, not for lambdas.
    connect(m_ui.cmbPreplanList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VProgramFileArgPage::onComboBoxJumpResourceNameCurIndexChanged, Qt::UniqueConnection);

    // Office pages.
    connect(m_ui.btnPrevPage, &QPushButton::clicked, this, &VProgramFileArgPage::onBtnPrevPageClicked);
    connect(m_ui.btnNextPage, &QPushButton::clicked, this, &VProgramFileArgPage::onBtnNextPageClicked);
    // Runs on Enter or loss of focus and only with a text the validator accepts, so typing 25 does
    // not jump to page 2 on the way.
    connect(m_ui.lineEdit_page, &QLineEdit::editingFinished, this, &VProgramFileArgPage::onLineEditPageChanged);
    // Picks the overload that carries the text. It fires on each change, including a setValue()
    // from code.
    connect(m_ui.spinBox_startPage, QOverload<const QString&>::of(&QSpinBox::valueChanged), this,
            &VProgramFileArgPage::onStartPageChanged);
    // Both buttons share one slot, which has to read from the buttons which mode is on. clicked
    // also comes when the chosen button is pressed again, so the slot can run without a change of
    // mode.
    connect(m_ui.btnAutoStartPage, &QPushButton::clicked, this, &VProgramFileArgPage::onStartPageSettingModeChanged);
    connect(m_ui.btnSpecifyStartPage, &QPushButton::clicked, this,
            &VProgramFileArgPage::onStartPageSettingModeChanged);
}
