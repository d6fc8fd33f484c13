#pragma once
// Commands: every change to the show is a command object whose arguments live in
// a data pack (positional, "_key0", "_key1", ...), so that a LAN peer can rebuild
// it from its type id and that pack. Commands are always held by shared pointers.

#include "core/any.h"
#include "core/datapack.h"

#include <QBitArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace VCMD {

// The line of the operation log that a command run by an act of this host
// (the operator, the tablet, central control, the scheduler) writes.
struct VOperationNote
{
    int module = 0;  // the operation log's module bit
    QString text;    // in the program's words; empty: the command writes no line
    // Notes of one command kind with the same subject that follow each other
    // closely (a slider dragged, a key held) are one line, the last one;
    // empty: each note is a line of its own.
    QString foldSubject;
};

class VCommandBase
{
public:
    // A command on a new empty pack.
    VCommandBase();
    // A command on the caller's pack: the node is shared, not copied.
    explicit VCommandBase(VDataPack arguments);
    VCommandBase(const VCommandBase&) = delete;
    VCommandBase& operator=(const VCommandBase&) = delete;
    virtual ~VCommandBase();

    virtual bool canExecute();
    virtual void redo() = 0;
    virtual void undo() = 0;
    virtual Any result() const;
    virtual int typeId() const = 0;
    virtual QString name() const;
    // Same type id and same name.
    virtual bool equals(const std::shared_ptr<VCommandBase>& other);
    // True unless the command came from a LAN peer (its pack carries "remote").
    virtual bool isLocal() const;
    // What the operation log says of the command once it has run as an act
    // of its own (not as a step of another command, not replayed from a
    // peer, whose link writes its own line); none by default.
    virtual VOperationNote operationNote() const;

    VDataPack arguments() const { return m_arguments; }

    void setHostOnly(bool hostOnly) { m_hostOnly = hostOnly; }
    bool isHostOnly() const { return m_hostOnly; }
    // Bits of the two flag sets; a bit outside a set is ignored.
    void setFlag(int bit, bool on);
    void setFlag2(int bit, bool on);

protected:
    VDataPack m_arguments;

private:
    bool m_hostOnly = false;
    QBitArray m_flags;
    QBitArray m_flags2;
};

using CommandPtr = std::shared_ptr<VCommandBase>;

// Base of every concrete command: adds preconditions, checked in order before it runs.
class VCommandAction : public VCommandBase
{
public:
    VCommandAction() = default;
    explicit VCommandAction(VDataPack arguments) : VCommandBase(std::move(arguments)) {}

    // True when every precondition holds (stops at the first that does not).
    bool canExecute() override;

protected:
    void appendPrecondition(std::function<bool()> precondition)
    {
        m_preconditions.append(std::move(precondition));
    }

private:
    QList<std::function<bool()>> m_preconditions;
};

// The composite command.
class VCommandArray : public VCommandBase
{
public:
    enum { Type = -2 };

    explicit VCommandArray(std::shared_ptr<VCommandArray> enclosing = {});

    void redo() override;
    void undo() override;
    int typeId() const override { return Type; }
    bool equals(const std::shared_ptr<VCommandBase>& other) override;

    void append(CommandPtr child)
    {
        if (child)
            m_children.append(std::move(child));
    }
    const QList<CommandPtr>& children() const { return m_children; }
    std::shared_ptr<VCommandArray> enclosingGroup() const { return m_enclosing; }

protected:
    std::shared_ptr<VCommandArray> m_enclosing;
    QList<CommandPtr> m_children;
};

// The repeat command: a run of like commands standing as one. The creator used for
// peers builds it empty; an empty repeat never runs and equals nothing.
class VCommandRepeat : public VCommandBase
{
public:
    enum { Type = -3 };

    explicit VCommandRepeat(VDataPack arguments);
    // A repeat that starts with first and is open for further like commands.
    VCommandRepeat(VDataPack arguments, CommandPtr first, CommandPtr latest);

    bool canExecute() override;
    void redo() override;
    void undo() override;
    int typeId() const override { return Type; }
    bool equals(const std::shared_ptr<VCommandBase>& other) override;

    bool isOpen() const { return m_open; }

private:
    CommandPtr m_first;
    CommandPtr m_latest;
    bool m_open = false;
};

}  // namespace VCMD
