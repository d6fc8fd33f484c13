#include "media/office/excelmediaitem.h"

// Placeholder bodies: the workbook item is being written.

struct VExcelMediaItem::Private
{
    st_ExcelClipStru clip;
};

VExcelMediaItem::VExcelMediaItem(const QString& resourceId, const QString& path, bool autoPlay, int intervalMs)
    : VOfficeMedia(kMediaType, resourceId, path, autoPlay, intervalMs), d(std::make_unique<Private>())
{
}
VExcelMediaItem::~VExcelMediaItem() = default;
bool VExcelMediaItem::openDocument() { return VOfficeMedia::openDocument(); }
void VExcelMediaItem::readExtra(QDataStream&) {}
void VExcelMediaItem::writeExtra(QDataStream&) {}
int VExcelMediaItem::pageCount() const { return 0; }
void VExcelMediaItem::showSettings(QWidget*) {}
QImage VExcelMediaItem::currentImage(bool) const { return {}; }
void VExcelMediaItem::setClipSettings(const st_ExcelClipStru& clip) { d->clip = clip; }
st_ExcelClipStru VExcelMediaItem::clipSettings() const { return d->clip; }
QVector<st_ExcelSheetStru> VExcelMediaItem::sheets() const { return {}; }
void VExcelMediaItem::rebuildPages() {}
