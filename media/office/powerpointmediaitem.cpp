#include "media/office/powerpointmediaitem.h"

// Placeholder bodies: the presentation item is being written.

struct VPowerPointMediaItem::Private
{
    int imageMode = 1;
};

VPowerPointMediaItem::VPowerPointMediaItem(const QString& resourceId, const QString& path, bool autoPlay, int intervalMs)
    : VOfficeMedia(kMediaType, resourceId, path, autoPlay, intervalMs), d(std::make_unique<Private>())
{
}
VPowerPointMediaItem::~VPowerPointMediaItem() = default;
bool VPowerPointMediaItem::openDocument() { return VOfficeMedia::openDocument(); }
void VPowerPointMediaItem::readExtra(QDataStream&) {}
void VPowerPointMediaItem::writeExtra(QDataStream&) {}
int VPowerPointMediaItem::pageCount() const { return 0; }
void VPowerPointMediaItem::setPage(int page) { VOfficeMedia::setPage(page); }
void VPowerPointMediaItem::previousPage() { VOfficeMedia::previousPage(); }
void VPowerPointMediaItem::nextPage() { VOfficeMedia::nextPage(); }
void VPowerPointMediaItem::showSettings(QWidget*) {}
void VPowerPointMediaItem::setShown(bool) {}
QImage VPowerPointMediaItem::currentImage(bool) const { return {}; }
void VPowerPointMediaItem::produceMemoryImage(VEngineObject* core, VMemoryImageRequest& request, bool flag)
{
    VOfficeMedia::produceMemoryImage(core, request, flag);
}
bool VPowerPointMediaItem::loadFirstPage() { return false; }
void VPowerPointMediaItem::setImageMode(bool imageMode) { d->imageMode = imageMode ? 1 : 0; }
bool VPowerPointMediaItem::isImageMode() const { return d->imageMode == 1; }
void VPowerPointMediaItem::reopen() {}
void VPowerPointMediaItem::customEvent(QEvent* event) { VOfficeMedia::customEvent(event); }
