/*
 * Sorts a media item into one of three looks and paints a tree row to match, for the play-list
 * pages.
 */
#include "dialogs/playlistrowlook.h"

#include "media/mediaitembase.h"

#include <QTreeWidgetItem>

namespace PlayListRows {

Look lookOf(const VMediaItemBase* media)
{
    // A missing source outranks a ready state, so an item that opened earlier still counts as
    // Unusable.
    if (media->initState() == InitFailed || media->initState() == 1 || media->sourceState() == SourceMissing)
        return Unusable;
    return media->initState() == InitReady ? Ready : Opening;
}

Look applyLook(QTreeWidgetItem* row, const VMediaItemBase* media)
{
    const Look look = lookOf(media);
    if (look == Opening)
        return look;
    const QColor colour = look == Unusable ? QColor(255, 0, 0) : QColor(255, 255, 255);
    if (look == Unusable)
        row->setIcon(0, QIcon(media->statusPixmap()));
    row->setForeground(0, colour);
    row->setForeground(1, colour);
    return look;
}

}  // namespace PlayListRows
