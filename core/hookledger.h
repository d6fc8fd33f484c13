#pragma once
// The hook ledger: every hook a lower layer declares for a higher layer to
// fill at start-up is registered here by name, beside the storage that holds
// it. The ledger reads the hooks back on request, so start-up can say which
// are still empty and the start-up test can hold them to the waiting list.
//
// A group registers the fields of one hook struct with an accessor:
//
//     static const VHookGroup kHooks("model.projectManager",
//         []() -> decltype(auto) { return VProjectManager::existing(); },
//         OST_HOOK(VProjectManagerServices, saveMonitorLayout), ...);
//
// The accessor gives the struct (by reference or by value), or something
// nullable holding it (a pointer or a std::optional): null means its owner has
// not been made yet, and its hooks count as unset. Accessors must not create
// process-wide objects: reading the ledger has no side effects.
// A group with no fields registers one hook: the accessor gives the
// std::function itself.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

struct VHookState
{
    QString name;  // "group.field"
    bool set = false;
};

// A hook the running program does not fill yet, and the work that will.
struct VHookWaiting
{
    const char* hook;
    const char* work;
};

class VHookLedger
{
public:
    // Reads the group's fields in the order they were named; false for each
    // when the owner does not exist.
    using Reader = std::function<std::vector<bool>()>;

    // Registers a group. A group name registered twice keeps the first.
    static void addGroup(const char* group, std::vector<const char*> fields, Reader read);

    // Every registered hook name, sorted.
    static QStringList names();
    static bool knows(const QString& name);
    // Reads every hook now, sorted by name.
    static QList<VHookState> states();
    static QStringList unsetNames();
    // The unset hooks as one line of text: "Unset hooks (n of total): a, b".
    static QString unsetSummary();
    // Writes unsetSummary() to the log.
    static void logUnset();
};

// The hooks the running program leaves unset today (hookwaitinglist.cpp);
// the list only shrinks as the work that fills them lands.
const std::vector<VHookWaiting>& hookWaitingList();

template <class Struct, class Field>
struct VHookField
{
    const char* name;
    Field Struct::*member;
};

#define OST_HOOK(Struct, field) VHookField<Struct, decltype(Struct::field)>{#field, &Struct::field}

namespace hookledger_detail {
template <class T>
struct IsOptional : std::false_type
{};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type
{};
template <class T>
constexpr bool isNullable = std::is_pointer_v<std::decay_t<T>> || IsOptional<std::decay_t<T>>::value;
}  // namespace hookledger_detail

class VHookGroup
{
public:
    template <class Get, class... Fields>
    VHookGroup(const char* group, Get get, Fields... fields)
    {
        std::vector<const char*> names;
        if constexpr (sizeof...(Fields) == 0)
            names.push_back(nullptr);
        else
            names = {fields.name...};
        VHookLedger::addGroup(group, std::move(names), [get, fields...]() -> std::vector<bool> {
            decltype(auto) owner = get();
            if constexpr (hookledger_detail::isNullable<decltype(owner)>) {
                if (!owner)
                    return std::vector<bool>(sizeof...(Fields) == 0 ? 1 : sizeof...(Fields), false);
                return readFields(*owner, fields...);
            } else {
                return readFields(owner, fields...);
            }
        });
    }

private:
    template <class Owner, class... Fields>
    static std::vector<bool> readFields(const Owner& owner, Fields... fields)
    {
        if constexpr (sizeof...(Fields) == 0)
            return {static_cast<bool>(owner)};
        else
            return {static_cast<bool>(owner.*(fields.member))...};
    }
};
