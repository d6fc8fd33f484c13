#include "effects/covermask.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStringList>

namespace {

QMutex g_masksMutex;
QSet<quintptr> g_masks;

const char* shapeResource(int index)
{
    switch (index) {
    case 0: return ":/effect/Resources/effect/brand_logo.png";
    case 1: return ":/effect/Resources/effect/flower.png";
    case 2: return ":/effect/Resources/effect/rhombus.png";
    case 3: return ":/effect/Resources/effect/triangle.png";
    case 4: return ":/effect/Resources/effect/hexagon.png";
    case 5: return ":/effect/Resources/effect/ellipse.png";
    case 6: return ":/effect/Resources/effect/fivepointer.png";
    case 7: return ":/effect/Resources/effect/heart.png";
    case 8: return ":/effect/Resources/effect/rounded.png";
    case 9: return ":/effect/Resources/effect/circle.png";
    case 13: return ":/effect/Resources/effect/transparent.png";
    default: return nullptr;
    }
}

bool readReverse(const QStringList& pieces, int index)
{
    return pieces.size() > index && pieces.at(index).toInt() != 0;
}

// Reads "a_b"; a missing number reads as 0.
std::pair<QString, QString> pairOf(const QString& item)
{
    const QStringList parts = item.split(QLatin1Char('_'));
    return {parts.value(0), parts.value(1)};
}

} // namespace

VCoverMask::VCoverMask()
{
    QMutexLocker locker(&g_masksMutex);
    g_masks.insert(quintptr(&m_record));
}

VCoverMask::~VCoverMask()
{
    QMutexLocker locker(&g_masksMutex);
    g_masks.remove(quintptr(&m_record));
}

void VCoverMask::setPicture(const QImage& picture)
{
    m_picture = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_ARGB32);
    if (!m_picture.isNull() && m_picture.bytesPerLine() != m_picture.width() * 4)
        m_picture = m_picture.copy();  // rows packed without padding
    m_record.pixels = m_picture.isNull() ? nullptr : m_picture.constBits();
    m_record.width = m_picture.width();
    m_record.height = m_picture.height();
}

QString VCoverMask::addressText() const
{
    return QString::number(quint64(quintptr(&m_record)));
}

bool VCoverMask::isLiveMaskAddress(const QString& text)
{
    bool ok = false;
    const quint64 address = text.toULongLong(&ok);
    if (!ok || address == 0)
        return false;
    QMutexLocker locker(&g_masksMutex);
    return g_masks.contains(quintptr(address));
}

QString coverShapeInfoToString(const CoverShapeInfo& info)
{
    QString text = QString::number(info.kind);
    if (info.kind == 12)
        return text;
    text += QLatin1Char('|');
    if (info.kind == 10) {
        QString items = QStringLiteral("%1_%2,").arg(info.size.width()).arg(info.size.height());
        for (const QPointF& p : info.points)
            items += QStringLiteral("%1_%2,").arg(p.x()).arg(p.y());
        items.chop(1);
        text += items + QLatin1Char('|');
    } else if (info.kind == 11) {
        text += info.imagePath + QLatin1Char('|');
    }
    text += info.reverse ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

void parseCoverShapeInfo(const QString& text, CoverShapeInfo& info)
{
    if (text.isEmpty())
        return;
    const QStringList pieces = text.split(QLatin1Char('|'));
    info.kind = pieces.value(0).toInt();
    if (info.kind == 10) {
        const QStringList items = pieces.value(1).split(QLatin1Char(','));
        const auto [w, h] = pairOf(items.value(0));
        info.size = QSize(w.toInt(), h.toInt());
        for (int i = 1; i < items.size(); ++i) {
            const auto [x, y] = pairOf(items.at(i));
            info.points.append(QPointF(x.toFloat(), y.toFloat()));
        }
        info.reverse = readReverse(pieces, 2);
    } else if (info.kind == 11) {
        info.imagePath = pieces.value(1);
        info.reverse = readReverse(pieces, 2);
    } else {
        info.reverse = readReverse(pieces, 1);
    }
}

QImage loadCoverShapeImage(int index)
{
    static QMutex mutex;
    static QHash<int, QImage> cache;
    QMutexLocker locker(&mutex);
    if (cache.isEmpty()) {
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13}) {
            QImage shape(QString::fromLatin1(shapeResource(i)), "PNG");
            cache.insert(i, shape.isNull() ? QImage() : shape.convertToFormat(QImage::Format_ARGB32));
        }
    }
    return cache.value(index);
}

QImage loadCoverImageFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    QImage picture(path);
    return picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_ARGB32);
}

QImage renderCoverPolygon(const QSize& size, const QVector<QPointF>& points)
{
    if (!size.isValid() || size.isEmpty())
        return {};
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(255, 255, 255, 0)));
    QPainterPath outside;
    outside.addRect(QRectF(QPointF(0, 0), QSizeF(size)));
    QPainterPath polygon;
    polygon.addPolygon(QPolygonF(points));
    polygon.closeSubpath();
    painter.fillPath(outside.subtracted(polygon), Qt::black);
    painter.end();
    return picture;
}

QImage coverPictureFor(const CoverShapeInfo& info)
{
    switch (info.kind) {
    case 10: return renderCoverPolygon(info.size, info.points);
    case 11: return info.imagePath.isEmpty() ? loadCoverShapeImage(13) : loadCoverImageFile(info.imagePath);
    case 12: return {};
    default: return loadCoverShapeImage(info.kind);
    }
}
