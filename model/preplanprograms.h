#pragma once
// The program side of preplans: what a preplan stores of live programs (its
// hooks, installed when the program starts), the canvas snapshot, and the steps
// that turn a preplan's stored programs back into live programs on a canvas:
// preparing the packs under new ids, inserting them beside what plays, and the
// pre-open step of a switch with its push-out through the switch effect.

#include "core/datapack.h"

#include <QList>
#include <QMap>
#include <QString>

class VCanvasItem;
class VPrePlanMediaItem;
class VProgramItem;

// The use flag a stored program gets on a canvas: ordinary programs 1 on the
// output side and 2 on the edit side, processor programs 4 and 8.
int prePlanUseFlag(int storedFlag, bool output);

// The preplan's stored programs, in order; empty (and logged) when it holds
// none or its content is malformed.
QList<VDataPack> storedPrePlanPrograms(VPrePlanMediaItem* preplan);

// A copy of one stored program under the given guid and use flag. Its layer
// and file ids and its clone groups are renewed through guidMap (old id to new
// id): an id the map holds takes that value, any other a fresh one that is
// recorded in the map. A peer given the issuer's map thus ends with the
// issuer's ids; the stored program is left as it was.
VDataPack preparePrePlanProgram(const VDataPack& stored, const QString& guid, int useFlag,
                                QMap<QString, QString>& guidMap);

// The preplan's stored programs as packs for a canvas, every program, layer
// and file under a new guid and clone groups under new clone ids. Empty when
// the preplan holds nothing or its content is malformed.
QList<VDataPack> preparePrePlanPacks(VPrePlanMediaItem* preplan, bool output);

// Creates one prepared program on its canvas and readies every file item of
// that canvas for the switch: items continuing an old item's media take over
// its engine media and timing and show at once; new items are marked
// entering, old ones leaving, and the switch-effect controller finishes the
// hand-over when the switch completes. Null when no program came of the pack.
VProgramItem* openPrePlanProgram(const VDataPack& pack);

// Adds the preplan's programs to the canvas beside what plays there, shown at
// once; the created programs (none for a preplan whose content is malformed).
QList<VProgramItem*> insertPrePlanPrograms(VPrePlanMediaItem* preplan, bool output);
// The same with programs already prepared. Nothing is added to a canvas that
// already shows a program made from this preplan; ordinary programs are
// added as inserted ones, at the play position of the canvas's first program.
QList<VProgramItem*> insertPreparedPrograms(VPrePlanMediaItem* preplan, const QList<VDataPack>& prepared,
                                            bool output);

// The pre-open of a switch: every stored program opened with
// openPrePlanProgram, the preplan marked pending (edit side) or current
// (output side). The created programs, main program first.
QList<VProgramItem*> preOpenPrePlan(VPrePlanMediaItem* preplan, bool output);
QList<VProgramItem*> preOpenPreparedPrograms(VPrePlanMediaItem* preplan, const QList<VDataPack>& prepared,
                                             bool output);

// Runs the switch effect on the canvases; when it completes every program of
// them that is not among the new ones is removed and the first new program of
// a canvas becomes its current program.
void pushOutPrograms(const QList<VProgramItem*>& created, const QList<VCanvasItem*>& canvases);

// Installs the program model's preplan hooks (done at start-up; tests call it
// again after replacing the hooks).
void installPrePlanProgramServices();
