/*
 * Links a dialog page to the frame around it, which is looked up again on each call, and supplies
 * default hooks for pages to override.
 */
#include "ui/dialogcontentbase.h"

#include "core/msgengine.h"
#include "ui/framedialog.h"

VDialogContentBase::VDialogContentBase(QWidget* parent) : QWidget(parent) {}

VDialogContentBase::~VDialogContentBase()
{
    VMsgEngine::instance()->unsubscribeAll(this);
}

VFrameDialog* VDialogContentBase::frameDialog() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        // The test goes by class name through Qt's meta-object; the search starts at the parent,
        // so the page itself is never matched.
        if (w->inherits("VFrameDialog"))
            return static_cast<VFrameDialog*>(w);
    }
    return nullptr;
}

void VDialogContentBase::done(int code)
{
    // Without an enclosing frame the call does nothing.
    if (VFrameDialog* frame = frameDialog())
        frame->done(code);
}

void VDialogContentBase::setButtonsVisible(int mask)
{
    if (VFrameDialog* frame = frameDialog())
        frame->setButtonsVisible(mask);
}

void VDialogContentBase::getDialogSize(int& width, int& height)
{
    // By default the page asks for its current size.
    width = this->width();
    height = this->height();
}

void VDialogContentBase::setData(void*) {}

void VDialogContentBase::getParam(void*) {}

void VDialogContentBase::onCancel() {}

void VDialogContentBase::onApply() {}

bool VDialogContentBase::onOk()
{
    return true;
}

void VDialogContentBase::onClose() {}
