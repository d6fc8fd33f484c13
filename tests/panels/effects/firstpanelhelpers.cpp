/*
 * Builds a file item of a given pixel size with an effect frame attached, and finds a parameter's
 * value by name, giving an invalid QVariant when it is absent.
 */
#include "tests/panels/effects/firstpanelhelpers.h"

#include "core/safeobject.h"

namespace firstpanels {

HostedPanel::HostedPanel(int effectId, int width, int height)
{
    item = std::make_unique<PanelFileItem>(VSafeObjectRegistry::createGuid(), nullptr);
    item->fileInfo().width = width;
    item->fileInfo().height = height;
    frame = std::make_unique<VEffectPanelBase>(effectId);
    frame->setFileItem(item.get());
}

HostedPanel::~HostedPanel()
{
    // The frame was given a plain pointer to the item, so it goes first.
    frame.reset();
    item.reset();
}

QVariant valueOf(const EffectParams& params, const QString& name)
{
    for (const EffectParam& param : params)
        if (param.name == name)
            return param.value;
    return {};
}

}  // namespace firstpanels
