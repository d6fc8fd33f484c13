/*
 * Keeps the registered hook groups in one mutex-guarded list and answers queries from copies of
 * it. Listing names needs only the stored field names, while states() runs each group's reader,
 * and the unset names and the log line come from its result. No hook state is cached, so each
 * query reads afresh.
 */
#include "core/hookledger.h"

#include <QDebug>

#include <algorithm>
#include <mutex>

namespace {

struct Group
{
    QString name;
    std::vector<const char*> fields;
    VHookLedger::Reader read;
};

struct Ledger
{
    std::mutex lock;
    std::vector<Group> groups;
};

// Made on first use, so groups registered by static objects in other files find it whatever the
// initialization order.
Ledger& ledger()
{
    static Ledger store;
    return store;
}

QString hookName(const Group& group, const char* field)
{
    // A null field marks a single-hook group: group "a" alone gives "a", with field "b" it gives
    // "a.b".
    return field ? group.name + QLatin1Char('.') + QLatin1String(field) : group.name;
}

std::vector<Group> groupsCopy()
{
    Ledger& l = ledger();
    std::lock_guard<std::mutex> guard(l.lock);
    return l.groups;
}

}  // namespace

void VHookLedger::addGroup(const char* group, std::vector<const char*> fields, Reader read)
{
    Ledger& l = ledger();
    std::lock_guard<std::mutex> guard(l.lock);
    const QString name = QString::fromLatin1(group);
    // A repeated name drops the whole second group; its fields are not merged into the first.
    for (const Group& g : l.groups) {
        if (g.name == name) {
            qWarning().noquote() << "Hook group registered twice:" << name;
            return;
        }
    }
    l.groups.push_back(Group{name, std::move(fields), std::move(read)});
}

QStringList VHookLedger::names()
{
    QStringList all;
    for (const Group& g : groupsCopy())
        for (const char* field : g.fields)
            all << hookName(g, field);
    all.sort();
    return all;
}

bool VHookLedger::knows(const QString& name)
{
    return names().contains(name);
}

QList<VHookState> VHookLedger::states()
{
    QList<VHookState> all;
    // Read outside the lock: an accessor may register nothing, but it may run
    // code that takes locks of its own.
    for (const Group& g : groupsCopy()) {
        const std::vector<bool> set = g.read();
        // If a reader returns two values for three fields, the third counts as unset.
        for (size_t i = 0; i < g.fields.size(); ++i)
            all.append(VHookState{hookName(g, g.fields[i]), i < set.size() && set[i]});
    }
    std::sort(all.begin(), all.end(), [](const VHookState& a, const VHookState& b) { return a.name < b.name; });
    return all;
}

QStringList VHookLedger::unsetNames()
{
    QStringList unset;
    for (const VHookState& state : states())
        if (!state.set)
            unset << state.name;
    return unset;
}

QString VHookLedger::unsetSummary()
{
    // One reading supplies both counts, so they agree even if a hook changes meanwhile.
    const QList<VHookState> all = states();
    QStringList unset;
    for (const VHookState& state : all)
        if (!state.set)
            unset << state.name;
    return QStringLiteral("Unset hooks (%1 of %2): %3")
        .arg(unset.size())
        .arg(all.size())
        .arg(unset.isEmpty() ? QStringLiteral("none") : unset.join(QStringLiteral(", ")));
}

void VHookLedger::logUnset()
{
    qInfo().noquote() << unsetSummary();
}
