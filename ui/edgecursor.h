#pragma once
// The resize cursor of a frameless window's border, by edge mask (1 left,
// 2 right, 4 top, 8 bottom).

#include <Qt>

// False for a mask that is neither one edge nor one corner: the cursor stays as it is.
inline bool edgeMaskCursor(int mask, Qt::CursorShape& shape)
{
    switch (mask) {
    case 1:
    case 2:
        shape = Qt::SizeHorCursor;
        return true;
    case 4:
    case 8:
        shape = Qt::SizeVerCursor;
        return true;
    case 5:
    case 10:
        shape = Qt::SizeFDiagCursor;
        return true;
    case 6:
    case 9:
        shape = Qt::SizeBDiagCursor;
        return true;
    default:
        return false;
    }
}
