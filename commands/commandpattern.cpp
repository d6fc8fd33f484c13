#include "commands/commandpattern.h"

#include <QMetaType>

Q_LOGGING_CATEGORY(lcCmdImpl, "ostrevane.commands.impl")

namespace CmdImpl {

namespace {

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
    }
    return QMetaType::UnknownType;
}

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
    }
    return "?";
}

}  // namespace

QString layoutMismatch(const VDataPack& pack, const PackLayout& layout)
{
    if (!pack.isValid())
        return QStringLiteral("no argument pack");
    for (int i = 0; i < layout.size(); ++i) {
        const ArgRule& rule = layout.at(i);
        const QString key = PackArgs::key(i);
        if (!pack.hasAttribute(key)) {
            if (rule.required)
                return QStringLiteral("argument %1 is missing").arg(i);
            continue;
        }
        const QVariant value = pack.attribute(key);
        if (value.userType() != storedType(rule.kind))
            return QStringLiteral("argument %1 is not %2").arg(i).arg(QLatin1String(kindName(rule.kind)));
        if (rule.kind == ArgKind::Child) {
            const int position = value.toInt();
            if (position < 0 || position >= pack.childCount())
                return QStringLiteral("argument %1 names no child (%2 of %3)").arg(i).arg(position).arg(pack.childCount());
        }
    }
    return {};
}

}  // namespace CmdImpl
