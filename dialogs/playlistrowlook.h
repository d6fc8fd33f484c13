#pragma once
// How the play-list pages show a media item in a tree row: an item whose
// opening failed or whose file is missing gets its state picture and red
// text, a ready item white text, one still opening the default colour.

class QTreeWidgetItem;
class VMediaItemBase;

namespace PlayListRows {

enum Look { Opening, Ready, Unusable };

Look lookOf(const VMediaItemBase* media);
// Colours columns 0 and 1 of the row by the look (and, for an unusable item,
// puts its state picture in column 0); the look it applied.
Look applyLook(QTreeWidgetItem* row, const VMediaItemBase* media);

}  // namespace PlayListRows
