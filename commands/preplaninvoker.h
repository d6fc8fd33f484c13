#pragma once
// Activating a preplan: inserting its programs beside what plays on the
// current canvas, or switching a canvas to it (pre-open, a frame-aligned start
// of its first program, push-out of the old programs through the switch
// effect). Both wait for the LAN peers before and after their step.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class VCanvasItem;
class VPrePlanMediaItem;
class VProgramItem;

// What other parts of the program provide, filled at start-up. Unset, the LAN
// waits and the busy tip are left out and said in the log; without the
// preplan step commands nothing is inserted or switched.
struct VPreplanInvokerServices
{
    // Waits until the LAN peers answer ready (kind 5: a switch is allowed;
    // kind 0: the programs are loaded), at most timeoutMs.
    std::function<void(int kind, const QStringList& guids, int timeoutMs, bool includeSelf)> waitPeersReady;
    // The preplan steps as commands the peers repeat; each gives the created programs.
    std::function<QList<VProgramItem*>(VPrePlanMediaItem* preplan)> insert;
    std::function<QList<VProgramItem*>(VPrePlanMediaItem* preplan, bool toOutput)> preOpen;
    std::function<void(const QList<VProgramItem*>& created, const QList<VCanvasItem*>& canvases)> pushOut;
    // The switch detector's busy tip.
    std::function<void()> showSwitchBusyTip;
};
void setPreplanInvokerServices(VPreplanInvokerServices services);
VPreplanInvokerServices preplanInvokerServices();

// Never instantiated; its name is the translation context of its texts.
class VPreplanInvoker
{
public:
    // Adds the preplan's programs to the current canvas (the output canvas in
    // real mode); a preplan already shown there is not added again.
    static void invoke(VPrePlanMediaItem* preplan);
    // Switches the current canvas (the output canvas with toOutput) to the
    // preplan; force plays its first program even on a paused canvas.
    static void switchPrePlan(VPrePlanMediaItem* preplan, bool toOutput, bool force);

    static QString tr(const char* text);

private:
    VPreplanInvoker() = default;
};
