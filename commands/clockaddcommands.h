#pragma once
// Commands that add the clock kinds (digital clock, analogue clock,
// count-down and count-up) to a group of the library under a resource id the
// issuer chose, so that every LAN peer that replays one makes the item under
// the same id.

#include "commands/commandpattern.h"

class VMediaGroup;
class VMediaItemBase;

namespace CmdImpl::Media {

// The shared base of the generated kinds: resource id (argument 0) and group
// (argument 1). Result: the new item as VMediaItemBase* (null when none).
class AddClockKind : public VCommand
{
public:
    AddClockKind(const QString& resourceId, VMediaGroup* group);
    explicit AddClockKind(VDataPack pack);
    void undo() override {}
    Any result() const override { return Any(m_created); }

protected:
    QString m_resourceId;
    VMediaGroup* m_group = nullptr;
    VMediaItemBase* m_created = nullptr;
};

class AddNumClock final : public AddClockKind
{
public:
    enum { Type = 215 };
    using AddClockKind::AddClockKind;
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}}; }
    void redo() override;
    int typeId() const override { return Type; }
};

class AddSimClock final : public AddClockKind
{
public:
    enum { Type = 216 };
    using AddClockKind::AddClockKind;
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}}; }
    void redo() override;
    int typeId() const override { return Type; }
};

// A count-down (flag true) or count-up (false); argument 2 is the flag.
class AddTimer final : public AddClockKind
{
public:
    enum { Type = 217 };
    AddTimer(const QString& resourceId, VMediaGroup* group, bool countDown);
    explicit AddTimer(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Bool}}; }
    void redo() override;
    int typeId() const override { return Type; }

private:
    bool m_countDown = true;
};

}  // namespace CmdImpl::Media
