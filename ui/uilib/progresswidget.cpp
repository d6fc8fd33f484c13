/*
 * Shows one item as a progress bar with icon, thumbnail, name and time, and lets the user drag the
 * position. The setters write into the widget's own copy of the record and ask for a repaint;
 * adjustTime derives from it the length in milliseconds that the full bar stands for. resizeEvent
 * computes the bar's geometry, which the paint methods and the mouse handlers share. Painting also
 * stores the handle's rectangle, and a press starts a drag only inside it. The release after a
 * drag reports the new position through setCurPlayTime.
 */
#include "ui/uilib/progresswidget.h"

#include "ui/formathelpers.h"
#include "ui/uilib/toolbutton.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace VUILIB {

namespace {

const char* const playStrip = ":/ProgressWidgetItem/Resources/PlayProgressItem/btn_bofang_dis_nor_hot_press.png";
const char* const stopStrip = ":/ProgressWidgetItem/Resources/PlayProgressItem/btn_stop_dis_nor_hot_press.png";
const char* const unfoldStrip = ":/ProgressWidgetItem/Resources/PlayProgressItem/btn_openlist_dis_nor_hot_pre.png";
const char* const foldStrip = ":/ProgressWidgetItem/Resources/PlayProgressItem/btn_closelist_dis_nor_hot_pre.png";
const char* const markerImage = ":/ProgressWidgetItem/Resources/PlayProgressItem/icon_bofangjiedian.png";

}  // namespace

VProgressWidget::VProgressWidget(const _ProgressInfo& info, bool preViewMode, QWidget* parent, bool timerViewMode)
    : QWidget(parent), m_info(info), m_preViewMode(preViewMode), m_timerViewMode(timerViewMode),
      m_marker(QString::fromLatin1(markerImage))
{
    // A widget built in preview mode gets no buttons, and setPreViewMode creates none later, so
    // the other methods test both button pointers for null.
    if (!preViewMode) {
        m_playButton = new VToolButton(this);
        m_playButton->setImage(QString::fromLatin1(playStrip));
        connect(m_playButton, &QAbstractButton::clicked, this, &VProgressWidget::on_btn_Contrl_Clicked);
        if (info.type == 1) {
            // Type 1 shows the fold button in place of the play button, which exists but stays
            // hidden.
            m_foldButton = new VToolButton(this);
            m_foldButton->setImage(QString::fromLatin1(unfoldStrip));
            m_foldButton->setFixedSize(18, 18);
            connect(m_foldButton, &QAbstractButton::clicked, this, &VProgressWidget::on_btn_Contrl_Unfold);
            m_playButton->hide();
        }
        m_playButton->setEnabled(info.playable || info.type == 2);
    }
    if (m_info.locked)
        setEnabled(false);
    adjustTime();
    setMinimumHeight(32);
    // The position tooltip in event() follows the cursor with no button held, which needs move
    // events without a press.
    setMouseTracking(true);
}

VProgressWidget::~VProgressWidget() = default;

void VProgressWidget::adjustTime()
{
    // A looping item, or one with a loop count, measures the bar by endTime, others by playTime;
    // type 2 uses playTime even when it loops. With loop set, endTime 60000 and playTime 20000,
    // the bar stands for 60000 ms.
    m_barLength = (m_info.loop || m_info.loopCount > 0) && m_info.type != 2 ? m_info.endTime : m_info.playTime;
}

void VProgressWidget::updateProgress()
{
    // The button's enabled state is derived again on each update, so it follows playable when
    // setProgressInfo brings a new record.
    if (m_playButton)
        m_playButton->setEnabled(m_info.playable || m_info.type == 2);
    update();
}

void VProgressWidget::setProgressInfo(const _ProgressInfo& info)
{
    m_info = info;
    adjustTime();
    updateProgress();
}

// Writing through this reference neither recomputes m_barLength nor repaints; setProgressInfo does
// both.
_ProgressInfo& VProgressWidget::getProgressInfo()
{
    return m_info;
}

void VProgressWidget::setName(const QString& name)
{
    if (m_info.name == name)
        return;
    m_info.name = name;
    updateProgress();
}

QString VProgressWidget::getName() const
{
    return m_info.name;
}

QString VProgressWidget::getResourceId() const
{
    return m_info.resourceId;
}

int VProgressWidget::getIndex() const
{
    return m_info.index;
}

void VProgressWidget::setTextColor(const QColor& colour)
{
    if (m_info.textColor == colour)
        return;
    m_info.textColor = colour;
    updateProgress();
}

void VProgressWidget::setStartTime(std::uint64_t ms)
{
    if (m_info.startTime == ms)
        return;
    m_info.startTime = ms;
    updateProgress();
}

void VProgressWidget::setEndTime(std::uint64_t ms)
{
    if (m_info.endTime == ms)
        return;
    m_info.endTime = ms;
    updateProgress();
}

void VProgressWidget::setPlayTime(std::uint64_t ms)
{
    if (m_info.playTime == ms)
        return;
    m_info.playTime = ms;
    adjustTime();
    updateProgress();
}

void VProgressWidget::setOffsetTime(std::uint64_t ms)
{
    // While the handle is held, positions from outside are ignored, or they would pull it away
    // from the cursor.
    if (m_pressed || m_info.offsetTime == ms)
        return;
    // An offset past the end would make the unsigned subtraction in paintTime wrap round.
    m_info.offsetTime = std::min(ms, m_barLength);
    updateProgress();
}

std::uint64_t VProgressWidget::getOffsetTime() const
{
    return m_info.offsetTime;
}

void VProgressWidget::setLoop(bool loop)
{
    if (m_info.loop == loop)
        return;
    m_info.loop = loop;
    adjustTime();
    updateProgress();
}

bool VProgressWidget::getLoop() const
{
    return m_info.loop;
}

void VProgressWidget::setSelected(bool selected)
{
    if (m_info.selected == selected)
        return;
    m_info.selected = selected;
    updateProgress();
}

void VProgressWidget::setPlay(bool playing)
{
    // Only the state and the button's picture change here; no signal goes out, so an owner may
    // call this from its playCtrlBtnClicked handler without a loop.
    if (m_preViewMode || m_playStatus == playing)
        return;
    m_playStatus = playing;
    if (m_playButton)
        m_playButton->setImage(QString::fromLatin1(playing ? stopStrip : playStrip));
    updateProgress();
}

bool VProgressWidget::getPlayStatus() const
{
    return m_playStatus;
}

// Holds until the next updateProgress, which sets the button from playable and type again.
void VProgressWidget::setPlayBtnEnable(bool enabled)
{
    if (m_playButton)
        m_playButton->setEnabled(enabled);
}

void VProgressWidget::setUnfold(bool unfolded)
{
    if (!m_foldButton)
        return;
    m_unfolded = unfolded;
    m_foldButton->setImage(QString::fromLatin1(unfolded ? foldStrip : unfoldStrip));
}

void VProgressWidget::setPreViewMode(bool preview)
{
    if (m_preViewMode == preview)
        return;
    m_preViewMode = preview;
    updateProgress();
}

bool VProgressWidget::isPreViewMode() const
{
    return m_preViewMode;
}

void VProgressWidget::setTimerViewMode(bool elapsed)
{
    m_timerViewMode = elapsed;
    updateProgress();
}

void VProgressWidget::setLock(bool locked)
{
    // Disabling the widget disables its child buttons too; m_info.locked keeps its value.
    setEnabled(!locked);
}

QString VProgressWidget::formatTime(int ms)
{
    // Parts of a second are dropped: 3725999 ms gives 01:02:05.
    const int hours = ms / 3600000;
    const int minutes = ms % 3600000 / 60000;
    const int seconds = ms % 60000 / 1000;
    return QString::asprintf(hours > 100 ? "%03d:%02d:%02d" : "%02d:%02d:%02d", hours, minutes, seconds);
}

QString VProgressWidget::getOmitString(const QString& text, const QFont& font, int width) const
{
    return elideText(text, font, width);
}

void VProgressWidget::on_btn_Contrl_Clicked(bool)
{
    // Sends the wanted state and leaves m_playStatus alone: the picture changes only once setPlay
    // is called.
    emit playCtrlBtnClicked(!m_playStatus);
}

void VProgressWidget::on_btn_Contrl_Unfold(bool)
{
    // Unlike the play button, folding switches its own state first, so the signal carries the new
    // one.
    setUnfold(!m_unfolded);
    emit unfoldBtnClicked(m_unfolded);
}

void VProgressWidget::resizeEvent(QResizeEvent* event)
{
    const int w = width();
    const int h = height();
    m_rowHeight = h;
    // Outside preview mode 35 pixels are kept free for the 32 pixel play button and a gap: at
    // width 300 with no right margin the bar ends at 265 and the button starts at 268.
    m_barEnd = m_preViewMode ? w - m_info.rightMargin : w - m_info.rightMargin - 35;
    m_barRect = QRect(m_info.leftMargin, 0, m_barEnd - m_info.leftMargin, h);
    if (!m_preViewMode) {
        if (m_playButton)
            m_playButton->setGeometry(w - 32, (h - 32) / 2, 32, 32);
        if (m_foldButton)
            m_foldButton->move(m_info.leftMargin + 2, (h - 23) / 2);
    }
    QWidget::resizeEvent(event);
}

void VProgressWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The order is the stacking: the progress fill covers the background, name and time stay
    // readable above the fill, and the handle, loop markers and selection frame come last.
    paintBackGround(&painter);
    paintCurProgress(&painter);
    paintNumber(&painter);
    paintName(&painter);
    paintTime(&painter);
    paintPixmap(&painter);
    paintDragIcon(&painter);
    paintCountIndicator(&painter);
    paintSelectedRect(&painter);
    paintBtn(&painter);
    painter.end();
    QWidget::paintEvent(event);
}

void VProgressWidget::paintBackGround(QPainter* painter)
{
    painter->save();
    painter->setPen(QPen(m_background, 1));
    painter->setBrush(m_background);
    painter->drawRect(m_barRect);
    painter->restore();
}

void VProgressWidget::paintCurProgress(QPainter* painter)
{
    if (m_info.offsetTime == 0 || m_barLength == 0)
        return;
    // Both values are cast before subtracting, so an offset beyond the end gives a negative rest
    // and the last warning colour instead of a huge unsigned number.
    const int remaining = static_cast<int>(m_barLength) - static_cast<int>(m_info.offsetTime);
    QColor colour("#498E8E");
    if (remaining < m_warningThreshold)
        colour = QColor("#A15156");
    else if (remaining < 3 * m_warningThreshold)
        colour = QColor("#AC8740");
    // With 30000 of 120000 ms played on a bar 200 pixels wide, 50 pixels are filled.
    const double filled = double(m_info.offsetTime) * m_barRect.width() / double(m_barLength);
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawRect(QRectF(m_info.leftMargin, 0, filled, m_barRect.height()));
    painter->restore();
}

void VProgressWidget::paintNumber(QPainter* painter)
{
    if (m_info.type == 1)
        return;
    QPixmap icon = m_info.icon;
    // The ready icon goes before the path. The file is loaded into the local copy, so m_info.icon
    // stays null.
    if (icon.isNull() && !m_info.iconPath.isEmpty())
        icon.load(m_info.iconPath);
    if (icon.isNull())
        return;
    const QRect box(m_info.leftMargin, 0, m_barEnd / 12, m_rowHeight);
    painter->save();
    painter->setOpacity(0.5);
    // A picture lower than the row keeps its size and is centred; any other is scaled to the box.
    if (icon.height() < m_rowHeight) {
        QRect target(QPoint(), icon.size());
        target.moveCenter(box.center());
        painter->drawPixmap(target, icon);
    } else {
        painter->drawPixmap(box, icon);
    }
    painter->restore();
}

void VProgressWidget::paintName(QPainter* painter)
{
    // The columns are fractions of m_barEnd. At 240 with no left margin the icon takes 0 to 20,
    // the thumbnail 20 to 60 and the name 70 to 170, which leaves the right end to the time.
    const QRect box(m_info.leftMargin + m_barEnd * 7 / 24, 0, m_barEnd * 5 / 12, m_rowHeight);
    painter->save();
    painter->setPen(m_info.textColor);
    painter->drawText(box, Qt::AlignCenter, getOmitString(m_info.name, painter->font(), box.width()));
    painter->restore();
}

void VProgressWidget::paintTime(QPainter* painter)
{
    // Elapsed time in timer view, otherwise the time left: 30000 of 90000 ms shows 00:00:30 or
    // 00:01:00.
    const std::uint64_t t = m_timerViewMode ? m_info.offsetTime : m_barLength - m_info.offsetTime;
    const QString text = formatTime(static_cast<int>(t));
    const int textWidth = painter->fontMetrics().horizontalAdvance(text);
    painter->save();
    painter->setPen(Qt::white);
    painter->drawText(QRect(m_barEnd - 2 - textWidth, 0, textWidth, m_rowHeight), Qt::AlignCenter, text);
    painter->restore();
}

void VProgressWidget::paintPixmap(QPainter* painter)
{
    if (!m_info.thumbnail)
        return;
    // Centres the thumbnail in its sixth of the bar, at least one pixel in: at m_barEnd 240 a 30
    // pixel wide picture gets (40 - 30) / 2 = 5 pixels on its left.
    const int e = std::max(1, int((m_barEnd / 6.0 - m_info.thumbnailWidth) / 2));
    const int x = m_info.leftMargin + m_barEnd / 12 + e;
    const int freeHeight = (m_rowHeight - m_info.thumbnailHeight) / 2;
    const int y = freeHeight > 1 ? freeHeight : 1;
    painter->save();
    painter->setOpacity(0.5);
    painter->drawPixmap(QRect(x, y, m_info.thumbnailWidth, m_info.thumbnailHeight), *m_info.thumbnail);
    painter->restore();
}

void VProgressWidget::paintDragIcon(QPainter* painter)
{
    if (m_preViewMode || !m_info.playable)
        return;
    // A zero bar length would divide by zero, so the handle then rests at the bar's start.
    const double position =
        m_barLength ? m_barRect.x() + double(m_info.offsetTime) * m_barRect.width() / double(m_barLength)
                    : m_barRect.x();
    // The handle lies left of the position, its right edge at the end of the fill; at both ends of
    // the bar it is pushed back inside.
    QRect handle(int(position) - 6, 0, 6, m_rowHeight);
    if (handle.left() < m_barRect.left())
        handle.moveLeft(m_barRect.left());
    if (handle.right() > m_barRect.right())
        handle.moveRight(m_barRect.right());
    // mousePressEvent tests against this, so the handle can be grabbed where it was last drawn.
    m_handleRect = handle;
    painter->fillRect(handle, QColor(247, 247, 247, 100));
}

void VProgressWidget::paintCountIndicator(QPainter* painter)
{
    if (m_info.loopCount < 2 || m_marker.isNull())
        return;
    // Markers stand only between loops, so a count of 3 gives two: with m_barEnd 300 and a marker
    // 10 pixels wide they start at 95 and 195.
    for (int i = 1; i < m_info.loopCount; ++i) {
        const float x = float(m_barEnd) / float(m_info.loopCount) * float(i) - float(m_marker.width()) / 2.0f;
        painter->drawPixmap(QPointF(int(x), m_rowHeight - m_marker.height() - 2), m_marker);
    }
}

void VProgressWidget::paintSelectedRect(QPainter* painter)
{
    if (m_preViewMode || m_info.type == 2)
        return;
    painter->save();
    painter->setBrush(Qt::NoBrush);
    // Without antialiasing the one pixel frame stays sharp. An unselected item gets no pen, so
    // nothing is drawn.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(m_info.selected ? QPen(QColor("#2687FE"), 1) : QPen(Qt::NoPen));
    painter->drawRect(m_barRect.adjusted(1, 1, -2, -2));
    painter->restore();
}

void VProgressWidget::paintLine(QPainter* painter)
{
    if (m_preViewMode || m_info.type == 1 || !m_info.playable)
        return;
    painter->save();
    painter->setPen(QPen(Qt::black, 1));
    painter->drawLine(m_barEnd + 10, 0, m_barEnd + 10, m_rowHeight);
    painter->restore();
}

void VProgressWidget::paintBtn(QPainter*)
{
}

bool VProgressWidget::event(QEvent* event)
{
    if (!m_preViewMode) {
        if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const int x = mouse->pos().x() - m_barRect.x();
            // Right of the bar, over the play button, there is no position to show. The width test
            // also guards the division below, as the bar has no width before it is laid out.
            if (x > m_barRect.width() || m_barRect.width() <= 0) {
                QToolTip::hideText();
            } else {
                // Left of the bar (inside the left margin) the position is the bar's start.
                const double p = std::max(0, x) / double(m_barRect.width()) * double(m_barLength);
                QString text = tr("位置: ") + formatTime(int(p)) + tr("\n名称: ") + m_info.name + tr("\n时长: ") +
                               formatTime(int(m_barLength));
                if (m_info.type != 2)
                    text += tr("\n循环: ") + (m_info.loop ? tr("是") : tr("否"));
                QToolTip::showText(mouse->globalPos(), text, this);
            }
        } else if (event->type() == QEvent::Leave) {
            QToolTip::hideText();
        }
    }
    // The event goes on to the base class, which calls mouseMoveEvent; stopping here would end
    // dragging.
    return QWidget::event(event);
}

void VProgressWidget::mousePressEvent(QMouseEvent* event)
{
    // A press with another button or beside the handle also ends a drag in progress.
    if (event->button() != Qt::LeftButton || !m_handleRect.contains(event->pos())) {
        m_pressed = false;
        m_dragging = false;
    } else if (!m_preViewMode && m_barRect.contains(event->pos()) && m_info.playable && m_barRect.width() > 0) {
        m_pressPos = event->pos();
        m_pressed = true;
        // The 3 is half the handle's width: with the position at pixel 106 the handle covers 100
        // to 105, and a press at 103 counts as 106, so grabbing it by the middle does not move it.
        const float offset =
            float(event->pos().x() - m_barRect.x() + 3) / float(m_barRect.width()) * float(m_barLength);
        m_info.offsetTime = static_cast<std::uint64_t>(std::max(0.0f, offset));
    }
    QWidget::mousePressEvent(event);
}

void VProgressWidget::mouseMoveEvent(QMouseEvent* event)
{
    // More than 3 pixels of movement start the drag, so a shaky click does not. Once started, it
    // goes on even when the cursor returns.
    if (m_pressed && (event->pos() - m_pressPos).manhattanLength() > 3)
        m_dragging = true;
    if (m_dragging && m_barRect.width() > 0) {
        const double offset =
            std::max(0, event->pos().x() - m_barRect.x()) / double(m_barRect.width()) * double(m_barLength);
        // Dragging beyond either end of the bar stops at 0 or at m_barLength.
        m_info.offsetTime = std::min(static_cast<std::uint64_t>(offset), m_barLength);
        m_pressPos = event->pos();
        updateProgress();
    }
    QWidget::mouseMoveEvent(event);
}

void VProgressWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressed) {
        // Cleared before the signal, so a slot that answers with setOffsetTime is not ignored.
        m_pressed = false;
        if (m_dragging) {
            m_dragging = false;
            emit setCurPlayTime(static_cast<int>(m_info.offsetTime));
            updateProgress();
        }
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace VUILIB
