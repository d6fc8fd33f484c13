/*
 * Turns typed values into numbered entries of a VDataPack and back, picking the form of each type
 * at compile time. The VDataPack templates at the end expand into writeAt and readAt, which reach
 * list items and pairs through writeElement and readElement, and records through their own two
 * functions. No type description is written beside a value, so the reader's variable decides how
 * an entry is read, and the type branches of writeAt and readAt must stay matched.
 */
#pragma once
// Positional command arguments: value i of an argument list lives in a pack under
// "_key<i>". Plain values are attributes; records, lists, maps, images and packs
// go into a child node whose position among the pack's children is stored at the
// key. A model object is stored as its guid ("{nullptr_guid}" for none).
//
// Readers never fail: a missing position (or one whose child index names no
// usable child, as a damaged peer pack may) leaves the variable unchanged; a value
// of another type goes through QVariant conversion, the type's default when that
// fails.
//
// A record type R takes part through two functions found by argument-dependent
// lookup: packRecord(const R&, VDataPack&) and unpackRecord(R&, const VDataPack&).

#include "core/datapack.h"
#include "core/safeobject.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <type_traits>
#include <utility>
#include <vector>

namespace PackArgs {

inline QString key(int index)
{
    return QStringLiteral("_key%1").arg(index);
}

// Matches the container templates by exact type and exposes their item type as Element, which
// readAt uses to create items. A class merely derived from one of them counts as no list.
template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<QList<T>> : std::true_type { using Element = T; };
template <class T>
struct IsList<QVector<T>> : std::true_type { using Element = T; };
template <class T, class A>
struct IsList<std::vector<T, A>> : std::true_type { using Element = T; };

template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T>
concept Record = requires(const T& r, T& w, VDataPack& out, const VDataPack& in) {
    packRecord(r, out);
    unpackRecord(w, in);
};

// Accepts a pointer to const as well. The pointed-to class must be fully defined where this is
// checked, because std::is_base_of needs a complete type.
template <class T>
concept ModelObject = std::is_pointer_v<T>
    && std::is_base_of_v<VSafeObject, std::remove_cv_t<std::remove_pointer_t<T>>>;

// Types stored directly as an attribute. QStringList stands here, and Plain is tested ahead of
// IsList, so a string list becomes one attribute rather than a node for each text.
template <class T>
concept Plain = std::is_same_v<T, int> || std::is_same_v<T, long> || std::is_same_v<T, bool>
    || std::is_same_v<T, qint64> || std::is_same_v<T, float> || std::is_same_v<T, double>
    || std::is_same_v<T, QString> || std::is_same_v<T, QStringList>
    || std::is_same_v<T, QByteArray> || std::is_same_v<T, QSize>
    || std::is_same_v<T, QVariantMap> || std::is_same_v<T, QVariant>;

// The child named by the int at key, when it exists and is not an empty node;
// otherwise a null pack (read as absent).
inline VDataPack childFor(const VDataPack& pack, const QVariant& index, bool allowEmpty = false)
{
    // Damaged input may hold text or an index past the end: with two children, 0 and 1 pass, while
    // -1, 2 and non-numeric text give the null pack.
    bool ok = false;
    const int k = index.toInt(&ok);
    if (!ok || k < 0 || k >= pack.childCount())
        return VDataPack(std::shared_ptr<_Package>());
    VDataPack child = pack.childAt(k);
    if (!child.isValid() || (!allowEmpty && child.isEmpty()))
        return VDataPack(std::shared_ptr<_Package>());
    return child;
}

// Declared ahead because writeAt and writeElement call each other, as do readAt and readElement;
// lists of lists recurse through them.
template <class T>
void writeAt(VDataPack& pack, int index, const T& value);
template <class T>
void readAt(const VDataPack& pack, int index, T& value);

template <class T>
void writeElement(VDataPack& node, const T& element)
{
    // A pair takes two positions of its node, anything else takes position 0. The pair (7, "a")
    // becomes _key0 = 7 and _key1 = "a".
    if constexpr (IsPair<T>::value) {
        writeAt(node, 0, element.first);
        writeAt(node, 1, element.second);
    } else {
        writeAt(node, 0, element);
    }
}

template <class T>
void readElement(const VDataPack& node, T& element)
{
    if constexpr (IsPair<T>::value) {
        readAt(node, 0, element.first);
        readAt(node, 1, element.second);
    } else {
        readAt(node, 0, element);
    }
}

template <class T>
void writeAt(VDataPack& pack, int index, const T& value)
{
    const QString k = key(index);
    // long has 32 bits on Windows and 64 on 64-bit Linux; the stored form is int on both, so a
    // larger value does not survive.
    if constexpr (std::is_same_v<T, long>) {
        pack.setAttribute(k, QVariant(static_cast<int>(value)));
    } else if constexpr (Plain<T>) {
        pack.setAttribute(k, QVariant::fromValue(value));
    } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        // A string literal passed by reference deduces as a char array, not a pointer, so it does
        // not match here and ends at the static_assert.
        pack.setAttribute(k, QVariant(QString::fromUtf8(value)));
    } else if constexpr (ModelObject<T>) {
        // A null pointer still writes the key, so the reader consults the registry instead of
        // leaving its variable as it was.
        pack.setAttribute(k, value ? value->guid() : kNullObjectGuid);
    } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
        pack.setAttribute(k, kNullObjectGuid);
    } else if constexpr (std::is_same_v<T, QImage>) {
        // The child count before the append is the index the new node will get: with two children
        // present, 2 is stored and the node becomes child 2. Adding another child in between would
        // make the key name the wrong node. The branches below rely on the same order.
        pack.setAttribute(k, pack.childCount());
        VDataPack node;
        node.setImage(value);
        pack.appendChild(node);
    } else if constexpr (std::is_same_v<T, VDataPack>) {
        pack.setAttribute(k, pack.childCount());
        VDataPack wrapper;
        wrapper.appendChild(value);
        pack.appendChild(wrapper);
    } else if constexpr (std::is_same_v<T, QMap<QString, QString>>) {
        pack.setAttribute(k, pack.childCount());
        VDataPack list;
        for (auto it = value.cbegin(); it != value.cend(); ++it) {
            VDataPack element;
            writeAt(element, 0, it.key());
            writeAt(element, 1, it.value());
            list.appendChild(element);
        }
        pack.appendChild(list);
    } else if constexpr (IsList<T>::value) {
        pack.setAttribute(k, pack.childCount());
        VDataPack list;
        for (const auto& e : value) {
            VDataPack element;
            writeElement(element, e);
            list.appendChild(element);
        }
        pack.appendChild(list);
    } else if constexpr (Record<T>) {
        pack.setAttribute(k, pack.childCount());
        VDataPack node;
        packRecord(value, node);
        pack.appendChild(node);
    } else {
        static_assert(sizeof(T) == 0, "no positional form for this argument type");
    }
}

template <class T>
void readAt(const VDataPack& pack, int index, T& value)
{
    const QString k = key(index);
    if (!pack.isValid() || !pack.hasAttribute(k))
        return;
    const QVariant v = pack.attribute(k);
    if constexpr (std::is_same_v<T, QVariant>) {
        value = v;
    } else if constexpr (std::is_same_v<T, long>) {
        value = v.value<int>();
    } else if constexpr (Plain<T>) {
        // Text "12" read into an int gives 12; "abc" gives 0, which replaces the caller's preset
        // value.
        value = v.value<T>();
    } else if constexpr (ModelObject<T>) {
        using Object = std::remove_cv_t<std::remove_pointer_t<T>>;
        value = VSafeObjectRegistry::instance().findAs<Object>(v.toString());
    } else if constexpr (std::is_same_v<T, QImage>) {
        const VDataPack node = childFor(pack, v);
        if (node.isValid() && node.hasAttribute(QStringLiteral("image")))
            value = node.image();
    } else if constexpr (std::is_same_v<T, VDataPack>) {
        const VDataPack wrapper = childFor(pack, v);
        if (wrapper.isValid() && wrapper.childCount() > 0)
            value = wrapper.firstChild();
    } else if constexpr (std::is_same_v<T, QMap<QString, QString>>) {
        // Entries are merged into what value already holds: an equal key is replaced, other keys
        // stay.
        const VDataPack list = childFor(pack, v, true);
        if (!list.isValid())
            return;
        for (const VDataPack& element : list.children()) {
            QString entryKey;
            QString entryValue;
            readAt(element, 0, entryKey);
            readAt(element, 1, entryValue);
            value.insert(entryKey, entryValue);
        }
    } else if constexpr (IsList<T>::value) {
        const VDataPack list = childFor(pack, v, true);
        if (!list.isValid())
            return;
        // Items are added behind the existing ones and the list is not cleared: a variable holding
        // 1 that reads 2 and 3 ends as 1, 2, 3.
        for (const VDataPack& element : list.children()) {
            // Value initialisation makes a number zero and a pointer null when the item's position
            // is missing, instead of leaving it indeterminate.
            typename IsList<T>::Element e{};
            readElement(element, e);
            value.push_back(std::move(e));
        }
    } else if constexpr (Record<T>) {
        const VDataPack node = childFor(pack, v);
        if (node.isValid())
            unpackRecord(value, node);
    } else {
        static_assert(sizeof(T) == 0, "no positional form for this argument type");
    }
}

// Pairs each value with its index. A fold over the comma operator runs left to right, so child
// nodes are appended in argument order.
template <std::size_t... I, class... T>
void packAll(VDataPack& pack, std::index_sequence<I...>, const T&... values)
{
    (writeAt(pack, static_cast<int>(I), values), ...);
}

template <std::size_t... I, class... T>
void unpackAll(const VDataPack& pack, std::index_sequence<I...>, T&... values)
{
    (readAt(pack, static_cast<int>(I), values), ...);
}

}  // namespace PackArgs

// Writes values as positions 0, 1, ... of the pack's node (the node is shared).
template <class... T>
void VDataPack::packArgs(VDataPack pack, const T&... values)
{
    PackArgs::packAll(pack, std::index_sequence_for<T...>{}, values...);
}

// Reads positions 0, 1, ... into the variables; a missing position leaves its
// variable as it was.
template <class... T>
void VDataPack::unpackArgs(const VDataPack& pack, T&... values)
{
    PackArgs::unpackAll(pack, std::index_sequence_for<T...>{}, values...);
}

// One position, fixed at compile time.
template <int I, class T>
void VDataPack::packArg(VDataPack pack, const T& value)
{
    PackArgs::writeAt(pack, I, value);
}

template <int I, class T>
void VDataPack::unpackArg(const VDataPack& pack, T& value)
{
    PackArgs::readAt(pack, I, value);
}

template <int I, class R>
void VDataPack::packRecordArg(VDataPack pack, const R& record)
{
    static_assert(PackArgs::Record<R>, "a record needs packRecord and unpackRecord");
    PackArgs::writeAt(pack, I, record);
}

template <int I, class R>
void VDataPack::unpackRecordArg(const VDataPack& pack, R& record)
{
    static_assert(PackArgs::Record<R>, "a record needs packRecord and unpackRecord");
    PackArgs::readAt(pack, I, record);
}

template <int I, class L>
void VDataPack::packListArg(VDataPack pack, const L& list)
{
    // A QMap is refused here although it is stored as a list node; it goes through packArg.
    static_assert(PackArgs::IsList<L>::value, "not a list");
    PackArgs::writeAt(pack, I, list);
}

template <int I, class L>
void VDataPack::unpackListArg(const VDataPack& pack, L& list)
{
    static_assert(PackArgs::IsList<L>::value, "not a list");
    PackArgs::readAt(pack, I, list);
}
