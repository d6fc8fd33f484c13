/*
 * Draws push buttons through stored functions instead of the platform style. Each image setter
 * packs its pictures into a lambda and passes it to installMain, so the last setter called decides
 * the look. On a repaint, paintEvent turns the button's condition into state bits and hands them
 * to the stored functions, which pick a strip frame through frameIndex and draw it with paintIcon.
 * The text is read while painting, so a later setText needs no new setter call. Images named by a
 * resource path depend on init having registered the bundle.
 */
#include "ui/uilib/toolbutton.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

// The resource macro must be used outside any namespace.
static void initUilibResources()
{
    // In a static library the linker may drop the bundle's self-registration; this call refers to
    // it by name and keeps it.
    Q_INIT_RESOURCE(uilib);
}

namespace VUILIB {

// Call it before the first setCheckBoxD or setCheckBoxR: settingStrip loads its images once and
// would keep null ones for the rest of the process.
void init()
{
    initUilibResources();
}

namespace {

// The four default check-box and radio strips, decoded once per process.
const QImage& settingStrip(int which)
{
    // Index order: 0 and 1 are the unchecked and checked check box, 2 and 3 the same for the radio
    // button. The index is not range-checked.
    static const QImage strips[4] = {
        QImage(QStringLiteral(":/settingPanel/Resources/settingPanel/btn_notcheck_dis_nor_hot_pre.png")),
        QImage(QStringLiteral(":/settingPanel/Resources/settingPanel/btn_check_dis_nor_hot_pre.png")),
        QImage(QStringLiteral(":/settingPanel/Resources/settingPanel/btn_notsel_dis_nor_hot_press.png")),
        QImage(QStringLiteral(":/settingPanel/Resources/settingPanel/btn_sel_dis_nor_hot_press.png")),
    };
    return strips[which];
}

// The picture of a path. The program's own images (":/...") never change and
// many buttons show the same one, so each is decoded once per process; a file
// on disk is read again every time, as it may have changed. Buttons are made
// on the GUI thread only.
QImage buttonImage(const QString& path)
{
    if (!path.startsWith(QLatin1Char(':')))
        return QImage(path);
    static QHash<QString, QImage> decoded;
    const auto found = decoded.constFind(path);
    // QImage shares its pixels between copies, so returning by value from the cache is cheap.
    if (found != decoded.constEnd())
        return *found;
    const QImage image(path);
    // A picture not there yet (its resources registered later) is asked for again.
    if (!image.isNull())
        decoded.insert(path, image);
    return image;
}

// The fallback of paintIcon when no icon painter is given: the frame is scaled to fill the target,
// without keeping its proportions.
void stretchFrame(QPainter& painter, const QRectF& target, const QImage& strip, const QRectF& source)
{
    painter.drawImage(target, strip, source);
}

}  // namespace

VToolButton::VToolButton(QWidget* parent) : QPushButton(parent) {}

VToolButton::~VToolButton() = default;

// Bits add up: a checked, focused button under the cursor gives 2 + 4 + 16 = 22. Hover comes from
// m_hover, which the enter and leave events maintain.
int VToolButton::state() const
{
    int bits = 0;
    if (!isEnabled())
        bits |= Disabled;
    if (isChecked())
        bits |= Checked;
    if (m_hover)
        bits |= Hovered;
    if (isDown())
        bits |= Down;
    if (hasFocus())
        bits |= Focus;
    return bits;
}

void VToolButton::setPainter(ButtonPainter painter)
{
    installMain(std::move(painter));
}

// Independent of the main painter: changing the image later leaves the modifier in place.
void VToolButton::setPainterModify(ButtonPainter painter)
{
    m_modifier = std::move(painter);
    update();
}

// Replaces the former main painter together with the images it captured. An empty function is
// allowed; paintEvent then skips it.
void VToolButton::installMain(ButtonPainter painter)
{
    m_main = std::move(painter);
    update();
}

void VToolButton::setOptionPainter(OptionPainter painter)
{
    // The captured this stays valid because the button owns the function. The option is filled
    // anew on every paint, so it carries the current text.
    installMain([this, painter](QPainter& p, int state) {
        ToolOption option;
        option.state = state;
        option.text = text();
        option.button = this;
        if (painter)
            painter(p, option);
    });
}

void VToolButton::setImage(const QImage& strip)
{
    installMain([strip](QPainter& p, int state) { paintIcon(p, state, p.viewport(), strip, {}); });
}

void VToolButton::setImage(const QString& path)
{
    setImage(buttonImage(path));
}

void VToolButton::setImage(const QImage& unchecked, const QImage& checked)
{
    // Without this isChecked stays false and the second strip would never show. The button remains
    // checkable if another setter is called afterwards.
    setCheckable(true);
    installMain([unchecked, checked](QPainter& p, int state) {
        paintIcon(p, state, p.viewport(), (state & Checked) ? checked : unchecked, {});
    });
}

void VToolButton::setImage(const QString& unchecked, const QString& checked)
{
    setImage(buttonImage(unchecked), buttonImage(checked));
}

// Takes the picture as a whole, not as a strip of frames, so the button looks the same in every
// state.
void VToolButton::setImage1(const QImage& image)
{
    installMain([image](QPainter& p, int) { p.drawImage(QRectF(p.viewport()), image, QRectF(image.rect())); });
}

void VToolButton::setImage1(const QString& path)
{
    setImage1(buttonImage(path));
}

void VToolButton::setIconButton(const QImage& strip)
{
    installMain([this, strip](QPainter& p, int state) { paintIconTextLR(p, state, strip, text()); });
}

void VToolButton::setCheckBox(const QImage& unchecked, const QImage& checked)
{
    setCheckable(true);
    installMain([this, unchecked, checked](QPainter& p, int state) {
        paintIconTextLR(p, state, (state & Checked) ? checked : unchecked, text());
    });
}

void VToolButton::setCheckBoxD()
{
    setCheckBox(settingStrip(0), settingStrip(1));
}

void VToolButton::setCheckBoxR()
{
    setCheckBox(settingStrip(2), settingStrip(3));
}

void VToolButton::setMenuButton(const QImage& strip)
{
    installMain([this, strip](QPainter& p, int state) {
        const QRect viewport = p.viewport();
        paintIcon(p, state, viewport, strip, {});
        paintIcon(p, state, viewport.translated(10, 0), strip, {});
        // The text ends 30 pixels before the right edge: on a button 120 wide it is right-aligned
        // within 0 to 90.
        const QRect textRect(0, 0, viewport.width() - 30, viewport.height());
        paintText(p, state, text(), [textRect](QPainter& tp, const QString& t) {
            tp.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, t);
        });
    });
}

void VToolButton::setColor(const QColor& colour)
{
    installMain([colour](QPainter& p, int) {
        p.setPen(Qt::gray);
        p.setBrush(QBrush(colour, Qt::SolidPattern));
        // A one-pixel outline covers one pixel more than the rectangle's size, so a 40 x 20 button
        // needs a 39 x 19 rectangle to keep its right and bottom lines visible.
        p.drawRect(p.viewport().adjusted(0, 0, -1, -1));
    });
}

void VToolButton::setAddResource(const QImage& strip)
{
    setOptionPainter([strip](QPainter& p, const ToolOption& option) {
        const QRect viewport = p.viewport();
        const int W = viewport.width();
        const int H = viewport.height();
        const int w = strip.width();
        const int h = strip.height();
        p.setPen(QPen(QColor(28, 32, 42), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(QColor(29, 29, 29));
        p.drawRect(viewport);
        // The frame keeps its own size and is centred. With a 100 x 80 button and a 128 x 32 strip
        // it is 32 x 32 at (34, 24), and the caption below starts at y = 32 + 24 + 2 = 58.
        const QRect frame((W - w / 4) / 2, (H - h) / 2, w / 4, h);
        p.drawImage(QRectF(frame), strip, subRect(QRectF(strip.rect()), frameIndex(option.state)));
        p.setPen(Qt::white);
        p.drawText(QRect(0, h + (H - h) / 2 + 2, W, H), Qt::AlignHCenter | Qt::AlignTop, option.text);
    });
}

// Either painter may be empty: the icon is then stretched over the button and the text centred.
void VToolButton::setTextImage(const QImage& strip, IconPainter iconPainter, TextPainter textPainter)
{
    installMain([this, strip, iconPainter, textPainter](QPainter& p, int state) {
        paintIcon(p, state, p.viewport(), strip, iconPainter);
        paintText(p, state, text(), textPainter);
    });
}

void VToolButton::setTextImage(const QImage& unchecked, const QImage& checked, IconPainter iconPainter,
                               TextPainter textPainter)
{
    setCheckable(true);
    installMain([this, unchecked, checked, iconPainter, textPainter](QPainter& p, int state) {
        paintIcon(p, state, p.viewport(), (state & Checked) ? checked : unchecked, iconPainter);
        paintText(p, state, text(), textPainter);
    });
}

// The order of the tests is the priority. A pressed button is usually hovered too, so Down must
// come before Hovered: state 14 (Checked, Hovered, Down) gives 3. Checked and Focus do not affect
// the frame; checked looks come from a second strip.
int VToolButton::frameIndex(int state)
{
    if (state & Disabled)
        return 0;
    if (state & Down)
        return 3;
    if (state & Hovered)
        return 2;
    return 1;
}

// Cuts the state's quarter out of the strip. For an 80 x 20 strip and a hovered button, frame 2
// gives the source (40, 0, 20, 20).
void VToolButton::paintIcon(QPainter& painter, int state, const QRectF& target, const QImage& strip,
                            const IconPainter& iconPainter)
{
    const double w = strip.width() * 0.25;
    const QRectF source(frameIndex(state) * w, 0, w, strip.height());
    if (iconPainter)
        iconPainter(painter, target, strip, source);
    else
        stretchFrame(painter, target, strip, source);
}

void VToolButton::paintIcon3(QPainter& painter, int state, const QRect& target, const QImage& strip, int border)
{
    paintIcon(painter, state, QRectF(target), strip, iconPainter3(border));
}

void VToolButton::paintIcon9(QPainter& painter, int state, const QRectF& target, const QImage& strip, int borderX,
                             int borderY)
{
    paintIcon(painter, state, target, strip, iconPainter9(borderX, borderY));
}

// Keeps the left and right ends at border pixels and stretches only the middle horizontally. With
// border 4, a source frame at x 40 and 20 wide splits into 4, 12 and 4 pixels; on a target 100
// wide the pieces are 4, 92 and 4. Both widths should exceed twice the border, or the middle has
// nothing left.
VToolButton::IconPainter VToolButton::iconPainter3(int border)
{
    return [border](QPainter& p, const QRectF& target, const QImage& strip, const QRectF& source) {
        auto slice = [border](const QRectF& r, int piece) {
            const int left = int(r.left());
            const int width = int(r.width());
            const int height = int(r.height());
            switch (piece) {
            case 0:
                return QRect(left, 0, border, height);
            case 1:
                return QRect(left + border, 0, width - 2 * border, height);
            default:
                return QRect(left + width - border, 0, border, height);
            }
        };
        for (int piece = 0; piece < 3; ++piece)
            p.drawImage(QRectF(slice(target, piece)), strip, QRectF(slice(source, piece)));
    };
}

// Corners keep their size, edges stretch in one direction and the centre in both, because source
// and target are cut with the same borders.
VToolButton::IconPainter VToolButton::iconPainter9(int borderX, int borderY)
{
    return [borderX, borderY](QPainter& p, const QRectF& target, const QImage& strip, const QRectF& source) {
        for (int c = 1; c <= 3; ++c) {
            for (int r = 1; r <= 3; ++r)
                p.drawImage(subRectNine(target, borderX, borderY, c, r), strip,
                            subRectNine(source, borderX, borderY, c, r));
        }
    };
}

// The grey pen is set before the text painter runs, so a custom painter inherits it unless it sets
// its own. Save and restore keep pen changes from reaching later drawing.
void VToolButton::paintText(QPainter& painter, int state, const QString& text, const TextPainter& textPainter)
{
    painter.save();
    if (state & Disabled)
        painter.setPen(Qt::gray);
    if (textPainter) {
        textPainter(painter, text);
    } else {
        const QRect area = painter.viewport().adjusted(0, 0, 0, -1);
        painter.drawText(area, Qt::AlignCenter, text);
    }
    painter.restore();
}

void VToolButton::paintIconTextLR(QPainter& painter, int state, const QImage& strip, const QString& text)
{
    const QRect viewport = painter.viewport();
    const int W = viewport.width();
    const int H = viewport.height();
    const int h = strip.height();
    // The icon is a square with the strip's height as its side, so the frames are expected to be
    // square. The + 1 rounds an odd gap up: height 20 and strip height 15 give y = 3. The text
    // starts at x = 18 whatever the icon's size.
    paintIcon(painter, state, QRectF(0, (H - h + 1) / 2, h, h), strip, {});
    paintText(painter, state, text, [W, H](QPainter& p, const QString& t) {
        p.drawText(QRect(18, 0, W - 18, H), Qt::AlignLeft | Qt::AlignVCenter, t);
    });
}

// A major button has one fixed colour whatever its state. Otherwise pressed and focused share a
// colour, and focus wins over hover.
void VToolButton::paintDlgButton(QPainter& painter, int state, const QRectF& rect, bool major)
{
    QColor colour;
    if (major)
        colour = QColor(QStringLiteral("#378FFC"));
    else if (state & (Down | Focus))
        colour = QColor(QStringLiteral("#2687fe"));
    else if (state & Hovered)
        colour = QColor(QStringLiteral("#378FFC"));
    else
        colour = QColor(QStringLiteral("#4E4E50"));
    painter.save();
    QPainterPath path;
    path.addRoundedRect(rect, 2, 2, Qt::AbsoluteSize);
    painter.fillPath(path, colour);
    painter.restore();
}

// Measures from the origin and uses only the size of rect, which suits the rect() of an image;
// index runs from 0 to 3.
QRectF VToolButton::subRect(const QRectF& rect, int index)
{
    const double w = rect.width() * 0.25;
    return QRectF(index * w, 0, w, rect.height());
}

// Columns and rows count from 1; 2 is the stretching middle. For a 100 x 40 rectangle at the
// origin with borders 10 and 5, column 3, row 2 gives (90, 5, 10, 30).
QRectF VToolButton::subRectNine(const QRectF& rect, double bx, double by, int column, int row)
{
    double x = rect.left();
    double w = bx;
    if (column == 2) {
        x = rect.left() + bx;
        w = rect.width() - 2 * bx;
    } else if (column == 3) {
        x = rect.right() - bx;
    }
    double y = rect.top();
    double h = by;
    if (row == 2) {
        y = rect.top() + by;
        h = rect.height() - 2 * by;
    } else if (row == 3) {
        y = rect.bottom() - by;
    }
    return QRectF(x, y, w, h);
}

void VToolButton::enterEvent(QEvent*)
{
    m_hover = true;
    update();
}

void VToolButton::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

// The base is not called, so nothing of the platform style appears. Both functions get the same
// state bits and the same painter, so a pen or brush left set by the modifier carries over to the
// main painter.
void VToolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int bits = state();
    if (m_modifier)
        m_modifier(painter, bits);
    if (m_main)
        m_main(painter, bits);
}

}  // namespace VUILIB
