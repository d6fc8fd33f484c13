/*
 * Converts cover mask descriptions between text and CoverShapeInfo, makes the picture a
 * description asks for, and holds that picture in a record for the engine. Text goes through
 * parseCoverShapeInfo, which checks polygons against the limits, then coverPictureFor picks the
 * source, and VCoverMask::setPicture stores the result. Living masks are listed in a set under a
 * mutex, so that an address text can be checked by comparing numbers. The built-in shapes have a
 * cache with a mutex of its own.
 */
#include "effects/covermask.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStringList>
#include <QtMath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex g_masksMutex;
// Record addresses kept as plain integers, entered by the constructor and removed by the
// destructor; use it with g_masksMutex held.
QSet<quintptr> g_masks;

// Indexes 10, 11 and 12 have no shape because those kinds mean polygon, picture file and no mask.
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

// The flag is the third piece for kinds 10 and 11 and the second for the rest, hence the index. A
// missing piece or one that is no number counts as false.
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
    // Removed before the memory is freed, so that the address no longer counts as a live mask once
    // something else may occupy it.
    QMutexLocker locker(&g_masksMutex);
    g_masks.remove(quintptr(&m_record));
}

void VCoverMask::setPicture(const QImage& picture)
{
    m_picture = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_ARGB32);
    // The record has no field for the row length, so its reader must be able to count on width * 4
    // bytes: a row 100 pixels wide has to take 400.
    if (!m_picture.isNull() && m_picture.bytesPerLine() != m_picture.width() * 4)
        m_picture = m_picture.copy();  // rows packed without padding
    // The pointer leads into m_picture's own buffer, so it holds until the next setPicture or the
    // end of the mask.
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
    // The number is looked up and not followed as a pointer. A 0, the catalogue's default for
    // coverImage, is turned down here.
    if (!ok || address == 0)
        return false;
    QMutexLocker locker(&g_masksMutex);
    return g_masks.contains(quintptr(address));
}

// Built-in shape 3, not reversed, gives "3|0". A 100 x 50 polygon with corners (0,0), (100,0) and
// (50,50) gives "10|100_50,0_0,100_0,50_50|0".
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
        // A trailing comma would come back from the parser as an extra corner at 0, 0.
        items.chop(1);
        text += items + QLatin1Char('|');
    } else if (info.kind == 11) {
        text += info.imagePath + QLatin1Char('|');
    }
    text += info.reverse ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

bool parseCoverShapeInfo(const QString& text, CoverShapeInfo& info, QString* why)
{
    if (text.isEmpty())
        return true;
    // Resets the whole description, so that no half-read polygon is left; kind 12 makes
    // coverPictureFor return a null picture.
    auto refuse = [&](const QString& reason) {
        info = CoverShapeInfo();
        info.kind = 12;
        if (why)
            *why = reason;
        return false;
    };
    const QStringList pieces = text.split(QLatin1Char('|'));
    // Text that is no number gives kind 0, the first built-in shape.
    info.kind = pieces.value(0).toInt();
    if (info.kind == 10) {
        // The first item is the picture size and the rest are corners, so the number of commas
        // equals the number of corners.
        const QString list = pieces.value(1);
        // Counted before the list is split, so an endless list costs no copies.
        if (list.count(QLatin1Char(',')) > kMaxCoverPoints)
            return refuse(QStringLiteral("a polygon of more than %1 corners").arg(kMaxCoverPoints));
        const QStringList items = list.split(QLatin1Char(','));
        const auto [w, h] = pairOf(items.value(0));
        const QSize size(w.toInt(), h.toInt());
        if (size.width() < 1 || size.height() < 1 || size.width() > kMaxCoverSide || size.height() > kMaxCoverSide ||
            qint64(size.width()) * size.height() > kMaxCoverPixels)
            return refuse(QStringLiteral("a polygon picture of %1 x %2 pixels").arg(w, h));
        QVector<QPointF> points;
        points.reserve(items.size() - 1);
        for (int i = 1; i < items.size(); ++i) {
            const auto [x, y] = pairOf(items.at(i));
            const float px = x.toFloat();
            const float py = y.toFloat();
            // A corner may lie one picture size outside: for 100 x 50, x runs from -100 to 200 and
            // y from -50 to 100. The finite test is needed because NaN compares false with both
            // bounds and would pass.
            if (!qIsFinite(px) || !qIsFinite(py) || px < -size.width() || px > 2.0 * size.width() ||
                py < -size.height() || py > 2.0 * size.height())
                return refuse(QStringLiteral("a polygon corner at %1, %2 far outside its %3 x %4 picture")
                                  .arg(x, y)
                                  .arg(size.width())
                                  .arg(size.height()));
            points.append(QPointF(px, py));
        }
        info.size = size;
        info.points = points;
        info.reverse = readReverse(pieces, 2);
    } else if (info.kind == 11) {
        info.imagePath = pieces.value(1);
        info.reverse = readReverse(pieces, 2);
    } else {
        info.reverse = readReverse(pieces, 1);
    }
    return true;
}

QImage loadCoverShapeImage(int index)
{
    static QMutex mutex;
    static QHash<int, QImage> cache;
    QMutexLocker locker(&mutex);
    // The first call loads the whole set. A shape that fails to load is cached as a null picture
    // and not tried again.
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
    if (path.isEmpty())
        return {};
    // Opened without waiting (a pipe would block the opener until a writer
    // came), then taken only when it is a regular file.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    // The checks use the open descriptor rather than the path, so they concern the very file that
    // is read below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxCoverFileBytes) {
        if (S_ISREG(st.st_mode))
            qWarning().noquote() << "Cover mask picture" << path << "is" << st.st_size << "bytes; not loaded";
        else
            qWarning().noquote() << "Cover mask picture" << path << "is no regular file; not loaded";
        ::close(fd);
        return {};
    }
    QFile file;
    // On success the QFile owns the descriptor and closes it; on failure it is still ours to
    // close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    // One byte more than the limit is asked for, so a file that grew after fstat shows up as too
    // large instead of being cut.
    QByteArray bytes = file.read(kMaxCoverFileBytes + 1);
    file.close();
    if (bytes.size() > kMaxCoverFileBytes)
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the header, before memory for the pixels is taken. A format that cannot
    // tell its size in advance gives an invalid one and is refused as well.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxCoverSide || size.height() > kMaxCoverSide ||
        qint64(size.width()) * size.height() > kMaxCoverPixels) {
        qWarning().noquote() << "Cover mask picture" << path << "declares" << size.width() << "x" << size.height()
                             << "pixels; not loaded";
        return {};
    }
    const QImage picture = reader.read();
    return picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_ARGB32);
}

QImage renderCoverPolygon(const QSize& size, const QVector<QPointF>& points)
{
    if (!size.isValid() || size.isEmpty())
        return {};
    QImage picture(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the polygon's inside is not painted later, so it
    // must be cleared here.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(255, 255, 255, 0)));
    QPainterPath outside;
    outside.addRect(QRectF(QPointF(0, 0), QSizeF(size)));
    QPainterPath polygon;
    polygon.addPolygon(QPolygonF(points));
    polygon.closeSubpath();
    // Subtracting from the picture's rectangle lets corners lie outside it: just the part of the
    // polygon within the picture is cut out.
    painter.fillPath(outside.subtracted(polygon), Qt::black);
    painter.end();
    return picture;
}

// The reverse flag is not applied to the pixels here. A kind without a shape, such as 14, gives a
// null picture, as does a file that cannot be loaded.
QImage coverPictureFor(const CoverShapeInfo& info)
{
    switch (info.kind) {
    case 10: return renderCoverPolygon(info.size, info.points);
    case 11: return info.imagePath.isEmpty() ? loadCoverShapeImage(13) : loadCoverImageFile(info.imagePath);
    case 12: return {};
    default: return loadCoverShapeImage(info.kind);
    }
}
