/*
 * Runs commands on the main thread, offers the acts of this host to the LAN link and replays what
 * a peer sends. A command goes from execute through post to dispatch, which forwards it where due
 * and runs it through runNow. m_running holds the commands now running: it tells an act from a
 * step and decides whether an arrival during a wait is held. The manager's state has no lock, so
 * other threads must come in through the invoker.
 */
#include "core/commandmanager.h"

#include "core/invoker.h"
#include "core/lanrole.h"
#include "core/logmsgmanage.h"
#include "core/safeobject.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <exception>
#include <typeinfo>
#include <utility>

Q_LOGGING_CATEGORY(lcCommands, "ostrevane.commands")

namespace VCMD {

namespace {

VLanLink& defaultLanLink()
{
    static VLanLink link;
    return link;
}

QString emptyPackText()
{
    return VDataPack().toBase64();
}

// An array holding command 5 and an inner array with command 7 gives the ids -1, 5, -1, 7, -2, -2.
// Each open has its close, which the receiver's depth count relies on. The array's own pack is not
// sent.
void appendPeerMessages(const CommandPtr& command, QList<VPeerMessage>& out)
{
    if (!command)
        return;
    if (const auto* array = dynamic_cast<const VCommandArray*>(command.get())) {
        out.append({-1, emptyPackText()});
        for (const auto& child : array->children())
            appendPeerMessages(child, out);
        out.append({VCommandArray::Type, emptyPackText()});
        return;
    }
    const VDataPack args = command->arguments();
    out.append({command->typeId(), args.isValid() ? args.toBase64() : emptyPackText()});
}

}  // namespace

VLanLink::~VLanLink() = default;

QList<VPeerMessage> peerMessages(const CommandPtr& command)
{
    QList<VPeerMessage> out;
    appendPeerMessages(command, out);
    return out;
}

// Signals whoever waits for a command once it has run, or once the queued action
// that carried it is dropped without running (disabled invoker, shut-down).
struct VCommandManager::Completion
{
    explicit Completion(CommandPtr command) : command(std::move(command)) {}
    ~Completion() { finish(); }

    // Runs a second time from the destructor after post has called it; done lets the first call
    // win, since a promise takes only one value. What result() throws reaches the waiting caller
    // through the future.
    void finish()
    {
        if (done)
            return;
        done = true;
        try {
            promise.set_value(command->result());
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    }

    CommandPtr command;
    std::promise<Any> promise;
    bool done = false;
};

VCommandManager::VCommandManager() : m_lanLink(&defaultLanLink())
{
    // The repeat is the framework's own: every manager rebuilds it for peers.
    commandFactories.insert(VCommandRepeat::Type, &createCommand<VCommandRepeat>);
}

VCommandManager::~VCommandManager()
{
    writeHeldNote();
}

void VCommandManager::writeHeldNote()
{
    if (m_noteTimer)
        m_noteTimer->stop();
    if (!m_heldNote)
        return;
    // The slot is emptied before the log call, so the same note cannot be written twice.
    const HeldNote held = *std::exchange(m_heldNote, std::nullopt);
    VLogMsgManage::instance()->logInfo(held.note.module, held.note.text);
}

void VCommandManager::noteOperation(const VCommandBase& command)
{
    VOperationNote note;
    try {
        note = command.operationNote();
    } catch (const std::exception& e) {
        qCWarning(lcCommands) << "the note of command" << command.typeId() << "failed:" << e.what();
        return;
    }
    if (note.text.isEmpty())
        return;
    const bool folds = !note.foldSubject.isEmpty();
    // A held note that does not match the new one is written first, which keeps the log in the
    // order of the acts. Three like notes at 0, 400 and 800 ms end as one line with the last text,
    // at about 1800 ms.
    if (m_heldNote && !(folds && m_heldNote->typeId == command.typeId() &&
                        m_heldNote->note.foldSubject == note.foldSubject))
        writeHeldNote();
    QCoreApplication* app = QCoreApplication::instance();
    if (!folds || !app) {
        VLogMsgManage::instance()->logInfo(note.module, note.text);
        return;
    }
    m_heldNote = HeldNote{command.typeId(), note};
    if (!m_noteTimer) {
        m_noteTimer = new QTimer(app);
        m_noteTimer->setSingleShot(true);
        QObject::connect(m_noteTimer, &QTimer::timeout, m_noteTimer, [this] { writeHeldNote(); });
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_noteTimer, [this] { writeHeldNote(); });
    }
    // Starting a running timer begins its count anew, so the quiet time is measured from the
    // latest note.
    m_noteTimer->start(kFoldQuietMs);
}

void VCommandManager::setLanLink(VLanLink* link)
{
    // The link is not owned and must outlive its use here. The fallback keeps m_lanLink from being
    // null, so the other methods use it unchecked.
    m_lanLink = link ? link : &defaultLanLink();
}

void VCommandManager::execute(const CommandPtr& command)
{
    post(command, nullptr);
}

std::future<Any> VCommandManager::executeForResult(const CommandPtr& command)
{
    if (!command) {
        std::promise<Any> none;
        none.set_value(Any());
        return none.get_future();
    }
    auto completion = std::make_shared<Completion>(command);
    // Taken before the post, which may run the command on this thread and release the completion.
    auto future = completion->promise.get_future();
    post(command, std::move(completion));
    return future;
}

void VCommandManager::post(const CommandPtr& command, std::shared_ptr<Completion> completion)
{
    // When a command with a null pack is turned away, its completion is released here; the
    // destructor then makes the future ready, so nobody waits for a command that will not run.
    if (!command || !command->arguments().isValid())
        return;
    // The action keeps the command (and the completion) alive until it has run.
    InvokerHelper::instance()->invoke([this, command, completion] {
        if (m_waiting > 0 && !m_running.isEmpty()) {
            // Arrived while the running command waits: it runs once that one ended.
            m_held.append({command, completion});
            return;
        }
        dispatch(command);
        if (completion)
            completion->finish();
        runHeld();
    });
}

void VCommandManager::leaveWait()
{
    if (m_waiting > 0)
        --m_waiting;
}

void VCommandManager::runHeld()
{
    while (m_running.isEmpty() && m_waiting == 0 && !m_held.isEmpty()) {
        // Taken off the list before it runs: if it waits in turn, new arrivals join the end and
        // the order holds. A nested call finds m_running filled and leaves the loop at once.
        const Held held = m_held.takeFirst();
        dispatch(held.command);
        if (held.completion)
            held.completion->finish();
    }
}

void VCommandManager::dispatch(const CommandPtr& command)
{
    // An act of this host is a command that comes from no peer and that no
    // other command runs as one of its steps.
    const bool act = command->isLocal() && m_running.isEmpty();
    // A host-only command is dropped on a host that a master drives; elsewhere it is offered to
    // peers even as a step of another command. Forwarding comes before the run, so peers may be
    // offered a command that canExecute then refuses here.
    if (command->isHostOnly()) {
        if (!isLocal())
            return;
        forwardToPeers(command);
    } else if (act) {
        forwardToPeers(command);
    }
    // runNow must stay the left operand: with act first, peer commands and steps would not run at
    // all.
    if (runNow(command, true) && act)
        noteOperation(*command);
}

void VCommandManager::forwardToPeers(const CommandPtr& command)
{
    // A failure of the link is logged and goes no further, so the command still runs on this host.
    try {
        m_lanLink->forwardCommand(command);
    } catch (const std::exception& e) {
        qCWarning(lcCommands) << "forwarding command" << command->typeId() << "failed:" << e.what();
    }
}

bool VCommandManager::runNow(const CommandPtr& command, bool redo)
{
    m_running.append(command);
    bool ran = false;
    // A command that throws (a peer's pack holding an argument of the wrong kind,
    // for one) is logged and skipped; the manager stays ready for the next one.
    try {
        if (command->canExecute()) {
            if (redo)
                command->redo();
            else
                command->undo();
            ran = true;
        }
    } catch (const std::exception& e) {
        qCWarning(lcCommands) << "command" << command->typeId() << "failed:" << e.what();
    } catch (const Any::bad_cast_exception&) {
        qCWarning(lcCommands) << "command" << command->typeId() << "failed: value of the wrong type";
    } catch (...) {
        qCWarning(lcCommands) << "command" << command->typeId() << "failed with an unknown exception";
    }
    // The handlers above swallow whatever the command threw, so this line is reached after a
    // failure too. A leftover entry would block runHeld and make later acts look like steps.
    m_running.removeLast();
    return ran;
}

void VCommandManager::onPeerCommand(int typeId, VDataPack arguments)
{
    if (typeId == -1) {
        beginGroup();
        return;
    }
    if (typeId == VCommandArray::Type) {
        endGroup();
        return;
    }
    const auto creator = commandFactories.value(typeId);
    if (!creator) {
        qCDebug(lcCommands) << "no this type : " << typeId;
        return;
    }
    if (!arguments.isValid())
        arguments = VDataPack();
    // With this mark the default isLocal of the command is false, so dispatch does not take it for
    // an act of this host.
    arguments.setAttribute(QStringLiteral("remote"), true);
    CommandPtr command;
    try {
        command = creator(std::move(arguments));
    } catch (const std::exception& e) {
        qCWarning(lcCommands) << "building peer command" << typeId << "failed:" << e.what();
        return;
    }
    execute(command);
}

void VCommandManager::beginGroup()
{
    if (!m_running.isEmpty())
        return;
    if (m_groupDepth >= kMaxGroupDepth) {
        // A peer that only opens groups would otherwise pile them up without
        // end (and their chain would be torn down recursively at exit).
        if (m_refusedGroups == 0)
            qCWarning(lcCommands) << "peer group refused: groups nest" << kMaxGroupDepth
                                  << "deep already; further opens are refused until groups close";
        // Refused opens are counted so that their closes are absorbed first. After 66 opens the
        // depth is 64 with 2 refused; two closes clear those, and the third brings the depth to
        // 63.
        ++m_refusedGroups;
        return;
    }
    m_currentGroup = std::make_shared<VCommandArray>(m_currentGroup);
    ++m_groupDepth;
}

void VCommandManager::endGroup()
{
    if (!m_running.isEmpty())
        return;
    if (m_refusedGroups > 0) {
        --m_refusedGroups;
        return;
    }
    if (!m_currentGroup)
        return;
    m_currentGroup = m_currentGroup->enclosingGroup();
    --m_groupDepth;
}

void VCommandManager::redo()
{
    if (m_cursor >= m_children.size())
        return;
    const CommandPtr entry = m_children.at(m_cursor);
    ++m_cursor;
    runNow(entry, true);
}

// The cursor counts the entries done: with 3 entries and the cursor at 3, undo runs entry 2 and
// leaves the cursor at 2, and redo then runs that same entry. The cursor moves even when the entry
// refuses to run or throws.
void VCommandManager::undo()
{
    if (m_cursor <= 0)
        return;
    --m_cursor;
    runNow(m_children.at(m_cursor), false);
}

// False in one case: this host is not the master, there is a LAN server, and the master is
// connected.
bool VCommandManager::isLocal() const
{
    if (m_lanLink->deviceRole() == OstrevaneRole_Master) {
        qCDebug(lcCommands) << "isLocal 111";
        return true;
    }
    if (!m_lanLink->hasServer()) {
        qCDebug(lcCommands) << "isLocal 222";
        return true;
    }
    if (m_lanLink->isMasterConnected())
        return false;
    qCDebug(lcCommands) << "isLocal 333";
    return true;
}

// m_marked records whether this object raised the counter, so the destructor takes back just that.
// Destroy it on the thread that made it, as the counter has no lock.
VCommandWait::VCommandWait() : m_marked(QThread::currentThread() == InvokerHelper::instance()->thread())
{
    if (m_marked)
        VCommandManager::instance()->enterWait();
}

VCommandWait::~VCommandWait()
{
    if (m_marked)
        VCommandManager::instance()->leaveWait();
}

void registerCommandFactory(int typeId, CommandCreator creator)
{
    VCommandManager::instance()->commandFactories.insert(typeId, std::move(creator));
}

Any runCommand(const CommandPtr& command)
{
    if (!command)
        return {};
    // Blocking on a future here could last for good: a command held during a wait needs this very
    // thread to go on.
    if (QThread::currentThread() == InvokerHelper::instance()->thread()) {
        VCommandManager::instance()->execute(command);
        return command->result();
    }
    return VCommandManager::instance()->executeForResult(command).get();
}

std::future<Any> runCommandAsync(const CommandPtr& command)
{
    return VCommandManager::instance()->executeForResult(command);
}

void runHostOnlyCommand(const CommandPtr& command)
{
    if (!command)
        return;
    command->setHostOnly(true);
    VCommandManager::instance()->execute(command);
}

}  // namespace VCMD
