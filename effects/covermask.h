#pragma once
// Cover masks of the Cover effect: the description's text form (stored in
// project files and effect lists), the sources of mask pictures (built-in
// shapes, a polygon, a picture file) and the picture record the engine reads.
//
// A mask reaches the engine only from its owner (the file item), as its
// CoverPictureRecord: the engine copies the pixels during the call. No text
// (a parameter value, a stored list, a peer's command) is ever read as an
// address; stored and received texts carry the description, and the mask is
// built again from it.

#include "core/covershapeinfo.h"

#include <QImage>
#include <QtGlobal>

// The engine's picture record (48 bytes): pixels at 16, width at 24, height at 32.
struct CoverPictureRecord
{
    quint8 reserved0[16] = {};
    const uchar* pixels = nullptr;
    qint32 width = 0;
    qint32 reserved1 = 0;
    qint32 height = 0;
    qint32 reserved2[3] = {};
};
static_assert(sizeof(CoverPictureRecord) == 48 && offsetof(CoverPictureRecord, pixels) == 16 &&
              offsetof(CoverPictureRecord, width) == 24 && offsetof(CoverPictureRecord, height) == 32,
              "the engine reads the record by these offsets");

// A mask held by its owner (a file item, a panel): the record and the pixels
// it points at. While it lives, its address is a value the engine may be given.
class VCoverMask
{
public:
    VCoverMask();
    ~VCoverMask();
    VCoverMask(const VCoverMask&) = delete;
    VCoverMask& operator=(const VCoverMask&) = delete;

    // Takes a copy of the picture (32-bit ARGB, not premultiplied); a null picture clears.
    void setPicture(const QImage& picture);
    bool hasPicture() const { return m_record.pixels != nullptr; }
    const QImage& picture() const { return m_picture; }
    // The record the engine copies the pixels from, handed to it by the mask's owner.
    const CoverPictureRecord& record() const { return m_record; }
    // The decimal address of the record: the value of "coverImage" in the
    // owner's parameter lists, which names the mask there and is never read
    // back as an address.
    QString addressText() const;

    // True when the text is the address of a live mask of this process.
    static bool isLiveMaskAddress(const QString& text);

private:
    CoverPictureRecord m_record;
    QImage m_picture;
};

// Limits of a mask description read from a file or a peer: the polygon's
// picture (the panel draws on 1920 x 1080), its corner count and how far
// corners may lie outside the picture; a mask picture file's size.
constexpr int kMaxCoverSide = 8192;
constexpr qint64 kMaxCoverPixels = 8192ll * 4096;
constexpr int kMaxCoverPoints = 4096;
constexpr qint64 kMaxCoverFileBytes = 64ll << 20;

QString coverShapeInfoToString(const CoverShapeInfo& info);
// Reads the text form into info; an empty text changes nothing. A polygon
// past the limits above (picture size, corner count, corners further than
// one picture size outside it, numbers that are no finite numbers) is
// refused: info becomes "no mask" (kind 12) and false is returned, with
// the reason in why when given.
bool parseCoverShapeInfo(const QString& text, CoverShapeInfo& info, QString* why = nullptr);

// The built-in shape pictures (cached for the life of the process); a null
// picture for an index without a shape.
QImage loadCoverShapeImage(int index);
// The picture of a file; null when it does not exist, is no regular file
// (a pipe or a device is never waited on), is larger than kMaxCoverFileBytes,
// declares a picture past kMaxCoverSide / kMaxCoverPixels or cannot be read.
QImage loadCoverImageFile(const QString& path);
// The polygon's mask: opaque black outside the polygon, transparent inside;
// null for an invalid size.
QImage renderCoverPolygon(const QSize& size, const QVector<QPointF>& points);

// The mask picture a description asks for: 10 polygon, 11 picture file (shape
// 13 when no path), 12 none (null), other kinds that built-in shape.
QImage coverPictureFor(const CoverShapeInfo& info);
