#pragma once
// Small helpers of the table grid tests: texts from UTF-8, a grid's byte form
// and reading one into a grid.

#include "panels/table/tableview.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>

namespace TableTest {

inline QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

inline QByteArray formOf(const VTableView& view)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    view.writeTo(out);
    return bytes;
}

inline void readInto(VTableView& view, const QByteArray& bytes)
{
    QDataStream in(bytes);
    view.readFrom(in);
}

}  // namespace TableTest
