/*
 * Paints a colour button from a strip of icon frames and puts the program's texts into the
 * toolkit's font and colour dialogs. For the button, setImage cuts the frames, adjustImageRect
 * places them, and the mouse handlers choose the one that paintEvent draws. The dialogs are
 * changed once, in their constructors, by searching the child widgets the toolkit has built and
 * replacing texts that are recognised. A text that matches nothing stays as it is.
 */
#include "ui/uilib/colordialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace VUILIB {

namespace {

const char* const dialogButtonStyle =
    "QPushButton{ background:#505566; }QPushButton::disabled{ background:#666666; }"
    "QPushButton::hover{ background:#2687FE; }QPushButton:pressed{ background:#1666C9;}";

// Replaces the texts of every descendant of class W that match a key exactly.
template <typename W, typename Get, typename Set>
void replaceTexts(QWidget* root, std::initializer_list<std::pair<const char*, QString>> table, Get get, Set set)
{
    // The search covers all levels below root. The whole text must match, including the & of the
    // shortcut letter, so "Font" would not match "&Font". The getter and setter are parameters
    // because a group box has a title where the other widgets have a text.
    for (W* w : root->findChildren<W*>()) {
        const QString text = get(w);
        for (const auto& [english, replacement] : table) {
            if (text == QLatin1String(english)) {
                set(w, replacement);
                break;
            }
        }
    }
}

void replaceButtonTexts(QWidget* root, std::initializer_list<std::pair<const char*, QString>> table)
{
    replaceTexts<QPushButton>(
        root, table, [](QPushButton* b) { return b->text(); },
        [](QPushButton* b, const QString& t) { b->setText(t); });
}

}  // namespace

VColorSelectBtn::VColorSelectBtn(QWidget* parent) : QPushButton(parent)
{
}

void VColorSelectBtn::setImage(const QString& path, int frames)
{
    QPixmap strip(path);
    // An empty path keeps the present frames. A path that cannot be loaded replaces them with null
    // pixmaps, and paintEvent then draws the colour bar alone.
    if (path.isEmpty())
        return;
    m_frameWidth = frames > 0 ? strip.width() / frames : 0;
    m_frameHeight = strip.height();
    QRect cut(0, 0, m_frameWidth, m_frameHeight);
    // Each call returns the frame under cut and moves cut one frame to the right, so the calls
    // below must follow the order of the strip. With a strip 80 wide and 4 frames, they cut at 0,
    // 20, 40 and 60.
    auto next = [&] {
        QPixmap frame = strip.isNull() ? QPixmap() : strip.copy(cut);
        cut.translate(m_frameWidth, 0);
        return frame;
    };
    if (frames > 3)
        m_disabled = next();
    m_normal = next();
    m_hover = next();
    m_pressed = next();
    adjustImageRect();
    update();
}

void VColorSelectBtn::setColor(const QColor& colour)
{
    m_colour = colour;
    update();
}

void VColorSelectBtn::adjustImageRect()
{
    QRect r = rect();
    const int W = r.width();
    const int H = r.height();
    int w = m_normal.width();
    int h = m_normal.height();
    // Scales down only, with the smaller ratio so that both sides fit. A 40 x 40 frame in a 20 x
    // 30 button gets the factor 0.5, becomes 20 x 20 and sits at x 0, y 5.
    if (w > 0 && h > 0 && (W < w || H < h)) {
        const float s = std::min(float(W) / float(w), float(H) / float(h));
        w = int(w * s);
        h = int(h * s);
    }
    r.adjust((W - w) / 2, (H - h) / 2, -((W - w) / 2), -((H - h) / 2));
    m_imageRect = r;
    update();
}

void VColorSelectBtn::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_look = 2;
        update();
    }
    QPushButton::mousePressEvent(event);
}

void VColorSelectBtn::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_look = 1;
        update();
    }
    QPushButton::mouseReleaseEvent(event);
}

void VColorSelectBtn::enterEvent(QEvent* event)
{
    m_look = 1;
    update();
    QPushButton::enterEvent(event);
}

void VColorSelectBtn::leaveEvent(QEvent* event)
{
    m_look = 0;
    update();
    QPushButton::leaveEvent(event);
}

void VColorSelectBtn::resizeEvent(QResizeEvent* event)
{
    // The image rectangle is derived from the button's size, so it is computed again for each new
    // size.
    adjustImageRect();
    QPushButton::resizeEvent(event);
}

void VColorSelectBtn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (isEnabled()) {
        const QPixmap& frame = m_look == 2 ? m_pressed : m_look == 1 ? m_hover : m_normal;
        if (!frame.isNull())
            painter.drawPixmap(m_imageRect, frame);
    } else if (m_disabled.width() > 0) {
        painter.drawPixmap(m_imageRect, m_disabled);
    }
    painter.setPen(Qt::gray);
    painter.drawRect(QRect(2, 17, 21, 3));
    for (int x : {6, 10, 14, 18})
        painter.drawLine(x, 17, x, 19);
    // Fills exactly the inside of the grey outline, x 3 to 22 and y 18 to 19. It is drawn last and
    // covers the grey ticks there, which show through a translucent colour.
    painter.fillRect(QRect(3, 18, 20, 2), m_colour);
}

VSubFontDialog::VSubFontDialog() : QFontDialog(nullptr)
{
    modifyLabel();
    modifyGroupBox();
    modifyPushButton();
    modifyCheckBox();
    setWindowTitle(tr("选择字体"));
    setStyleSheet(QString::fromLatin1(dialogButtonStyle));
}

VSubFontDialog::~VSubFontDialog() = default;

void VSubFontDialog::modifyLabel()
{
    replaceTexts<QLabel>(
        this,
        {{"&Font", tr("字体(&F)")},
         {"Font st&yle", tr("字体风格(&Y)")},
         {"&Size", tr("大小(&S)")},
         {"Wr&iting System", tr("书写系统(&I)")}},
        [](QLabel* l) { return l->text(); }, [](QLabel* l, const QString& t) { l->setText(t); });
}

void VSubFontDialog::modifyGroupBox()
{
    replaceTexts<QGroupBox>(
        this, {{"Effects", tr("效果")}, {"Sample", tr("实例")}}, [](QGroupBox* g) { return g->title(); },
        [](QGroupBox* g, const QString& t) { g->setTitle(t); });
}

void VSubFontDialog::modifyPushButton()
{
    replaceButtonTexts(this, {{"OK", tr("确定")}, {"Cancel", tr("取消")}});
}

void VSubFontDialog::modifyCheckBox()
{
    replaceTexts<QCheckBox>(
        this, {{"Stri&keout", tr("删除线(&K)")}, {"&Underline", tr("下划线(&U)")}},
        [](QCheckBox* c) { return c->text(); }, [](QCheckBox* c, const QString& t) { c->setText(t); });
}

VSubColorDialog::VSubColorDialog(QWidget* parent) : QColorDialog(parent)
{
    setOption(QColorDialog::ShowAlphaChannel);
    modifyBtnName();
    modifyLabelName();
    setWindowTitle(tr("选择颜色"));
    setStyleSheet(QString::fromLatin1(dialogButtonStyle));
}

VSubColorDialog::~VSubColorDialog() = default;

void VSubColorDialog::modifyBtnName()
{
    replaceButtonTexts(this, {{"OK", tr("确定")},
                              {"Cancel", tr("取消")},
                              {"&Pick Screen Color", tr("获取屏幕颜色(&P)")},
                              {"&Add to Custom Colors", tr("添加到自定义颜色(&A)")}});
}

void VSubColorDialog::modifyLabelName()
{
    for (QLabel* label : findChildren<QLabel*>()) {
        // Looks for a part of the label's text, unlike the exact match of the tables above.
        if (label->text().contains(QStringLiteral("Alpha通道"))) {
            label->setText(tr("透明度(&A)："));
            label->setToolTip(tr("0表示透明，255为不透明"));
        }
    }
}

}  // namespace VUILIB
