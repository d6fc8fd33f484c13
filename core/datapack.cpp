#include "core/datapack.h"
#include "core/plainvalues.h"

#include <QBuffer>
#include <QIODevice>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <climits>

// ---------------------------------------------------------------------------
// VOrderedVariantMap

VOrderedVariantMap::VOrderedVariantMap(std::initializer_list<Item> pairs) : items(pairs)
{
    rebuildIndex();
}

VOrderedVariantMap::VOrderedVariantMap(const std::vector<Item>& pairs)
    : items(pairs.begin(), pairs.end())
{
    rebuildIndex();
}

VOrderedVariantMap::VOrderedVariantMap(const QList<Item>& pairs) : items(pairs.begin(), pairs.end())
{
    rebuildIndex();
}

VOrderedVariantMap::VOrderedVariantMap(const VOrderedVariantMap& other) : items(other.items)
{
    rebuildIndex();
}

VOrderedVariantMap& VOrderedVariantMap::operator=(const VOrderedVariantMap& other)
{
    if (this != &other) {
        items = other.items;
        rebuildIndex();
    }
    return *this;
}

QVariant& VOrderedVariantMap::valueRef(const QString& key)
{
    auto it = index.find(key);
    if (it != index.end())
        return it.value()->second;
    items.emplace_back(key, QVariant());
    auto last = std::prev(items.end());
    index.insert(key, last);
    return last->second;
}

void VOrderedVariantMap::rebuildIndex()
{
    index.clear();
    for (auto it = items.begin(); it != items.end(); ++it)
        index.insert(it->first, it);  // a later duplicate replaces the earlier one
}

QVariant VOrderedVariantMap::value(const QString& key, const QVariant& defaultValue) const
{
    auto it = index.constFind(key);
    return it == index.constEnd() ? defaultValue : it.value()->second;
}

// ---------------------------------------------------------------------------
// VDataPack: node and attributes

VDataPack::VDataPack() : m_node(std::make_shared<_Package>()) {}

VDataPack::VDataPack(std::shared_ptr<_Package> node) : m_node(std::move(node)) {}

QString VDataPack::name() const { return m_node->name; }

void VDataPack::setName(const QString& name) { m_node->name = name; }

bool VDataPack::hasAttribute(const QString& key) const { return m_node->attributes.contains(key); }

QVariant VDataPack::attribute(const QString& key, const QVariant& defaultValue) const
{
    return m_node->attributes.value(key, defaultValue);
}

void VDataPack::setAttribute(const QString& key, const QVariant& value)
{
    m_node->attributes.valueRef(key) = value;
}

void VDataPack::setAttributes(const VOrderedVariantMap& other)
{
    if (&other == &m_node->attributes)
        return;  // merging a store into itself changes nothing
    for (const auto& [key, value] : other.items)
        m_node->attributes.valueRef(key) = value;
}

VOrderedVariantMap& VDataPack::attributes() const { return m_node->attributes; }

void VDataPack::forEachAttribute(const std::function<void(const QString&, const QVariant&)>& fn) const
{
    for (const auto& [key, value] : m_node->attributes.items)
        fn(key, value);
}

QVariant VDataPack::arg(int index) const
{
    return attribute(QStringLiteral("_key%1").arg(index));
}

void VDataPack::setImage(const QImage& image)
{
    setAttribute(QStringLiteral("image"), QVariant::fromValue(image));
}

QImage VDataPack::image() const
{
    const QVariant v = attribute(QStringLiteral("image"));
    if (v.userType() == QMetaType::QImage)
        return v.value<QImage>();
    QVariant converted = v;
    if (converted.isValid() && converted.convert(QMetaType::QImage))
        return converted.value<QImage>();
    return QImage();
}

// ---------------------------------------------------------------------------
// VDataPack: children and the tree

int VDataPack::childCount() const { return m_node->children.size(); }

VDataPack VDataPack::childAt(int index) const
{
    if (index < 0 || index >= m_node->children.size())
        return VDataPack(nullptr);
    return m_node->children.at(index);
}

VDataPack VDataPack::firstChild() const { return childAt(0); }

QVector<VDataPack> VDataPack::children() const { return m_node->children; }

void VDataPack::appendChild(VDataPack child)
{
    insertChild(std::move(child), INT_MAX);
}

void VDataPack::insertChild(VDataPack child, int index)
{
    child.detach();
    child.m_node->parent = m_node;
    auto& list = m_node->children;
    list.insert(std::clamp(index, 0, int(list.size())), child);
}

void VDataPack::appendTo(VDataPack parent) { parent.appendChild(*this); }

void VDataPack::detach()
{
    VDataPack p = parent();
    if (!p.isValid())
        return;
    const int i = indexInParent();
    if (i >= 0)
        p.m_node->children.remove(i);
    m_node->parent.reset();
}

VDataPack VDataPack::parent() const { return VDataPack(m_node->parent.lock()); }

int VDataPack::indexInParent() const
{
    const std::shared_ptr<_Package> p = m_node->parent.lock();
    if (!p)
        return -1;
    const auto& list = p->children;
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).m_node == m_node)
            return i;
    }
    return -1;
}

void VDataPack::clearChildren() { m_node->children.clear(); }

void VDataPack::sortChildren(const std::function<bool(VDataPack, VDataPack)>& lessThan)
{
    auto& list = m_node->children;
    std::sort(list.begin(), list.end(),
              [&](const VDataPack& a, const VDataPack& b) { return lessThan(a, b); });
}

// ---------------------------------------------------------------------------
// VDataPack: whole nodes

VDataPack VDataPack::clone() const
{
    VDataPack copy;
    copy.m_node->attributes.items = m_node->attributes.items;
    copy.m_node->attributes.rebuildIndex();
    copy.m_node->name = m_node->name;
    for (const VDataPack& child : m_node->children)
        copy.appendChild(child.clone());
    return copy;
}

bool VDataPack::isEmpty() const
{
    return !m_node || (m_node->attributes.items.empty() && m_node->children.isEmpty());
}

bool VDataPack::operator==(const VDataPack& other) const
{
    if (m_node == other.m_node)
        return true;
    if (!m_node || !other.m_node)
        return false;
    const auto& a = m_node->attributes.items;
    const auto& b = other.m_node->attributes.items;
    if (a.size() != b.size())
        return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->first != ib->first || ia->second != ib->second)
            return false;
    }
    const auto& ca = m_node->children;
    const auto& cb = other.m_node->children;
    if (ca.isSharedWith(cb))
        return true;
    if (ca.size() != cb.size())
        return false;
    for (int i = 0; i < ca.size(); ++i) {
        if (!(ca.at(i) == cb.at(i)))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Stream form
//
// The reader takes bytes from LAN peers, so it trusts no count: every loop
// ends when the data does, memory is reserved only for what the remaining
// bytes can hold, nesting (child nodes and nested lists/maps inside values
// together) is limited to kMaxDepth levels, and values are read only for the
// kinds whose reading is bounded. A value of an unknown kind, too deep a
// nesting or an oversized image ends the reading as if the data stopped there
// (status ReadCorruptData); what follows reads as past the end.

namespace {

// Deepest nesting of nodes and nested containers accepted by the reader. The
// reader recurses once per level; 256 levels stay far below any thread's stack
// and far above any tree the program builds.
constexpr int kMaxDepth = 256;
// An attribute count that announces more entries than the data holds gives
// one empty entry per missing entry, but never more than this many.
constexpr quint64 kMaxMissingAttributes = 4096;
// Smallest stream form of one attribute (key length + type + null flag) and
// of one node (attribute count + child count + name length).
constexpr qint64 kMinAttributeBytes = 4 + 4 + 1;
constexpr qint64 kMinNodeBytes = 8 + 4 + 4;
// Largest image decoded from a stream: 256 MiB of pixels once decoded (64
// Mpixel at 8 bits a channel, 32 Mpixel at 16), at most 32768 pixels a side.
constexpr quint64 kMaxImageBytes = quint64(256) << 20;
constexpr quint32 kMaxImageSide = 32768;
// What one pack may decode in all: compressed images expand about a
// thousandfold, so the per-image limit alone lets a small stream grow huge.
constexpr quint64 kMaxPackImageBytes = quint64(256) << 20;
constexpr quint32 kMaxPackImages = 4096;

// What the images of one pack have decoded so far.
struct ReadBudget
{
    quint64 imageBytes = 0;
    quint32 images = 0;
};

// Pack forms are always written and read at the Qt 5.12 stream version, also
// when a pack is embedded in a stream of another version.
class VersionScope
{
public:
    explicit VersionScope(QDataStream& s) : m_s(s), m_old(s.version()) { s.setVersion(QDataStream::Qt_5_12); }
    ~VersionScope() { m_s.setVersion(m_old); }
    VersionScope(const VersionScope&) = delete;
    VersionScope& operator=(const VersionScope&) = delete;

private:
    QDataStream& m_s;
    int m_old;
};

// The toolkit's rule for reading a list: start from a good status (unless a
// transaction is running), and put a bad status that was there back at the end.
class StatusScope
{
public:
    explicit StatusScope(QDataStream& s) : m_s(s), m_old(s.status())
    {
        if (!s.device()->isTransactionStarted())
            s.resetStatus();
    }
    ~StatusScope()
    {
        if (m_old != QDataStream::Ok) {
            m_s.resetStatus();
            m_s.setStatus(m_old);
        }
    }
    StatusScope(const StatusScope&) = delete;
    StatusScope& operator=(const StatusScope&) = delete;

private:
    QDataStream& m_s;
    QDataStream::Status m_old;
};

// Bytes that a further read can still take.
qint64 available(QDataStream& s)
{
    QIODevice* dev = s.device();
    if (s.status() != QDataStream::Ok && dev->isTransactionStarted())
        return 0;  // a failed transaction reads nothing more
    return std::max<qint64>(0, dev->bytesAvailable());
}

// Consumes the rest of the data and marks the stream: everything read after
// this reads as past the end.
void stopReading(QDataStream& s, QDataStream::Status status)
{
    qint64 left = available(s);
    while (left > 0) {
        const int chunk = int(std::min<qint64>(left, INT_MAX));
        if (s.skipRawData(chunk) != chunk)
            break;
        left -= chunk;
    }
    s.setStatus(status);
}

bool peek(QDataStream& s, char* data, int size)
{
    if (available(s) < size)
        return false;
    return s.device()->peek(data, size) == size;
}

quint32 toUInt32(QDataStream& s, const char* p)
{
    return s.byteOrder() == QDataStream::BigEndian ? qFromBigEndian<quint32>(p)
                                                   : qFromLittleEndian<quint32>(p);
}

// QString in the toolkit's stream form: quint32 byte length (all bits set for
// a null string) and UTF-16 code units. The length is checked against the
// data before anything is allocated.
QString readString(QDataStream& s)
{
    quint32 bytes = 0;
    s >> bytes;
    if (bytes == 0xffffffffu)
        return QString();
    if (bytes == 0)
        return QStringLiteral("");
    if (bytes & 1u) {
        s.setStatus(QDataStream::ReadCorruptData);
        return QString();
    }
    if (qint64(bytes) > available(s)) {
        stopReading(s, QDataStream::ReadPastEnd);
        return QString();
    }
    QString str(int(bytes / 2), Qt::Uninitialized);
    if (s.readRawData(reinterpret_cast<char*>(str.data()), int(bytes)) != int(bytes)) {
        s.setStatus(QDataStream::ReadPastEnd);
        return QString();
    }
    ushort* units = reinterpret_cast<ushort*>(str.data());
    for (int i = 0; i < str.size(); ++i) {
        units[i] = s.byteOrder() == QDataStream::BigEndian ? qFromBigEndian(units[i])
                                                           : qFromLittleEndian(units[i]);
    }
    return str;
}

QVariant readVariant(QDataStream& s, int depth, ReadBudget& budget);

// Kinds whose stream reading the toolkit does in a fixed number of bytes, or
// (strings, byte arrays) after we checked the announced length.
bool isPlainKind(quint32 type)
{
    if (isPlainValueType(int(type)))
        return true;
    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QSize:
    case QMetaType::QSizeF:
    case QMetaType::QPoint:
    case QMetaType::QPointF:
    case QMetaType::QRect:
    case QMetaType::QRectF:
    case QMetaType::QLine:
    case QMetaType::QLineF:
    case QMetaType::QUuid:
    case QMetaType::QColor:
        return true;
    default:
        return false;
    }
}

QVariant readStringList(QDataStream& s)
{
    StatusScope scope(s);
    quint32 n = 0;
    s >> n;
    QStringList list;
    list.reserve(int(std::min<qint64>(n, available(s) / 4)));
    for (quint32 i = 0; i < n; ++i) {
        QString str = readString(s);
        if (s.status() != QDataStream::Ok) {
            list.clear();
            break;
        }
        list.append(str);
    }
    return QVariant(list);
}

QVariant readVariantList(QDataStream& s, int depth, ReadBudget& budget)
{
    StatusScope scope(s);
    quint32 n = 0;
    s >> n;
    QVariantList list;
    list.reserve(int(std::min<qint64>(n, available(s) / 5)));
    for (quint32 i = 0; i < n; ++i) {
        QVariant v = readVariant(s, depth, budget);
        if (s.status() != QDataStream::Ok) {
            list.clear();
            break;
        }
        list.append(v);
    }
    return QVariant(list);
}

QVariant readVariantMap(QDataStream& s, int depth, ReadBudget& budget)
{
    StatusScope scope(s);
    quint32 n = 0;
    s >> n;
    QVariantMap map;
    for (quint32 i = 0; i < n; ++i) {
        QString key = readString(s);
        QVariant v = readVariant(s, depth, budget);
        if (s.status() != QDataStream::Ok) {
            map.clear();
            break;
        }
        map.insert(key, v);
    }
    return QVariant(map);
}

// Checks the header of a PNG image before it is decoded: a sane size, and
// enough compressed data to fill it (deflate expands at most about 1032:1).
// Gives the decoded size in bytes, or 0 when the image is refused.
quint64 pngDecodedBytes(const QByteArray& ihdr, quint64 compressedBytes)
{
    const quint32 width = qFromBigEndian<quint32>(ihdr.constData());
    const quint32 height = qFromBigEndian<quint32>(ihdr.constData() + 4);
    const quint32 bitDepth = quint8(ihdr.at(8));
    const quint32 colourType = quint8(ihdr.at(9));
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return 0;
    quint32 channels = 0;
    switch (colourType) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return 0;
    }
    if (bitDepth == 0 || bitDepth > 16)
        return 0;
    // decoded at 4 bytes a pixel, or 8 from 16-bit channels
    const quint64 decoded = quint64(width) * height * (bitDepth == 16 ? 8 : 4);
    if (decoded > kMaxImageBytes)
        return 0;
    const quint64 rowBytes = 1 + (quint64(width) * channels * bitDepth + 7) / 8;
    return rowBytes * height <= compressedBytes * 1032 + 1024 ? decoded : 0;
}

// An image value: qint32 marker (0 for a null image), then a PNG file. The
// PNG carries no length of its own, so its chunks are walked to the end chunk
// with every length checked against the data, and the header is checked
// before anything is decoded. A failed decode marks the stream as the toolkit
// does (ReadPastEnd).
QVariant readImage(QDataStream& s, ReadBudget& budget)
{
    qint32 marker = 0;
    s >> marker;
    if (marker == 0)
        return QVariant::fromValue(QImage());

    static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    QByteArray png(8, Qt::Uninitialized);
    if (s.readRawData(png.data(), 8) != 8 || memcmp(png.constData(), signature, 8) != 0) {
        s.setStatus(QDataStream::ReadPastEnd);
        return QVariant::fromValue(QImage());
    }
    QByteArray ihdr;
    quint64 compressed = 0;
    bool ended = false;
    while (!ended) {
        char head[8];
        if (s.readRawData(head, 8) != 8) {
            s.setStatus(QDataStream::ReadPastEnd);
            return QVariant::fromValue(QImage());
        }
        const quint32 length = qFromBigEndian<quint32>(head);
        const QByteArray type(head + 4, 4);
        if (length > 0x7fffffffu || qint64(length) + 4 > available(s)) {
            stopReading(s, QDataStream::ReadPastEnd);
            return QVariant::fromValue(QImage());
        }
        const int at = png.size();
        png.append(head, 8);
        png.resize(at + 8 + int(length) + 4);
        if (s.readRawData(png.data() + at + 8, int(length) + 4) != int(length) + 4) {
            s.setStatus(QDataStream::ReadPastEnd);
            return QVariant::fromValue(QImage());
        }
        if (at == 8) {
            if (type != "IHDR" || length != 13) {
                s.setStatus(QDataStream::ReadPastEnd);
                return QVariant::fromValue(QImage());
            }
            ihdr = png.mid(at + 8, 13);
        }
        if (type == "IDAT")
            compressed += length;
        ended = type == "IEND";
    }
    const quint64 decoded = pngDecodedBytes(ihdr, compressed);
    if (decoded == 0) {
        qWarning("data pack: refused an image of unacceptable size");
        s.setStatus(QDataStream::ReadCorruptData);
        return QVariant::fromValue(QImage());
    }
    if (budget.images >= kMaxPackImages || decoded > kMaxPackImageBytes - budget.imageBytes) {
        qWarning("data pack: refused an image past the pack's total for images");
        stopReading(s, QDataStream::ReadCorruptData);
        return QVariant::fromValue(QImage());
    }
    ++budget.images;
    budget.imageBytes += decoded;
    QImage image;
    if (!image.loadFromData(png, "PNG"))
        s.setStatus(QDataStream::ReadPastEnd);
    return QVariant::fromValue(image);
}

QVariant readVariant(QDataStream& s, int depth, ReadBudget& budget)
{
    char head[9];
    const bool haveType = peek(s, head, 4);
    const quint32 type = haveType ? toUInt32(s, head) : 0;

    if (!haveType || isPlainKind(type)) {
        if ((type == QMetaType::QString || type == QMetaType::QByteArray) && peek(s, head, 9)) {
            const quint32 length = toUInt32(s, head + 5);
            if (length != 0xffffffffu && qint64(length) > available(s) - 9) {
                stopReading(s, QDataStream::ReadPastEnd);
                return type == QMetaType::QString ? QVariant(QString()) : QVariant(QByteArray());
            }
        }
        QVariant v;
        s >> v;  // past the end of the data this is an invalid variant
        return v;
    }

    const bool container = type == QMetaType::QVariantMap || type == QMetaType::QVariantList ||
                           type == QMetaType::QStringList;
    if (!container && type != QMetaType::QImage) {
        stopReading(s, QDataStream::ReadCorruptData);
        return QVariant();
    }
    if (container && depth >= kMaxDepth) {
        stopReading(s, QDataStream::ReadCorruptData);
        return QVariant();
    }
    quint32 typeId = 0;
    qint8 isNull = 0;
    s >> typeId >> isNull;
    switch (type) {
    case QMetaType::QVariantMap: return readVariantMap(s, depth + 1, budget);
    case QMetaType::QVariantList: return readVariantList(s, depth + 1, budget);
    case QMetaType::QStringList: return readStringList(s);
    default: return readImage(s, budget);
    }
}

void writeNode(QDataStream& s, const _Package& node)
{
    s << quint64(node.attributes.items.size());
    for (const auto& [key, value] : node.attributes.items)
        s << key << value;
    s << quint32(node.children.size());
    for (const VDataPack& child : node.children)
        writeNode(s, *child.node());
    s << node.name;
}

void readNode(QDataStream& s, const VDataPack& pack, int depth, ReadBudget& budget)
{
    _Package& node = *pack.node();
    if (depth > kMaxDepth) {
        stopReading(s, QDataStream::ReadCorruptData);
        return;
    }

    // Attributes: appended in stream order without look-up, then indexed.
    quint64 count = 0;
    s >> count;
    auto& items = node.attributes.items;
    for (quint64 i = 0; i < count; ++i) {
        const qint64 before = available(s);
        if (before <= 0) {
            // The data ended: every missing entry reads as an empty key with an
            // invalid value.
            const quint64 missing = std::min(count - i, kMaxMissingAttributes);
            for (quint64 m = 0; m < missing; ++m)
                items.emplace_back(QStringLiteral(""), QVariant());
            s.setStatus(QDataStream::ReadPastEnd);
            break;
        }
        QString key = readString(s);
        QVariant value = readVariant(s, depth, budget);
        items.emplace_back(std::move(key), std::move(value));
    }
    node.attributes.rebuildIndex();

    // Children: replaced; a failure inside them empties the list.
    {
        StatusScope scope(s);
        node.children.clear();
        quint32 childCount = 0;
        s >> childCount;
        node.children.reserve(int(std::min<qint64>(childCount, available(s) / kMinNodeBytes)));
        for (quint32 i = 0; i < childCount; ++i) {
            VDataPack child;
            readNode(s, child, depth + 1, budget);
            if (s.status() != QDataStream::Ok) {
                node.children.clear();
                break;
            }
            node.children.append(child);
        }
    }

    node.name = readString(s);
    for (const VDataPack& child : node.children)
        child.node()->parent = pack.node();
}

}  // namespace

QDataStream& operator<<(QDataStream& stream, const VDataPack& pack)
{
    if (!stream.device() || !pack.isValid())
        return stream;
    VersionScope version(stream);
    writeNode(stream, *pack.node());
    return stream;
}

QDataStream& operator>>(QDataStream& stream, VDataPack& pack)
{
    if (!stream.device())
        return stream;
    if (!pack.isValid())
        pack = VDataPack();
    VersionScope version(stream);
    ReadBudget budget;
    readNode(stream, pack, 0, budget);
    return stream;
}

QByteArray VDataPack::toByteArray() const
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_5_12);
    s << *this;
    return bytes;
}

QString VDataPack::toBase64() const
{
    return QString::fromLocal8Bit(toByteArray().toBase64());
}

VDataPack VDataPack::fromBase64(const QString& text)
{
    const QByteArray bytes = QByteArray::fromBase64(text.toLocal8Bit());
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_5_12);
    VDataPack pack;
    s >> pack;
    return pack;
}
