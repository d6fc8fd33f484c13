// Split inputs in the media library: the live thumbnail of a split source.
#include "shell/shellinstall.h"

#include "media/splitinputs.h"
#include "panels/medialib/medialistcontainer.h"

void connectSplitInputs()
{
    mediaListServices().setLivePreview = &SplitInputs::setLivePreview;
}
