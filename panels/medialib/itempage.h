#pragma once
// Runs a kind's settings page on its library item in the entry's frame.

#include "dialogs/pageform.h"
#include "panels/medialib/mediapageservices.h"
#include "ui/framedialog.h"

#include <functional>

// Runs the page on the item in the frame; when it was closed with Ok and the
// item is still in the library (not removed here or by a LAN peer while the
// page was open), hands the frame to onOk and returns true.
template <class Kind>
bool runPageOnItem(QWidget* parent, VDialogContentBase* page, Kind* item, const VPageFrame& frame,
                   const std::function<void(VFrameDialog&)>& onOk)
{
    const QString guid = item->guid();
    VFrameDialog dialog(frame.title, page, frame.buttons, parent);
    if (frame.defaultButton)
        dialog.setDefaultButton(frame.defaultButton, true);
    dialog.setContentData(item);
    if (dialog.exec(parent) != VFrameDialog::Ok || PageForm::liveItem<Kind>(guid) != item)
        return false;
    onOk(dialog);
    return true;
}
