/*
 * Paints the picture part of a library tile and, on request, lays a native child window over it
 * for video. Painting goes by the item's state: opening shows a loading text, ready the thumbnail,
 * failed an icon with the reason fitted into the upper part; badge and shortcut key come on top.
 * The item is held by a guarded pointer, so painting and the tip test it first, and a tile whose
 * item is gone draws only its frame. Setting the badge text asks for a repaint, setting the item
 * does not.
 */
#include "panels/medialib/mediaplayarea.h"

#include "core/configer.h"
#include "media/coremedia.h"
#include "media/mediaitembase.h"
#include "media/preplanmediaitem.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

namespace {

const QString kImageRoot = QStringLiteral(":/mediaitem/Resources/mediaItem/");

// The lines of text wrapped to width: at word ends, inside a word only where
// the word alone is wider.
QStringList wrappedLines(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Trimming drops the space left at a wrap point, which would otherwise shift the centred
        // line.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

VMediaPlayArea::VMediaPlayArea(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("playArea"));
    const bool english = readRegistryValue(QStringLiteral("Language"), 0).toInt() == 1;
    const QString suffix = english ? QStringLiteral("en.png") : QStringLiteral(".png");
    m_outputBadge.load(kImageRoot + QStringLiteral("iconPrePlanOutput") + suffix);
    m_editBadge.load(kImageRoot + QStringLiteral("iconPrePlanEdit") + suffix);
}

WId VMediaPlayArea::videoWindow()
{
    if (!m_video) {
        m_video = new QWidget(this);
        m_video->setObjectName(QStringLiteral("videoWindow"));
        // The child alone becomes native: the area, the tile and the grid
        // keep drawing without windows of their own.
        m_video->setAttribute(Qt::WA_DontCreateNativeAncestors);
        m_video->setAttribute(Qt::WA_NativeWindow);
        m_video->setGeometry(rect());
    }
    // Shown on every call, since hideVideoWindow only hides the child and keeps it for the next
    // preview.
    m_video->show();
    return m_video->winId();
}

void VMediaPlayArea::hideVideoWindow()
{
    if (m_video)
        m_video->hide();
}

void VMediaPlayArea::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (m_video)
        m_video->setGeometry(rect());
}

void VMediaPlayArea::setMediaItem(VMediaItemBase* item)
{
    m_item = item;
}

VMediaItemBase* VMediaPlayArea::mediaItem() const
{
    return m_item.data();
}

void VMediaPlayArea::setBadgeText(const QString& text)
{
    m_badgeText = text;
    update();
}

QRect VMediaPlayArea::pictureRect(const QSize& picture, const QSize& area)
{
    // Tested before the size comparison, so this icon size shrinks in an area of any size. In 160
    // x 90 it lands at (57, 22).
    if (picture == QSize(60, 60)) {
        const QSize shown(45, 45);
        return QRect(QPoint((area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2), shown);
    }
    // Both sides must be strictly smaller: 100 x 50 in 160 x 90 goes to (30, 20), while 100 x 90
    // is stretched over the whole area.
    if (picture.width() < area.width() && picture.height() < area.height())
        return QRect(QPoint((area.width() - picture.width()) / 2, (area.height() - picture.height()) / 2), picture);
    return QRect(QPoint(0, 0), area);
}

QString VMediaPlayArea::failureText(const QString& reason, QFont& font, const QSize& area)
{
    // At least 1, so that an empty area still gives a width to wrap to.
    const int width = qMax(1, area.width());
    QStringList lines;
    int fitting = 0;
    for (int pixels = 12; pixels >= 9; --pixels) {
        font.setPixelSize(pixels);
        lines = wrappedLines(reason, font, width);
        // One line counts as fitting however low the area is. With a height of 42 and a line
        // spacing of 15, two lines fit.
        fitting = qMax(1, area.height() / qMax(1, QFontMetrics(font).lineSpacing()));
        if (lines.size() <= fitting)
            return lines.join(QLatin1Char('\n'));
    }
    // Too long even at the smallest size: the lines that fit, the last one
    // ending in an ellipsis.
    QStringList shown = lines.mid(0, fitting);
    // The loop ended without returning, so there are more lines than fit, and fitting is at least
    // 1: there is a line to take.
    QString last = shown.takeLast();
    const QFontMetrics metrics(font);
    // Stopping at the empty string ends the loop even where the ellipsis alone is wider than the
    // area.
    while (!last.isEmpty() && metrics.horizontalAdvance(last + QChar(0x2026)) > width)
        last.chop(1);
    shown << last + QChar(0x2026);
    return shown.join(QLatin1Char('\n'));
}

bool VMediaPlayArea::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        VMediaItemBase* item = m_item.data();
        if (item && item->initState() == InitFailed) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), item->info().shownReason(), this);
            return true;
        }
    }
    return QFrame::event(event);
}

void VMediaPlayArea::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    VMediaItemBase* item = m_item.data();
    if (!item)
        return;
    QPainter painter(this);
    auto* preplan = qobject_cast<VPrePlanMediaItem*>(item);
    const int state = item->initState();
    if (state == InitOpening) {
        painter.fillRect(rect(), Qt::black);
        QFont font = painter.font();
        font.setPixelSize(28);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, tr("加载中..."));
    } else if (state == InitReady || state == InitFailed) {
        const bool failed = state == InitFailed;
        painter.fillRect(rect(), failed ? QColor(Qt::black) : item->kindColor());
        const QPixmap picture =
            failed ? QPixmap(kImageRoot + QStringLiteral("icon_sunhuaiwenjian.png")) : item->thumbnail();
        if (!picture.isNull())
            painter.drawPixmap(pictureRect(picture.size(), size()), picture);
        if (failed) {
            // Why it failed (its reason in words, or 原因未知), in the upper
            // part above the retry button and the page arrows, whole where it
            // fits (the tip shows it whole in any case).
            QFont font = painter.font();
            // At a height of 100 the band gives up 3 pixels at the top and 55 at the bottom, which
            // leaves 42 for the text.
            const QRect band = rect().adjusted(6, 3, -6, -(height() * 11 / 20));
            const QString reason = failureText(item->info().shownReason(), font, band.size());
            // failureText has written the pixel size it settled on into font, so the painter takes
            // it only now and then measures and draws with the same size.
            painter.setFont(font);
            const int flags = Qt::AlignHCenter | Qt::AlignTop;
            // On a dark backdrop, so that it reads over the picture below it.
            const QRect used = painter.boundingRect(band, flags, reason).adjusted(-3, -1, 3, 1);
            painter.fillRect(used, QColor(0, 0, 0, 190));
            painter.setPen(QColor(255, 120, 110));
            painter.drawText(band, flags, reason);
        }
        const bool keyVisual = preplan && preplan->kvType() != VPrePlanMediaItem::KvOrdinary;
        if (!m_badgeText.isEmpty() && !keyVisual) {
            // Any text other than "Use" that is not empty gives the edit badge.
            const QPixmap& badge = m_badgeText == QLatin1String("Use") ? m_outputBadge : m_editBadge;
            // The output badge sets the size for both, so either one fills the same corner.
            const QSize badgeSize = m_outputBadge.size();
            painter.drawPixmap(QRect(QPoint(width() - badgeSize.width(), 0), badgeSize), badge);
        }
    }
    // Outside the state branches, so the key is drawn over the loading text as well.
    if (preplan && !preplan->shortcut().isEmpty())
        paintShortcut(painter, preplan->shortcut());
}

void VMediaPlayArea::paintShortcut(QPainter& painter, const QString& text)
{
    const QPixmap key(kImageRoot + QStringLiteral("btn_kuaijiejian_dis_nor_hover_press.png"));
    const QRect keyRect(QPoint(5, 5), key.size());
    painter.drawPixmap(keyRect.topLeft(), key);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    font.setPointSize(14);
    painter.setFont(font);
    painter.setPen(QColor(139, 239, 219));
    painter.drawText(keyRect.adjusted(0, 2, 1, 2), Qt::AlignCenter, text);
}
