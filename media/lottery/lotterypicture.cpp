// The pictures of a prize draw: the title, a participant framed with his name,
// and the winner lists of the current prize and of all prizes, measured and
// scrolled upwards when they are taller than their layer. Every painter runs
// under the draw mutex, on the engine's thread (image requests) or on the
// main thread (a list state repainting its layer).

#include "core/configer.h"
#include "media/lottery/lotterymediaitem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// What the frame of the person view takes around the picture, in window units.
constexpr int kFrameAcross = 238;
constexpr int kFrameDown = 248;
// Lists narrower than this are laid out in a window this wide and scaled down.
constexpr int kMinListWidth = 500;

const QImage& titlePicture()
{
    // Loaded once, at the first use, in the language of that moment.
    static const QImage picture = [] {
        const bool english = VConfiger::instance()->values().Language == 1;
        return QImage(QStringLiteral(":/control/Resources/control/icon_img_choujiang") +
                      (english ? QStringLiteral("EN.png") : QStringLiteral(".png")));
    }();
    return picture;
}

// How many name columns fit across a width (at least one).
int nameColumns(int width, const QFont& nameFont)
{
    const int columns = int(std::trunc((width - 20) / (nameFont.pixelSize() * 4.5)));
    return std::max(columns, 1);
}

// Integer division rounding towards zero, as the layout's rules are written.
qint64 divide(qint64 a, qint64 b)
{
    return b == 0 ? 0 : a / b;
}

}  // namespace

QString VLotteryMediaItem::listedName(const QString& key)
{
    // A QString counts UTF-16 units and '.' is a single unit: the cut never
    // falls inside a character.
    const int dot = key.indexOf(QLatin1Char('.'));
    return dot < 0 ? key : key.left(dot);
}

void VLotteryMediaItem::paintTitle(QImage& image)
{
    image.fill(Qt::transparent);
    if (image.isNull())
        return;
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setWindow(0, 0, 960, 600);
    const QImage& title = titlePicture();
    if (!title.isNull())
        painter.drawImage(QPoint(104, 0), title);
}

void VLotteryMediaItem::paintRolling(QImage& image)
{
    QMutexLocker locker(&m_data->mutex);
    const QStringList& pool = m_data->pool;
    // With nobody left to roll, the picture shown last stays.
    if (pool.isEmpty())
        return;
    const qint64 slot = qint64(std::trunc(m_data->position)) / 30;
    const qint64 size = pool.size();
    paintPerson(image, pool.at(int(((slot % size) + size) % size)));
}

void VLotteryMediaItem::paintPerson(QImage& image, const QString& person)
{
    QMutexLocker locker(&m_data->mutex);
    image.fill(Qt::transparent);
    const qint64 W = image.width(), H = image.height();
    if (W <= 0 || H <= 0)
        return;
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    const qint64 pw = m_data->pictureSize.width(), ph = m_data->pictureSize.height();
    const qint64 RW = W - kFrameAcross, RH = H - kFrameDown;
    QRect window, viewport;
    if (pw <= 0 || ph <= 0) {
        // No picture size to fit to: the frame takes the whole image.
        window = viewport = QRect(0, 0, int(W), int(H));
    } else if (pw < RW && ph < RH) {
        // A picture smaller than the room: device pixels kept, the frame grows to the room.
        if (pw * RH < ph * RW) {
            const qint64 w = divide(pw * RH, ph);
            viewport = QRect(int(divide(RW - w, 2)), 0, int(w + kFrameAcross), int(H));
        } else {
            const qint64 h = divide(ph * RW, pw);
            viewport = QRect(0, int(divide(RH - h, 2)), int(W), int(h + kFrameDown));
        }
        window = QRect(0, 0, viewport.width(), viewport.height());
    } else {
        // The picture and its frame, scaled into the image keeping their aspect.
        window = QRect(0, 0, int(pw + kFrameAcross), int(ph + kFrameDown));
        if (H * (pw + kFrameAcross) < W * (ph + kFrameDown)) {
            const qint64 w = divide(H * (pw + kFrameAcross), ph + kFrameDown);
            viewport = QRect(int(divide(W - w, 2)), 0, int(w), int(H));
        } else {
            const qint64 h = divide(W * (ph + kFrameDown), pw + kFrameAcross);
            viewport = QRect(0, int(divide(H - h, 2)), int(W), int(h));
        }
    }
    if (window.width() <= 0 || window.height() <= 0 || viewport.width() <= 0 || viewport.height() <= 0)
        return;
    painter.setViewport(viewport);
    painter.setWindow(window);

    const st_LotteryPersonStru* entry = m_data->settings.persons.find(person);
    if (!entry)
        return;

    const int ww = window.width(), wh = window.height();
    const int rw = ww, rh = wh - 36;
    QPen pen(QColor(252, 234, 186), 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(0, rh - 40, rw / 3, rh - 40);
    painter.drawLine(60, rh - rh / 2, 60, rh);
    painter.drawLine(rw - rw / 3, 30, rw, 30);
    painter.drawLine(rw - 30, 0, rw - 30, rh / 2);
    painter.drawRect(QRect(0, 0, rw, rh).adjusted(90, 60, -64, -78));

    const QRect P = QRect(0, 0, ww, wh).adjusted(130, 100, -108, -148);
    const QImage* picture = entry->picture.get();
    if (picture && !picture->isNull() && P.width() > 0 && P.height() > 0) {
        const qint64 iw = picture->width(), ih = picture->height();
        QRect target;
        if (iw * P.height() < ih * P.width()) {
            const int w = int(divide(iw * P.height(), ih));
            target = QRect(P.x() + (P.width() - w) / 2, P.y(), w, P.height());
        } else {
            const int h = int(divide(ih * P.width(), iw));
            target = QRect(P.x(), P.y() + (P.height() - h) / 2, P.width(), h);
        }
        if (target.width() > 0 && target.height() > 0)
            painter.drawImage(target, *picture);
    }

    QFont font = painter.font();
    font.setPixelSize(48);
    painter.setFont(font);
    painter.setPen(QColor(QStringLiteral("#FCF1C2")));
    painter.drawText(QRect(0, 0, ww, wh), Qt::AlignHCenter | Qt::AlignBottom, entry->displayName);
}

void VLotteryMediaItem::paintList(QImage& image, int layer, qint64 scrolledMs)
{
    QMutexLocker locker(&m_data->mutex);
    image.fill(Qt::transparent);
    const int W = image.width(), H = image.height();
    if (W <= 20 || H <= 40)
        return;
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (W <= kMinListWidth)
        painter.setWindow(0, 0, kMinListWidth, H * kMinListWidth / W);

    int offset = 0;
    if (scrolledMs >= 0) {
        // The list enters at the bottom edge, moves up 100 units a second,
        // leaves at the top and starts again.
        const qint64 L = layer == 1 ? prizeBlockHeight(m_data->currentPrize, 1) : allPrizesHeight();
        offset = int((H + scrolledMs / 10) % (H + L) - H);
    }
    if (layer == 1)
        paintPrizeBlock(painter, m_data->currentPrize, offset);
    else
        paintAllPrizes(painter, offset);
}

std::function<void(QImage&)> VLotteryMediaItem::listPainter(int layer, bool scrolling)
{
    if (!scrolling)
        return [this, layer](QImage& image) { paintList(image, layer, -1); };
    QElapsedTimer since;
    since.start();
    return [this, layer, since](QImage& image) { paintList(image, layer, since.elapsed()); };
}

int VLotteryMediaItem::prizeBlockHeight(const QString& prize, int layer)
{
    QMutexLocker locker(&m_data->mutex);
    const int n = m_data->prizeWinners.value(prize).size();
    if (n == 0)
        return 0;
    const int width = layer >= 0 && layer < m_data->layers.size() ? m_data->layers.at(layer).image.width() : 0;
    const int columns = nameColumns(width, m_data->nameFont);
    const int rows = (n - 1) / columns + 1;
    const int title = m_data->titleFont.pixelSize(), name = m_data->nameFont.pixelSize();
    return title + name - 2 + rows * (2 * name - 2);
}

int VLotteryMediaItem::allPrizesHeight()
{
    QMutexLocker locker(&m_data->mutex);
    int height = 0;
    for (const st_LotteryPrizeStru& prize : m_data->settings.prizes)
        height += prizeBlockHeight(prize.name, 2);
    return height;
}

void VLotteryMediaItem::paintAllPrizes(QPainter& painter, int offset)
{
    QMutexLocker locker(&m_data->mutex);
    const int wh = painter.window().height();
    for (const st_LotteryPrizeStru& prize : m_data->settings.prizes) {
        if (-offset >= wh)
            break;  // the blocks left lie below the window
        const int h = prizeBlockHeight(prize.name, 2);
        if (h == 0)
            continue;
        paintPrizeBlock(painter, prize.name, offset);
        offset -= h;
    }
}

void VLotteryMediaItem::paintPrizeBlock(QPainter& painter, const QString& prize, int offset)
{
    QMutexLocker locker(&m_data->mutex);
    const int ww = painter.window().width(), wh = painter.window().height();
    const int y = -offset;
    if (y >= wh)
        return;
    const int title = m_data->titleFont.pixelSize(), name = m_data->nameFont.pixelSize();
    painter.save();
    painter.translate(0, y + 36);
    if (y + 36 < wh) {
        const QStringList winners = m_data->prizeWinners.value(prize);
        const int n = winners.size();
        bool ended = false;
        if (title + y + 36 >= 0) {
            painter.setFont(m_data->titleFont);
            painter.setPen(QColor(QStringLiteral("#F6D18F")));
            QRectF bounds;
            painter.drawText(QRectF(0, 0, ww, 100), Qt::AlignCenter, prize, &bounds);
            if (n == 0) {
                ended = true;
            } else {
                painter.setFont(m_data->countFont);
                painter.setPen(QColor(QStringLiteral("#FFFFFF")));
                const QString count = QCoreApplication::translate("VLotteryMediaItem", "%1名").arg(n);
                painter.drawText(QRectF(std::trunc(bounds.right() + 30), 0, 200, std::trunc(bounds.height())),
                                 Qt::AlignLeft | Qt::AlignBottom, count);
            }
        }
        if (!ended && n > 0) {
            painter.translate(0, name + title - 2);
            const int g = name + title + y + 34;
            if (g < wh)
                paintNameGrid(painter, std::min(nameColumns(ww, m_data->nameFont), n), g, winners);
        }
    }
    painter.restore();
}

void VLotteryMediaItem::paintNameGrid(QPainter& painter, int columns, int top, const QStringList& names)
{
    QMutexLocker locker(&m_data->mutex);
    const int n = names.size();
    if (columns <= 0 || n == 0)
        return;
    const int ww = painter.window().width(), wh = painter.window().height();
    const int name = m_data->nameFont.pixelSize();
    const int step = 2 * name - 2;
    const int columnWidth = (ww - 20) / columns;
    const int rows = (n - 1) / columns + 1;
    painter.setFont(m_data->nameFont);
    painter.setPen(QColor(QStringLiteral("#F5E9B5")));
    int g = top;
    for (int row = 0; row < rows; ++row) {
        if (g + name > 0) {
            for (int k = 0; k < columns; ++k) {
                const int index = row * columns + k;
                if (index >= n)
                    break;
                painter.drawText(QRect(10 + k * columnWidth, 0, columnWidth, name), Qt::AlignCenter,
                                 listedName(names.at(index)));
            }
        }
        g += step;
        if (g >= wh || step <= 0)
            break;
        painter.translate(0, step);
    }
}
