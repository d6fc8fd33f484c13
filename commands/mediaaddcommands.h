#pragma once
// Commands that put a new stream or generated item into a group of the media
// library under a resource id the issuer chose, so that every LAN peer that
// replays the command makes the item under the same id.
//
// The generated kinds (digital and analogue clocks, count-down and count-up,
// table, prize draw, subtitle; the weather kind's command is in its own file,
// commands/weathercommands.h) are made by whoever builds the kind:
// it registers the media manager's creation for the command's type id at
// start-up,
//
//     CmdImpl::Media::registerKindAdder(CmdImpl::Media::AddNumClock::Type,
//         [](const QString& resourceId, VMediaGroup* group, const VDataPack& arguments) {
//             return VMediaManager::instance()->addNumClock(resourceId, group);
//         });
//
// and the command calls it with its own argument pack (argument 2 onwards
// holds what the kind carries: the count-down flag, the subtitle properties).
// A type id nothing registered makes nothing (logged).

#include "commands/commandpattern.h"

#include <functional>

class VMediaGroup;
class VMediaItemBase;

namespace CmdImpl::Media {

using KindAdder =
    std::function<VMediaItemBase*(const QString& resourceId, VMediaGroup* group, const VDataPack& arguments)>;
// Registers the creation of the kind that the command of typeId adds; a second
// registration for one id replaces the first.
void registerKindAdder(int typeId, KindAdder adder);
KindAdder kindAdder(int typeId);

// Runs an adding command; the item it made, or null (also for a refused
// command).
VMediaItemBase* runAddCommand(const VCMD::CommandPtr& command);

// Adds a network stream. Result: the item as VMediaItemBase* (null when the
// address fails the check or the group is gone).
class AddNetLiveStream : public VCommand
{
public:
    enum { Type = 209 };
    AddNetLiveStream(const QString& resourceId, VMediaGroup* group, const QString& address);
    explicit AddNetLiveStream(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Text}}; }
    static QString checkValues(const VDataPack& pack);
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }
    Any result() const override { return Any(m_created); }

private:
    QString m_resourceId;
    VMediaGroup* m_group = nullptr;
    QString m_address;
    VMediaItemBase* m_created = nullptr;
};

// The shared base of the generated kinds: resource id (argument 0) and group
// (argument 1, resolved before the command runs). Result: the item as
// VMediaItemBase* (null when none was made).
class AddMediaWith2G : public VCommand
{
public:
    AddMediaWith2G(const QString& resourceId, VMediaGroup* group);
    explicit AddMediaWith2G(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    Any result() const override { return Any(m_created); }

protected:
    QString m_resourceId;
    VMediaGroup* m_group = nullptr;
    VMediaItemBase* m_created = nullptr;
};

#define OST_GENERATED_KIND_COMMAND(NAME, TYPE)                                      \
    class NAME : public AddMediaWith2G                                              \
    {                                                                               \
    public:                                                                         \
        enum { Type = TYPE };                                                       \
        using AddMediaWith2G::AddMediaWith2G;                                       \
        int typeId() const override { return Type; }                                \
    };

OST_GENERATED_KIND_COMMAND(AddTable, 213)
OST_GENERATED_KIND_COMMAND(AddNumClock, 215)
OST_GENERATED_KIND_COMMAND(AddSimClock, 216)
OST_GENERATED_KIND_COMMAND(AddLottery, 219)
#undef OST_GENERATED_KIND_COMMAND

// A count-down (flag true) or count-up (false); argument 2 is the flag.
class AddTimer : public AddMediaWith2G
{
public:
    enum { Type = 217 };
    AddTimer(const QString& resourceId, VMediaGroup* group, bool countDown);
    explicit AddTimer(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Bool}}; }
    int typeId() const override { return Type; }
    bool countDown() const { return m_countDown; }

private:
    bool m_countDown = true;
};

// A subtitle; argument 2 is a child holding the subtitle properties as the
// subtitle kind writes them.
class AddSubtitle : public AddMediaWith2G
{
public:
    enum { Type = 214 };
    AddSubtitle(const QString& resourceId, VMediaGroup* group, const VDataPack& properties);
    explicit AddSubtitle(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Child, false}}; }
    // Without argument 2 the subtitle has the settings of a new one; with it,
    // the settings must be what a subtitle may hold.
    static QString checkValues(const VDataPack& pack);
    int typeId() const override { return Type; }
};

}  // namespace CmdImpl::Media
