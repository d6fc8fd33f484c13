/*
 * Reduces the library's prize draws to the one integer the tablet shows, and passes the press of
 * its button on to them. Draws are reached through a single shared hook table, which
 * installTabletPrizeDrawServices has to fill first. The query and the button walk the same
 * filtered list and compare it with the output canvas's current program, so both look for the
 * first draw shown there.
 */
#include "tablet/tabletlottery.h"

#include "core/hookledger.h"
#include "media/lottery/lotterymediaitem.h"
#include "media/mediaitembase.h"
#include "media/mediamanager.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programfileitem.h"

#include <QList>

namespace {

constexpr int kPrizeDrawType = VLotteryMediaItem::kMediaType;

const VHookGroup kTabletPrizeDrawHooks("tablet.prizeDraw", []() -> decltype(auto) { return tabletPrizeDrawHooks(); },
                                       OST_HOOK(VTabletPrizeDrawHooks, status),
                                       OST_HOOK(VTabletPrizeDrawHooks, toggleDraw));

// The prize draws of the library that are in use, in library order.
QList<VMediaItemBase*> prizeDrawsInUse()
{
    QList<VMediaItemBase*> media;
    VMediaManager::instance()->getMediaItemsByType(kPrizeDrawType, media);
    QList<VMediaItemBase*> draws;
    const auto& status = tabletPrizeDrawHooks().status;
    if (!status)
        return draws;
    // A status being returned at all is what marks the item as a prize draw; its contents are not
    // looked at here.
    for (VMediaItemBase* item : media)
        if (item && item->hasUsers() && status(item))
            draws << item;
    return draws;
}

VProgramItem* outputProgram()
{
    VCanvasItem* output = VCanvasManager::instance()->canvasByName(QStringLiteral("OutputCanvas"));
    return output ? output->currentProgram() : nullptr;
}

// Whether a file item of the program shows the medium.
bool shownOn(VMediaItemBase* media, VProgramItem* program)
{
    if (!program)
        return false;
    // Users that are not program file items fail the cast and are skipped, as are file items of
    // other programs.
    for (VCoreMediaUser* user : media->allUsers()) {
        auto* item = dynamic_cast<VProgramFileItemBase*>(user);
        if (item && item->program() == program)
            return true;
    }
    return false;
}

}  // namespace

VTabletPrizeDrawHooks& tabletPrizeDrawHooks()
{
    // Built on the first call, so the table exists for whoever asks first, even during static
    // initialisation.
    static VTabletPrizeDrawHooks hooks;
    return hooks;
}

void installTabletPrizeDrawServices()
{
    VTabletPrizeDrawHooks& hooks = tabletPrizeDrawHooks();
    hooks.status = [](VMediaItemBase* media) -> std::optional<VTabletPrizeDrawHooks::Status> {
        auto* draw = dynamic_cast<VLotteryMediaItem*>(media);
        if (!draw)
            return std::nullopt;
        return VTabletPrizeDrawHooks::Status{draw->drawState(), draw->hasCandidates(), draw->currentPrizeOpen()};
    };
    hooks.toggleDraw = [](VMediaItemBase* media) {
        auto* draw = dynamic_cast<VLotteryMediaItem*>(media);
        return draw ? draw->toggleDraw() : -1;
    };
}

int tabletPrizeDrawState(const VTabletPrizeDrawHooks::Status& status)
{
    // Tested first, so a draw with its prize complete and nobody left reads 5, whereas the toggle
    // hook is described as answering 4 in that case.
    if (!status.currentPrizeOpen)
        return 5;
    if (!status.hasCandidates)
        return 4;
    return status.drawState;
}

int tabletPrizeDrawState(VMediaItemBase* media)
{
    const auto& status = tabletPrizeDrawHooks().status;
    if (!media || !status)
        return -1;
    const std::optional<VTabletPrizeDrawHooks::Status> s = status(media);
    return s ? tabletPrizeDrawState(*s) : -1;
}

int tabletLotteryState()
{
    VProgramItem* program = outputProgram();
    for (VMediaItemBase* draw : prizeDrawsInUse())
        if (shownOn(draw, program))
            return tabletPrizeDrawState(draw);
    return -1;
}

int toggleTabletLotteryDraws()
{
    const auto& toggle = tabletPrizeDrawHooks().toggleDraw;
    if (!toggle)
        return -1;
    VProgramItem* program = outputProgram();
    int state = -1;
    for (VMediaItemBase* draw : prizeDrawsInUse()) {
        // Decided before the toggle runs, and only while no answer is held. With two shown draws
        // answering -2 and 4, both are toggled and -2 is returned.
        const bool onOutput = state == -1 && shownOn(draw, program);
        const int result = toggle(draw);
        if (onOutput)
            state = result;
    }
    return state;
}
