#pragma once
// The description of a file item's cover mask, kept in its attribute record.

#include <QPointF>
#include <QSize>
#include <QString>
#include <QVector>

struct CoverShapeInfo
{
    int kind = 0;             // 0-9 built-in shape, 10 polygon, 11 picture file, 12 none
    QSize size;               // polygon picture size (kind 10)
    QVector<QPointF> points;  // polygon corners in pixels of size (kind 10)
    bool reverse = false;
    QString imagePath;        // picture file (kind 11)
};
