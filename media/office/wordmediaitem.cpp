#include "media/office/wordmediaitem.h"

// Placeholder bodies: the text document item is being written.

struct VWordImageMediaItem::Private
{
};

VWordImageMediaItem::VWordImageMediaItem(const QString& resourceId, const QString& path, bool autoPlay, int intervalMs)
    : VOfficeMedia(kMediaType, resourceId, path, autoPlay, intervalMs), d(std::make_unique<Private>())
{
}
VWordImageMediaItem::~VWordImageMediaItem() = default;
bool VWordImageMediaItem::openDocument() { return VOfficeMedia::openDocument(); }
int VWordImageMediaItem::pageCount() const { return 0; }
void VWordImageMediaItem::showSettings(QWidget*) {}
QImage VWordImageMediaItem::currentImage(bool) const { return {}; }
bool VWordImageMediaItem::loadFirstPage() { return false; }
