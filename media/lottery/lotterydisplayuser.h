#pragma once
// What a prize draw needs of a user that shows one of its layers (the
// program's lottery file item): the display mode it shows and its placement
// on the canvas, so that the layer is drawn 1:1 into the rect it is shown in.

#include "core/pointrect.h"

class VLotteryDisplayUser
{
public:
    virtual ~VLotteryDisplayUser() = default;
    // 0 the draw view, 1 the winners of the current prize, 2 the winners of all prizes.
    virtual int lotteryDisplayMode() const = 0;
    // The destination quad of the user's first render rect; false when it has none.
    virtual bool lotteryDestination(PointRect& quad) const = 0;
    // Every render rect of the user shows the source quad (0, 0)-(width, height)
    // and is applied to the engine.
    virtual void showLotterySource(int width, int height) = 0;
};
