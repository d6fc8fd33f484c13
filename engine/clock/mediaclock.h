// Media clock: maps master time to media time and holds, starts, pauses and
// seeks that mapping. "Now" is the current frame time, so every read within
// one render tick sees the same instant. Driven on the render thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace pellumar {

class IClock {
public:
    virtual ~IClock() = default;
    virtual void Start(std::int64_t master) = 0;
    virtual void Restart(std::int64_t master) = 0;
    virtual void Pause(std::int64_t master) = 0;
    virtual void SetStartTime(std::int64_t media) = 0;
    virtual void SetEndLimit(std::int64_t media) = 0;
    virtual void Set(std::int64_t media, std::int64_t master) = 0;
    virtual void SetNow(std::int64_t media) = 0;
    virtual void Shift(std::int64_t delta) = 0;
    virtual void Seek(std::int64_t media, std::int64_t master) = 0;
    virtual std::int64_t GetTime(bool frozen) = 0;
    virtual std::int64_t ToMasterTime(std::int64_t media) = 0;
};

class CClock final : public IClock {
public:
    using NowFn = std::function<std::int64_t()>;
    // now: the current frame time (the process-wide one by default).
    explicit CClock(NowFn now = {});

    // A master-time argument of 0 or less stands for now.
    void Start(std::int64_t master) override;
    void Restart(std::int64_t master) override;
    void Pause(std::int64_t master) override;
    void SetStartTime(std::int64_t media) override;
    void SetEndLimit(std::int64_t media) override;
    void Set(std::int64_t media, std::int64_t master) override;
    void SetNow(std::int64_t media) override;
    void Shift(std::int64_t delta) override;
    void Seek(std::int64_t media, std::int64_t master) override;
    std::int64_t GetTime(bool frozen) override;
    std::int64_t ToMasterTime(std::int64_t media) override;

    bool isRunning() const { return running_; }
    bool isHeld() const { return pauseTime_ > 0; }

private:
    std::int64_t now() const;
    std::int64_t masterOrNow(std::int64_t m) const { return m > 0 ? m : now(); }

    NowFn now_;
    bool running_ = false;
    std::int64_t endLimit_ = 0;
    std::int64_t heldTime_ = 0;
    std::int64_t startTime_ = 0;
    std::int64_t offset_ = 0;
    std::int64_t pauseTime_ = 0;
    std::int64_t anchorMedia_ = -1;
    std::int64_t anchorMaster_ = -1;
};

} // namespace pellumar
