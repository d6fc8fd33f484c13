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
#include <QVector>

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
};

struct ArgRule
{
    ArgKind kind;
    bool required = true;
};

using PackLayout = QVector<ArgRule>;

// Empty when the pack has the layout; otherwise what is wrong with it. A
// present value must have exactly the stored type of its kind; a child
// position must name an existing child.
QString layoutMismatch(const VDataPack& pack, const PackLayout& layout);

// Base of the command classes: the target preconditions.
class VCommand : public VCMD::VCommandAction
{
protected:
    VCommand() = default;
    explicit VCommand(VDataPack arguments) : VCommandAction(std::move(arguments)) {}

    // The precondition that finds field's object again by the guid now stored
    // at position index: "{nullptr_guid}" sets null and holds; any other guid
    // holds only when a registered object of class T bears it.
    template <class T>
    void addTarget(T*& field, int index)
    {
        const QString guid = m_arguments.arg(index).toString();
        T** slot = &field;
        appendPrecondition([slot, guid] {
            if (guid == kNullObjectGuid) {
                *slot = nullptr;
                return true;
            }
            *slot = VSafeObjectRegistry::instance().findAs<T>(guid);
            return *slot != nullptr;
        });
    }
};

// The creator of class C for peers: builds C from the pack when the pack has
// C's layout (C::layout()); otherwise logs and builds nothing.
template <class C>
VCMD::CommandPtr createChecked(VDataPack pack)
{
    const QString mismatch = layoutMismatch(pack, C::layout());
    if (!mismatch.isEmpty()) {
        qCWarning(lcCmdImpl) << "command" << int(C::Type) << "refused:" << mismatch;
        return {};
    }
    return std::make_shared<C>(std::move(pack));
}

}  // namespace CmdImpl

// Registers CLASS under CLASS::Type with its checking creator, from a
// file-scope initialiser of the area's source file.
#define CMDIMPL_REGISTER(CLASS)                                                      \
    static const bool VCMD_CONCAT(cmdImplRegistered_, __COUNTER__) [[maybe_unused]] = \
        ::VCMD::registerCommandFactory(CLASS::Type, &::CmdImpl::createChecked<CLASS>)
