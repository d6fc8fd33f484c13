#pragma once
// The prize draw as the tablet sees it: one integer state per draw, and the
// tablet's start/stop button. The prize-draw item itself lives with the
// media; what the tablet needs of it comes through the hooks below (hook
// ledger group "tablet.prizeDraw"), which installTabletPrizeDrawServices
// fills from the prize-draw item at start-up. While they are unset no media
// item counts as a prize draw: every state is -1 and the button toggles
// nothing.
//
// States: -1 no prize draw (on the output); -2 a draw was started or
// stopped; 4 no candidates are left; 5 the current prize has all its
// winners; any other value is the draw's own state (0 idle, 2 rolling).
// Main thread only.

#include <functional>
#include <optional>

class VMediaItemBase;

struct VTabletPrizeDrawHooks
{
    struct Status
    {
        int drawState = 0;              // 0 idle, 2 rolling, other values between
        bool hasCandidates = true;      // people remain to be drawn
        bool currentPrizeOpen = true;   // the current prize still lacks winners
    };
    // The draw's status; none when the media item is no prize draw.
    std::function<std::optional<Status>(VMediaItemBase* media)> status;
    // Starts an idle draw or stops a rolling one (the media item is a prize
    // draw): 4 when no candidates are left, else 5 when the current prize has
    // all its winners, else -2.
    std::function<int(VMediaItemBase* media)> toggleDraw;
};
VTabletPrizeDrawHooks& tabletPrizeDrawHooks();
// Fills the hooks from the prize-draw item (VLotteryMediaItem): its draw
// state, candidates and open prize, and its toggleDraw.
void installTabletPrizeDrawServices();

// The state of a prize draw of that status: its draw state, 4 when no
// candidates remain, 5 when the current prize has all its winners (5 wins
// over 4).
int tabletPrizeDrawState(const VTabletPrizeDrawHooks::Status& status);
// The same for a media item; -1 when it is no prize draw.
int tabletPrizeDrawState(VMediaItemBase* media);

// The state of the first prize draw in use (library order) that a file item
// of the output canvas's current program shows; -1 when there is none.
int tabletLotteryState();

// The tablet's start/stop button: toggles every prize draw in use once, also
// those shown only on the edit canvas, and answers the toggle's result for
// the first one shown on the output canvas's current program; -1 when none is.
int toggleTabletLotteryDraws();
