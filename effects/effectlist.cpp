/*
 * Converts effect lists between their stored text, a Base64 QDataStream, and a node with one child
 * for each effect. The stream holds values without names; both directions get the names from
 * getEffectParams, so the catalogue must be built first. Reading goes from readEffectsStream to
 * readEffectList, writing from writeEffectList to writeEffectsStream. installEffectListCodec
 * registers the two outer functions as the codec.
 */
#include "effects/effectlist.h"

#include "core/plainvalues.h"
#include "core/programrecords.h"
#include "effects/covermask.h"
#include "effects/effectcatalogue.h"

#include <QByteArray>
#include <QDataStream>
#include <QDebug>

namespace {

// The order is id, two flags, number of values, then the values; readEffectsStream must read the
// same order.
void writeOne(QDataStream& out, const VStoredEffect& e)
{
    out << qint32(e.id) << e.enabled << e.lineEdit << quint32(e.values.size());
    for (const QVariant& v : e.values)
        out << v;
}

// One stored value. Only plain values (numbers, flags, characters, texts,
// bytes) are taken: any other type in a stored list is refused as corrupt
// rather than handed to that type's reader.
bool readValue(QDataStream& in, QVariant& value)
{
    quint32 typeId = 0;
    qint8 isNull = 0;
    in >> typeId >> isNull;
    if (in.status() != QDataStream::Ok)
        return false;
    if (typeId == QMetaType::UnknownType) {
        value = QVariant();
        return true;
    }
    if (!isPlainValueType(int(typeId))) {
        // Past a refused value the position of the next one is unknown, so the error status is set
        // to stop the outer loop too.
        in.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    // A null pointer makes a default value of that type, which load then fills in place.
    QVariant read(int(typeId), nullptr);
    if (!QMetaType::load(in, int(typeId), read.data()) || in.status() != QDataStream::Ok)
        return false;
    value = read;
    return true;
}

// At most four decimals after the first "."; a number in exponent form is
// first written out in full so that the cut never drops its exponent.
QString cutDecimals(QString value)
{
    // "0.123456" becomes "0.1234", cut and not rounded. "1.2345678e-05" is first written as
    // "0.0000123456780000" and gives "0.0000"; a direct cut would leave "1.2345".
    if (value.indexOf(QLatin1Char('.')) < 0)
        return value;
    if (value.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok && qIsFinite(number))
            value = QString::number(number, 'f', 16);
    }
    const int point = value.indexOf(QLatin1Char('.'));
    return point < 0 ? value : value.left(point + 5);
}

} // namespace

QString writeEffectsStream(const QList<VStoredEffect>& effects)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(effects.size());
    for (const VStoredEffect& e : effects)
        writeOne(out, e);
    return QString::fromLocal8Bit(bytes.toBase64());
}

QList<VStoredEffect> readEffectsStream(const QString& text)
{
    QList<VStoredEffect> effects;
    if (text.isEmpty())
        return effects;
    const QByteArray bytes = QByteArray::fromBase64(text.toLocal8Bit());
    QDataStream in(bytes);
    qint32 count = 0;
    in >> count;
    // A negative count reads nothing, and one that is too large ends at the first read past the
    // data.
    for (qint32 n = 0; n < count && in.status() == QDataStream::Ok; ++n) {
        VStoredEffect e;
        qint32 id = 0;
        quint32 values = 0;
        in >> id >> e.enabled >> e.lineEdit >> values;
        if (in.status() != QDataStream::Ok)
            break;
        e.id = id;
        // Every value takes at least five bytes, so a count the data cannot
        // hold ends in a read error, never in a long loop.
        for (quint32 v = 0; v < values; ++v) {
            QVariant value;
            if (!readValue(in, value)) {
                // The effect is kept with its id and flags but without values. A read error or
                // refused type has also set the stream's status, so effects after it are not read.
                e.values.clear();
                break;
            }
            e.values.append(value);
        }
        effects.append(e);
    }
    return effects;
}

void readEffectList(const QString& text, VDataPack& node)
{
    const QList<VStoredEffect> effects = readEffectsStream(text);
    if (effects.isEmpty())
        return;
    node.setName(QStringLiteral("Effects"));
    for (const VStoredEffect& e : effects) {
        QString displayName, key;
        getEffectNameAndKey(e.id, displayName, key);
        const EffectParams params = getEffectParams(e.id);
        VDataPack effect;
        effect.setName(QStringLiteral("effect"));
        effect.setAttribute(QStringLiteral("name"), displayName);
        effect.setAttribute(QStringLiteral("type"), uint(e.id));
        effect.setAttribute(QStringLiteral("enable"), e.enabled);
        effect.setAttribute(QStringLiteral("lineEdit"), e.lineEdit);
        // Stops at the shorter of the two lists: surplus values are dropped, and parameters
        // without a stored value get no attribute.
        for (int j = 0; j < params.size() && j < e.values.size(); ++j) {
            QString value = e.values.at(j).toString();
            // Cover values are descriptions, not numbers: the cut would turn "11|/a/b.picture|0"
            // into "11|/a/b.pict".
            if (e.id != kCoverEffectId)
                value = cutDecimals(value);
            effect.setAttribute(params.at(j).name, value);
        }
        node.appendChild(effect);
    }
}

QString writeEffectList(const VDataPack& node, CoverShapeInfo& cover)
{
    QList<VStoredEffect> effects;
    for (const VDataPack& child : node.children()) {
        VStoredEffect e;
        e.id = child.attribute(QStringLiteral("type")).toInt();
        e.enabled = child.attribute(QStringLiteral("enable")).toBool();
        e.lineEdit = child.attribute(QStringLiteral("lineEdit")).toBool();
        // An entry is added for a missing attribute too, so later values keep their positions. An
        // id unknown to the catalogue is stored without values.
        for (const EffectParam& p : getEffectParams(e.id))
            e.values.append(child.attribute(p.name));
        QString why;
        // Value 1 is coverImage. A refused description sets cover to no mask, yet its text is
        // still written to the list. With several Cover effects, a later non-empty description
        // overwrites the earlier one.
        if (e.id == kCoverEffectId && e.values.size() > 1 && !parseCoverShapeInfo(e.values.at(1).toString(), cover, &why))
            qWarning().noquote() << "Cover effect: the mask description is refused:" << why;
        effects.append(e);
    }
    return writeEffectsStream(effects);
}

void installEffectListCodec()
{
    VEffectListCodec codec;
    codec.read = [](const QString& text, VDataPack node) { readEffectList(text, node); };
    codec.write = [](const VDataPack& node, CoverShapeInfo& cover) { return writeEffectList(node, cover); };
    setEffectListCodec(codec);
}
