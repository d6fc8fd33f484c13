#pragma once
// The data pack: the tree document of the system. A node has a name, ordered
// variant attributes and an ordered list of child packs; a child knows its
// parent through a weak link. VDataPack is a shared handle on one node: copies
// share the node, clone() makes a deep copy.
//
// Stream form of one node (QDataStream, version Qt 5.12, big-endian, doubles):
//   quint64 attribute count, then key (QString) and value (QVariant) pairs,
//   quint32 child count, then each child in this same layout,
//   the name (QString), after the whole subtree.
// The text form is the standard Base64 of the stream form of the root.

#include <QDataStream>
#include <QImage>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <utility>
#include <vector>

// Attribute store of a pack node: (key, value) pairs in insertion order with a
// key index. Setting an existing key keeps its place. Only the bulk fills (the
// constructor from pairs and the stream reader) can leave two entries with one
// key; the index then names the later one.
struct VOrderedVariantMap
{
    using Item = std::pair<QString, QVariant>;
    using Items = std::list<Item>;

    QMap<QString, Items::iterator> index;
    Items items;

    VOrderedVariantMap() = default;
    VOrderedVariantMap(std::initializer_list<Item> pairs);
    explicit VOrderedVariantMap(const std::vector<Item>& pairs);
    explicit VOrderedVariantMap(const QList<Item>& pairs);

    // The index holds iterators into the own list, so a copy rebuilds it.
    VOrderedVariantMap(const VOrderedVariantMap& other);
    VOrderedVariantMap& operator=(const VOrderedVariantMap& other);
    // Moving a std::list keeps its iterators valid.
    VOrderedVariantMap(VOrderedVariantMap&& other) noexcept = default;
    VOrderedVariantMap& operator=(VOrderedVariantMap&& other) noexcept = default;

    // The value of key; appends (key, invalid) at the end when absent.
    QVariant& valueRef(const QString& key);
    void rebuildIndex();

    bool contains(const QString& key) const { return index.contains(key); }
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    int size() const { return int(items.size()); }
    bool isEmpty() const { return items.empty(); }

    Items::const_iterator begin() const { return items.begin(); }
    Items::const_iterator end() const { return items.end(); }
};

struct _Package;

class VDataPack
{
public:
    // A fresh node named "unkown" (never a null pack).
    VDataPack();
    // Adopts node; an empty pointer makes a null pack ("no pack").
    explicit VDataPack(std::shared_ptr<_Package> node);

    bool isValid() const { return bool(m_node); }
    QString name() const;
    void setName(const QString& name);

    // Attributes
    bool hasAttribute(const QString& key) const;
    QVariant attribute(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void setAttribute(const QString& key, const QVariant& value);
    void setAttributes(const VOrderedVariantMap& other);
    VOrderedVariantMap& attributes() const;
    void forEachAttribute(const std::function<void(const QString&, const QVariant&)>& fn) const;
    // Positional argument index: the attribute "_key<index>".
    QVariant arg(int index) const;
    void setImage(const QImage& image);
    QImage image() const;

    // Children and the tree
    int childCount() const;
    // A null pack when there is no child at index (or no child at all).
    VDataPack childAt(int index) const;
    VDataPack firstChild() const;
    QVector<VDataPack> children() const;
    void appendChild(VDataPack child);
    // Leaves the child's former parent first; index counts positions without
    // it and is clamped to 0 .. childCount().
    void insertChild(VDataPack child, int index);
    void appendTo(VDataPack parent);
    void detach();
    VDataPack parent() const;
    int indexInParent() const;
    void clearChildren();
    void sortChildren(const std::function<bool(VDataPack, VDataPack)>& lessThan);

    // Whole nodes
    VDataPack clone() const;
    bool isEmpty() const;
    bool operator==(const VDataPack& other) const;
    bool operator!=(const VDataPack& other) const { return !(*this == other); }

    // Stream and text forms
    QByteArray toByteArray() const;
    QString toBase64() const;
    static VDataPack fromBase64(const QString& text);

    // Positional command arguments ("_key0", "_key1", ...), defined in
    // core/packargs.h, which callers include.
    template <class... T>
    static void packArgs(VDataPack pack, const T&... values);
    template <class... T>
    static void unpackArgs(const VDataPack& pack, T&... values);
    template <int I, class T>
    static void packArg(VDataPack pack, const T& value);
    template <int I, class T>
    static void unpackArg(const VDataPack& pack, T& value);
    template <int I, class R>
    static void packRecordArg(VDataPack pack, const R& record);
    template <int I, class R>
    static void unpackRecordArg(const VDataPack& pack, R& record);
    template <int I, class L>
    static void packListArg(VDataPack pack, const L& list);
    template <int I, class L>
    static void unpackListArg(const VDataPack& pack, L& list);

    // The node itself (null for a null pack).
    const std::shared_ptr<_Package>& node() const { return m_node; }

private:
    std::shared_ptr<_Package> m_node;
};

struct _Package
{
    QString name = QStringLiteral("unkown");
    VOrderedVariantMap attributes;
    QVector<VDataPack> children;
    std::weak_ptr<_Package> parent;
};

// Writes the node that pack holds (pack must hold a node).
QDataStream& operator<<(QDataStream& stream, const VDataPack& pack);
// Reads one node into the node that pack holds: read attributes are appended,
// the children are replaced, the name is replaced. A null pack gets a new node.
// Reading never fails loudly: past the end of the data values read as empty.
QDataStream& operator>>(QDataStream& stream, VDataPack& pack);
