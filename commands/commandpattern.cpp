/*
 * Decides whether an argument pack is fit for use and whether a command may run. layoutMismatch()
 * first holds the whole node tree to the size limits and then each argument to its rule; the
 * coordinate checks look into placement texts. These return a text that says what is wrong, empty
 * when nothing is, while the guid checks return a bool and log the reason themselves. Conditions
 * added with addCheck() are tested later, as preconditions of the command.
 */
#include "commands/commandpattern.h"

#include <QMetaType>
#include <QStringList>

#include <cmath>

Q_LOGGING_CATEGORY(lcCmdImpl, "ostrevane.commands.impl")

namespace CmdImpl {

namespace {

// A child argument is stored as an int, its position among the pack's children. The type alone
// cannot tell it from a plain int, so layoutMismatch() tests the position separately.
int storedType(ArgKind kind)
{
    switch (kind) {
    case ArgKind::Int:
    case ArgKind::Child:
        return QMetaType::Int;
    case ArgKind::Bool:
        return QMetaType::Bool;
    case ArgKind::Time:
        return QMetaType::LongLong;
    case ArgKind::Text:
        return QMetaType::QString;
    case ArgKind::Map:
        return QMetaType::QVariantMap;
    case ArgKind::TextList:
        return QMetaType::QStringList;
    case ArgKind::Bytes:
        return QMetaType::QByteArray;
    }
    return QMetaType::UnknownType;
}

// Worded to follow "argument N is not" in the message of layoutMismatch().
const char* kindName(ArgKind kind)
{
    switch (kind) {
    case ArgKind::Int:
        return "an int";
    case ArgKind::Child:
        return "a child position";
    case ArgKind::Bool:
        return "a flag";
    case ArgKind::Time:
        return "a 64-bit time";
    case ArgKind::Text:
        return "a text";
    case ArgKind::Map:
        return "a map of named values";
    case ArgKind::TextList:
        return "a list of texts";
    case ArgKind::Bytes:
        return "a byte array";
    }
    return "?";
}

// What is wrong with one value against the pack limits; empty when nothing.
QString valueOutOfBounds(const QString& key, const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QString:
        if (value.toString().size() > kMaxPackText)
            return QStringLiteral("text %1 is longer than %2 characters").arg(key).arg(kMaxPackText);
        break;
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        if (list.size() > kMaxPackEntries)
            return QStringLiteral("list %1 holds more than %2 texts").arg(key).arg(kMaxPackEntries);
        for (const QString& text : list)
            if (text.size() > kMaxPackText)
                return QStringLiteral("a text of list %1 is longer than %2 characters").arg(key).arg(kMaxPackText);
        break;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        if (list.size() > kMaxPackEntries)
            return QStringLiteral("list %1 holds more than %2 values").arg(key).arg(kMaxPackEntries);
        // Entries go through the same check, so lists and maps inside a list are measured too. The
        // outer key is passed on, and the message therefore names the attribute that holds the
        // nested value.
        for (const QVariant& entry : list)
            if (QString wrong = valueOutOfBounds(key, entry); !wrong.isEmpty())
                return wrong;
        break;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        if (map.size() > kMaxPackEntries)
            return QStringLiteral("map %1 holds more than %2 values").arg(key).arg(kMaxPackEntries);
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it.key().size() > kMaxPackText)
                return QStringLiteral("a name in map %1 is longer than %2 characters").arg(key).arg(kMaxPackText);
            if (QString wrong = valueOutOfBounds(key, it.value()); !wrong.isEmpty())
                return wrong;
        }
        break;
    }
    default:
        break;
    }
    return {};
}

// What is wrong with node and the nodes below it against the pack limits.
QString nodeOutOfBounds(const VDataPack& node, int depth)
{
    // Tested before going down to the children, so the recursion ends one level past the limit
    // however deep the pack is. The root counts as depth 0.
    if (depth > kMaxPackDepth)
        return QStringLiteral("nodes nest deeper than %1 levels").arg(kMaxPackDepth);
    if (node.childCount() > kMaxPackChildren)
        return QStringLiteral("a node has more than %1 children").arg(kMaxPackChildren);
    QString wrong;
    node.forEachAttribute([&wrong](const QString& key, const QVariant& value) {
        // Keeps the first finding: without this test, a later attribute that is within bounds
        // would overwrite it with an empty text.
        if (wrong.isEmpty())
            wrong = valueOutOfBounds(key, value);
    });
    if (!wrong.isEmpty())
        return wrong;
    for (const VDataPack& child : node.children())
        if (wrong = nodeOutOfBounds(child, depth + 1); !wrong.isEmpty())
            return wrong;
    return {};
}

}  // namespace

QString layoutMismatch(const VDataPack& pack, const PackLayout& layout)
{
    if (!pack.isValid())
        return QStringLiteral("no argument pack");
    // Comes before the rules, so that the arguments read below are already known to be within the
    // size limits.
    if (QString wrong = nodeOutOfBounds(pack, 0); !wrong.isEmpty())
        return wrong;
    for (int i = 0; i < layout.size(); ++i) {
        const ArgRule& rule = layout.at(i);
        const QString key = PackArgs::key(i);
        // Being optional excuses an argument only when it is absent; one that is present has to
        // pass the tests below.
        if (!pack.hasAttribute(key)) {
            if (rule.required)
                return QStringLiteral("argument %1 is missing").arg(i);
            continue;
        }
        const QVariant value = pack.attribute(key);
        // The stored type has to match exactly and nothing is converted: a text "5" is refused
        // where an int is due, although QVariant could turn it into one.
        if (value.userType() != storedType(rule.kind))
            return QStringLiteral("argument %1 is not %2").arg(i).arg(QLatin1String(kindName(rule.kind)));
        if (rule.kind == ArgKind::Int || rule.kind == ArgKind::Time) {
            // Both kinds are compared as 64-bit numbers, with the ends included. For the device
            // index of AddCapDev, with the range -1 to 4096, both ends pass and 4097 is refused.
            const qint64 number = value.toLongLong();
            if (number < rule.min || number > rule.max)
                return QStringLiteral("argument %1 (%2) is outside %3 .. %4").arg(i).arg(number).arg(rule.min).arg(rule.max);
        }
        if (rule.kind == ArgKind::Child) {
            const int position = value.toInt();
            // Positions count from 0: in a pack with one child just 0 passes, and 1 is reported as
            // "1 of 1".
            if (position < 0 || position >= pack.childCount())
                return QStringLiteral("argument %1 names no child (%2 of %3)").arg(i).arg(position).arg(pack.childCount());
        }
    }
    return {};
}

QString quadOutOfRange(const QString& text, double limit)
{
    const QStringList parts = text.split(QLatin1Char(','));
    // A text with fewer than eight parts is not judged as a quad and yields no complaint. From a
    // longer one the first eight parts, four x,y pairs' worth of numbers, are tested.
    if (parts.size() < 8)
        return {};
    for (int i = 0; i < 8; ++i) {
        bool ok = false;
        const double value = parts.at(i).trimmed().toDouble(&ok);
        if (!parts.at(i).trimmed().isEmpty() && (!ok || !std::isfinite(value) || std::abs(value) > limit))
            return QStringLiteral("placement coordinate %1 (%2) is not a number within +-%3").arg(i).arg(parts.at(i).left(40)).arg(limit);
    }
    return {};
}

QString placementArgOutOfRange(const VDataPack& pack, int index)
{
    const QString wrong = quadOutOfRange(pack.arg(index).toString(), kMaxCanvasCoordinate);
    return wrong.isEmpty() ? wrong : QStringLiteral("argument %1: %2").arg(index).arg(wrong);
}

bool guidIsFree(int typeId, const QString& guid)
{
    // The null guid stands for "no object" in packed arguments, so a new object cannot bear it any
    // more than an empty one.
    if (guid.isEmpty() || guid == kNullObjectGuid) {
        qCWarning(lcCmdImpl) << "command" << typeId << "refused: a new object needs a guid, not" << guid;
        return false;
    }
    if (VSafeObjectRegistry::instance().find(guid)) {
        qCWarning(lcCmdImpl) << "command" << typeId << "refused: guid" << guid
                             << "is borne by a live object; a new object cannot take it";
        return false;
    }
    return true;
}

bool guidsAreFree(int typeId, const QStringList& guids)
{
    // Stops at the first guid that is refused, so the log names that one alone. An empty list
    // passes.
    for (const QString& guid : guids)
        if (!guidIsFree(typeId, guid))
            return false;
    return true;
}

void VCommand::addCheck(std::function<bool()> holds, const QString& what)
{
    // The closure keeps the command's this pointer and must not outlive it. typeId() is called
    // when the check runs, not here, because during a base constructor the virtual call would not
    // reach the derived class.
    appendPrecondition([this, holds = std::move(holds), what] {
        if (holds())
            return true;
        qCWarning(lcCmdImpl).noquote() << "command" << typeId() << "refused:" << what;
        return false;
    });
}

void VCommand::logTargetGone(int index, const QString& guid) const
{
    qCWarning(lcCmdImpl) << "command" << typeId() << "refused: argument" << index << "names" << guid
                         << ", which names no object of the kind it acts on here (gone or never made)";
}

}  // namespace CmdImpl
