#pragma once
// What the interpreter reads of the show for the preplan, effect and status
// frames: the preplan groups as the media library holds them, the preplans
// in use, the current program and the effect catalogue. Main thread only.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class VPrePlanMediaItem;
class VProgramItem;
class VProgramFileItemBase;

namespace CentralControlData {

// The preplan groups in the media library's order (the sub-groups of its
// preplan group) and each group's preplans; with keepMainKv false the main
// key-visual group is left out of both.
struct PrePlanGroups
{
    QStringList names;
    QMap<QString, QList<VPrePlanMediaItem*>> byGroup;
    QList<VPrePlanMediaItem*> group(const QString& name) const { return byGroup.value(name); }
};
PrePlanGroups prePlanGroups(bool keepMainKv);
QString mainKvGroupName();
// The main key-visual group's preplans (empty when there is none).
QList<VPrePlanMediaItem*> mainKvPrePlans();

// The preplans in use, as the preplan-group list holds them: on the output
// when RealMode is on, else on the edit canvas; null without the list.
VPrePlanMediaItem* currentPrePlan();
VPrePlanMediaItem* currentMainKv();
// The preplan-group list's current row (-1 without the list).
int currentGroupRow();

// Switches the current canvas to the preplan, as the operator's recall does.
void playPrePlan(VPrePlanMediaItem* preplan);

// The current program of "OutputCanvas" (RealMode on) or "EditCanvas".
VProgramItem* currentProgram();
VProgramItem* canvasProgram(const QString& canvasName);
// Every file item of every layer of the program, in layer order.
QList<VProgramFileItemBase*> programFileItems(VProgramItem* program);

// The effect parameter value the frame sets for an effect id from b = v / 4050,
// b first held to 0 .. 1 so every value stays within its parameter's range.
// False for ids whose parameters the frame does not set.
struct EffectValue
{
    QStringList names;
    float value = 0;
    bool isBool = false;
};
bool effectValueFor(int effectId, float b, EffectValue& out);

// The recent-project names as the list reply carries them: the file name cut
// before its last ".", in the local 8-bit encoding, at most 9; each cut at a
// character boundary so that every name fits 255 bytes and all fit the frame.
QList<QByteArray> recentProjectNames();
// A name in the local 8-bit encoding, cut at a character boundary to at most maxBytes.
QByteArray encodeName(const QString& name, int maxBytes);

}  // namespace CentralControlData
