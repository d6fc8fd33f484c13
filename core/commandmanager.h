#pragma once
// The command manager: runs every command on the main thread, offers top-level
// local commands to the LAN link for forwarding, and rebuilds and runs the
// commands a LAN peer sends (type id + data pack) through the factory table that
// the commands' install fills at start-up (commands/commandsinstall.h).

#include "core/command.h"
#include "core/instance.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace VCMD {

using CommandCreator = std::function<CommandPtr(VDataPack)>;

// What the command manager needs of the LAN link manager. The LAN link installs
// its own with VCommandManager::setLanLink; until then this default applies: role 0,
// no LAN server, and forwarding puts nothing on the wire.
class VLanLink
{
public:
    virtual ~VLanLink();
    virtual int deviceRole() const { return 0; }
    virtual bool hasServer() const { return false; }
    virtual bool isMasterConnected() const { return false; }
    virtual void forwardCommand(CommandPtr command) {}
};

// One message of a command as it travels to a peer: the type id and the Base64
// text of the pack. The peer decodes the text and hands both to onPeerCommand.
struct VPeerMessage
{
    int typeId = 0;
    QString packText;
};

// The messages that carry a command to a peer: an array travels as -1 (open
// group), its children's messages in order, then -2 (close group); any other
// command as its own type id and pack.
QList<VPeerMessage> peerMessages(const CommandPtr& command);

class VCommandManager : public VCommandArray, public Instance<VCommandManager>
{
public:
    // The program has one manager (instance()); more may be built, e.g. to stand
    // for a peer in tests.
    VCommandManager();
    ~VCommandManager() override;

    // Hands the command to the main thread: runs it before returning when called
    // there, queues it otherwise. A command with a null pack is ignored.
    void execute(const CommandPtr& command);
    // As execute; the future is ready once the command has run or been dropped,
    // holding its result at that moment.
    std::future<Any> executeForResult(const CommandPtr& command);

    // The entry for a command received from a LAN peer (main thread only).
    void onPeerCommand(int typeId, VDataPack arguments);

    // Groups nest at most kMaxGroupDepth deep: an open past that is refused
    // (logged once per run of refusals) and so is the close that matches it.
    static constexpr int kMaxGroupDepth = 64;
    void beginGroup();
    void endGroup();
    std::shared_ptr<VCommandArray> currentGroup() const { return m_currentGroup; }
    int groupDepth() const { return m_groupDepth; }
    int runningDepth() const { return m_running.size(); }

    // History replay; nothing records a history, so both normally find nothing.
    void redo() override;
    void undo() override;
    // Whether this host acts on its own (no master is driving it).
    bool isLocal() const override;

    // The LAN link to forward to and to ask about roles; null restores the default.
    void setLanLink(VLanLink* link);
    VLanLink* lanLink() const { return m_lanLink; }

    // A running command that waits in an event loop (for a medium, for peers)
    // marks the wait; commands arriving meanwhile are held and run, in order
    // and offered for forwarding as usual, once the running command has ended
    // (a caller on the main thread then gets the empty result at once).
    void enterWait() { ++m_waiting; }
    void leaveWait();
    int heldCount() const { return m_held.size(); }

    // Creators by command type id: the repeat's from the start, the command
    // classes' from the commands' install at start-up.
    QMap<int, CommandCreator> commandFactories;

    // Every command that runs as an act of this host writes its note to the
    // operation log (information level); notes that fold wait until no like
    // note has followed for kFoldQuietMs, and then the last one is written
    // (also when the application quits).
    static constexpr int kFoldQuietMs = 1000;
    // Writes a folded note that still waits.
    void writeHeldNote();

private:
    struct Completion;
    void post(const CommandPtr& command, std::shared_ptr<Completion> completion);
    void dispatch(const CommandPtr& command);
    void forwardToPeers(const CommandPtr& command);
    // True when the command could run and ran to its end.
    bool runNow(const CommandPtr& command, bool redo);
    void runHeld();
    void noteOperation(const VCommandBase& command);

    struct Held
    {
        CommandPtr command;
        std::shared_ptr<Completion> completion;
    };
    QList<Held> m_held;
    int m_waiting = 0;
    int m_cursor = 0;
    std::shared_ptr<VCommandArray> m_currentGroup;
    int m_groupDepth = 0;
    // Opens refused past the depth limit whose closes have not come yet.
    qint64 m_refusedGroups = 0;
    QList<CommandPtr> m_running;
    VLanLink* m_lanLink;

    struct HeldNote
    {
        int typeId = 0;
        VOperationNote note;
    };
    std::optional<HeldNote> m_heldNote;
    // A child of the application object, made when the first note folds.
    QPointer<QTimer> m_noteTimer;
};

// Runs the command and returns its result. On the main thread the command runs
// before this returns. From another thread the call waits until the main thread
// has run (or dropped) the command, so the result is the real one; such a caller
// must not be one the main thread is itself blocked on.
Any runCommand(const CommandPtr& command);
// Runs the command without waiting; the future delivers the result once it ran.
std::future<Any> runCommandAsync(const CommandPtr& command);
// Marks the command host-only and executes it.
void runHostOnlyCommand(const CommandPtr& command);

// Marks a wait of the running command for as long as it lives (see
// VCommandManager::enterWait); a wait on another thread than the main one marks nothing.
class VCommandWait
{
public:
    VCommandWait();
    ~VCommandWait();
    VCommandWait(const VCommandWait&) = delete;
    VCommandWait& operator=(const VCommandWait&) = delete;

private:
    bool m_marked;
};

// Registration of a command class's creator under its type id, made by the
// commands' install at start-up; a later registration of the same id replaces
// the earlier one.
void registerCommandFactory(int typeId, CommandCreator creator);

template <class C>
CommandPtr createCommand(VDataPack arguments)
{
    return std::make_shared<C>(std::move(arguments));
}

}  // namespace VCMD
