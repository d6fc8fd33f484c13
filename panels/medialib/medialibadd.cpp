#include "panels/medialib/medialibwidget.h"

// Placeholder bodies: the add operations and the optimisation bar are being built.

bool VMediaLibWidget::addFilesDialog() { return false; }
bool VMediaLibWidget::addOfficeFiles() { return false; }
bool VMediaLibWidget::addSubtitle() { return false; }
bool VMediaLibWidget::addScreenCapture() { return false; }
bool VMediaLibWidget::addCaptureDevice() { return false; }
bool VMediaLibWidget::addNetworkStream() { return false; }
bool VMediaLibWidget::addNdiSource() { return false; }
bool VMediaLibWidget::addPlaylist() { return true; }
bool VMediaLibWidget::addWebPage() { return true; }
bool VMediaLibWidget::addTagGroup() { return false; }
QString VMediaLibWidget::localFilesFilter() { return {}; }
QString VMediaLibWidget::officeFilesFilter() { return {}; }
void VMediaLibWidget::onPicOptStateClicked() {}
void VMediaLibWidget::onPicOptOKClicked() {}
void VMediaLibWidget::onPicOptCancelClicked() {}
void VMediaLibWidget::setupPicOptBar() {}
VMediaGroup* VMediaLibWidget::targetGroup() const { return nullptr; }
bool VMediaLibWidget::showsPlaylists() const { return false; }
