#pragma once
// The value types a reader of stored QVariants decodes: numbers, flags,
// characters, texts and bytes. A stored value of any other type is refused as
// corrupt rather than handed to that type's own reader (which may make a
// picture, a map or a type registered by anyone from the bytes).

#include <QMetaType>

inline bool isPlainValueType(int typeId)
{
    switch (typeId) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}
