#pragma once
// The file item of a prize draw: it shows one of the draw's three pictures,
// chosen by its display mode (0 the draw view, 1 the winners of the current
// prize, 2 the winners of all prizes); each mode has an engine media object
// of its own, shared by the lottery file items of that mode.

#include "media/lottery/lotterydisplayuser.h"
#include "model/programfileitemkinds.h"

class VProgramLotteryItem final : public VProgramSingleFileItem, public VLotteryDisplayUser
{
    Q_OBJECT
public:
    static constexpr int kModes = 3;

    VProgramLotteryItem(const QString& guid, VMediaItemBase* media, VProgramItem* program,
                        VExpiredObjContainer* container = nullptr, int displayMode = 0);

    int lotteryDisplayMode() const override { return record().lotteryDisplayMode; }
    // A mode other than the present one is stored and shown: the item takes the
    // draw's engine media of that mode (paused at 0 when the item is paused,
    // else playing), every render rect shows it, the previous one is released.
    // Modes outside 0..2 are refused with a warning.
    void setLotteryDisplayMode(int mode);
    // Shows the mode the record holds (after a command stored it there); a mode
    // outside 0..2 is refused and the record takes back the mode shown.
    void showRecordedMode();
    void setFileInfo(const st_ProgramFileStru& record, bool applyTimes) override;

    bool lotteryDestination(PointRect& quad) const override;
    void showLotterySource(int width, int height) override;

private:
    void switchEngineMedia();

    int m_shownMode = 0;  // the mode of the engine media held
};
