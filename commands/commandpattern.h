#pragma once
// What every command class has in common: its arguments sit in the pack at
// positions 0, 1, ... ("_key<n>"); the objects it acts on are named there by
// guid and found again just before it runs; a command rebuilt from a peer's
// pack is built only when the pack has the layout of the command class.

#include "core/commandmanager.h"
#include "core/packargs.h"
#include "core/safeobject.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QVector>

#include <concepts>
#include <limits>

Q_DECLARE_LOGGING_CATEGORY(lcCmdImpl)

namespace CmdImpl {

// What one argument position holds.
enum class ArgKind {
    Int,    // int (integers and enumerations)
    Bool,   // flag
    Time,   // 64-bit integer (engine times, positions in ms)
    Text,   // text, also a guid or "{nullptr_guid}"
    Child,  // int: the position of a child node of the pack
    Map,    // named values (QVariantMap) under one key
    TextList,  // texts (QStringList) under one key
    Bytes,  // a byte array (QByteArray); its size is the command's to check
};

// A present Int or Time value must lie in [min, max].
struct ArgRule
{
    ArgKind kind;
    bool required = true;
    qint64 min = std::numeric_limits<qint64>::min();
    qint64 max = std::numeric_limits<qint64>::max();
};

using PackLayout = QVector<ArgRule>;

// What a peer's pack may hold at most, whatever the command: texts (an
// attribute, a list entry, a map value) of kMaxPackText characters, nodes of
// kMaxPackChildren children, lists and maps of kMaxPackEntries entries, and
// kMaxPackDepth levels of nodes below the pack.
constexpr int kMaxPackText = 1 << 20;
constexpr int kMaxPackChildren = 1 << 16;
constexpr int kMaxPackEntries = 1 << 16;
constexpr int kMaxPackDepth = 32;

// Empty when the pack has the layout; otherwise what is wrong with it. A
// present value must have exactly the stored type of its kind and, for Int
// and Time, lie in the rule's range; a child position must name an existing
// child; the whole pack must keep to the limits above.
QString layoutMismatch(const VDataPack& pack, const PackLayout& layout);

// What is wrong with a placement text ("x1,y1,...,x4,y4"): a coordinate that is
// not a finite number within +-limit. Empty when nothing is (or when the text
// has fewer than eight parts: it then reads as the all-zero placement).
QString quadOutOfRange(const QString& text, double limit);
// The limit placements on a canvas keep to.
constexpr double kMaxCanvasCoordinate = 1e7;
// quadOutOfRange on the text at argument index (when it is there).
QString placementArgOutOfRange(const VDataPack& pack, int index);

// Whether a new object may take guid: false (and the refusal logged for the
// command typeId) when it is empty, the null guid, or borne by a live object.
// A peer cannot make a second object under a guid that is in use: the registry
// would find the newer one and the hosts would drift apart.
bool guidIsFree(int typeId, const QString& guid);
// As guidIsFree for every guid; the first one in use is logged.
bool guidsAreFree(int typeId, const QStringList& guids);

// Base of the command classes: the target preconditions.
class VCommand : public VCMD::VCommandAction
{
protected:
    VCommand() = default;
    explicit VCommand(VDataPack arguments) : VCommandAction(std::move(arguments)) {}

    // The precondition that finds field's object again by the guid now stored
    // at position index: "{nullptr_guid}" sets null and holds; any other guid
    // holds only when a registered object of class T bears it.
    // A command whose target has gone by the time it runs is refused, logged.
    template <class T>
    void addTarget(T*& field, int index)
    {
        addTargetAt(field, index, true);
    }

    // As addTarget, for a target the command cannot do without:
    // "{nullptr_guid}" (or no guid at all) refuses the command too.
    template <class T>
    void addRequiredTarget(T*& field, int index)
    {
        addTargetAt(field, index, false);
    }

    // A precondition that refuses the command, logged with what is wrong,
    // unless holds() is true when it runs.
    void addCheck(std::function<bool()> holds, const QString& what);

    // Logs that the command is refused: argument index names guid, and no
    // object of the kind it needs bears that guid here (any more).
    void logTargetGone(int index, const QString& guid) const;

private:
    template <class T>
    void addTargetAt(T*& field, int index, bool nullHolds)
    {
        const QString guid = m_arguments.arg(index).toString();
        T** slot = &field;
        appendPrecondition([this, slot, guid, index, nullHolds] {
            if (guid == kNullObjectGuid && nullHolds) {
                *slot = nullptr;
                return true;
            }
            *slot = VSafeObjectRegistry::instance().findAs<T>(guid);
            if (!*slot)
                logTargetGone(index, guid);
            return *slot != nullptr;
        });
    }
};

// The live object of class T that guid names at this moment, or null.
template <class T>
T* findTarget(const QString& guid)
{
    return VSafeObjectRegistry::instance().findAs<T>(guid);
}

// The guids of a list of model objects ("{nullptr_guid}" for a null entry).
template <class T>
QStringList guidsOf(const QList<T*>& objects)
{
    QStringList guids;
    for (const T* object : objects)
        guids << (object ? object->guid() : kNullObjectGuid);
    return guids;
}

// The live objects of class T the guids name at this moment, in order; a
// guid that names none is left out.
template <class T>
QList<T*> findTargets(const QStringList& guids)
{
    QList<T*> found;
    for (const QString& guid : guids)
        if (T* object = findTarget<T>(guid))
            found << object;
    return found;
}

// A command class may check the values of a peer's pack beyond its layout
// (records in child nodes, ranges that depend on each other): a static
// checkValues(pack) returning what is wrong, empty when nothing is.
template <class C>
concept ChecksValues = requires(const VDataPack& pack) {
    { C::checkValues(pack) } -> std::convertible_to<QString>;
};

// The creator of class C for peers: builds C from the pack when the pack has
// C's layout (C::layout()) and, where C checks them, acceptable values;
// otherwise logs and builds nothing.
template <class C>
VCMD::CommandPtr createChecked(VDataPack pack)
{
    QString mismatch = layoutMismatch(pack, C::layout());
    if constexpr (ChecksValues<C>) {
        if (mismatch.isEmpty())
            mismatch = C::checkValues(pack);
    }
    if (!mismatch.isEmpty()) {
        qCWarning(lcCmdImpl) << "command" << int(C::Type) << "refused:" << mismatch;
        return {};
    }
    return std::make_shared<C>(std::move(pack));
}

// Registers C under C::Type with its checking creator: how a command of
// class C received from a peer is rebuilt. Each command area registers its
// classes from its install (commands/commandsinstall.h).
template <class C>
void registerCommand()
{
    VCMD::registerCommandFactory(C::Type, &createChecked<C>);
}

}  // namespace CmdImpl
