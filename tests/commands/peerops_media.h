#pragma once
// The media library's items as lines, written the same way on both hosts of
// the two-host tests: guid, kind, name, path and, for pictures, the
// optimisation switch with the size shown; then the auto-optimise setting.

#include "core/configer.h"
#include "media/imagemediaitem.h"
#include "media/mediamanager.h"

#include <QStringList>

namespace MediaItemLines {
inline QStringList lines()
{
    QList<VMediaItemBase*> items;
    VMediaManager::instance()->allMediaItems(items);
    QStringList lines;
    for (VMediaItemBase* item : items) {
        if (item->type() == 0x2000000)
            continue;  // effect items: each host numbers its own
        QString line = QString("%1 %2 %3 %4").arg(item->guid()).arg(item->type()).arg(item->name(), item->path());
        if (auto* picture = dynamic_cast<VImageMediaItem*>(item))
            line += QString(" opt=%1 %2x%3 %4")
                        .arg(picture->isPictureOptimized())
                        .arg(item->info().width)
                        .arg(item->info().height)
                        .arg(picture->optimizedPath().section('/', -1));
        lines << line;
    }
    lines.sort();
    lines << QString("ImageOptimize=%1").arg(VConfiger::instance()->getBool("ImageOptimize"));
    return lines;
}
}  // namespace MediaItemLines
