#pragma once
// The file item of a count-down or count-up: it owns the count of its
// placement (started, paused and reset with its program) that the count-down
// media item draws.

#include "core/playcommand.h"
#include "media/countdownmediaitem.h"
#include "model/programfileitemkinds.h"

#include <mutex>

class VProgramCountDownItem final : public VProgramSingleFileItem, public VCountStateHolder
{
    Q_OBJECT
public:
    VProgramCountDownItem(const QString& guid, VMediaItemBase* media, VProgramItem* program,
                          VExpiredObjContainer* container = nullptr);
    ~VProgramCountDownItem() override;

    VCountState countState() const override;
    void updateCountState(const std::function<void(VCountState&)>& change) override;

    // The reference time becomes now plus seconds (counting down) or now.
    void resetCount(qint64 seconds);
    // Play starts the count, pause holds it, stop resets it; other values do nothing.
    void countControl(E_PlayCommand command);
    void onMediaOpened() override;

protected:
    void customEvent(QEvent* event) override;

private:
    st_CountDownMediaStru::_CountDownInfo settings() const;

    mutable std::mutex m_countMutex;
    VCountState m_count;
};
