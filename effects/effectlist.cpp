#include "effects/effectlist.h"

#include "core/globalinitializer.h"
#include "core/programrecords.h"
#include "effects/covermask.h"
#include "effects/effectcatalogue.h"

#include <QByteArray>
#include <QDataStream>

namespace {

const bool registered = [] {
    VGlobalInitializer::instance()->appendInit(installEffectListCodec);
    return true;
}();

void writeOne(QDataStream& out, const VStoredEffect& e)
{
    out << qint32(e.id) << e.enabled << e.lineEdit << quint32(e.values.size());
    for (const QVariant& v : e.values)
        out << v;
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
    for (qint32 n = 0; n < count && in.status() == QDataStream::Ok; ++n) {
        VStoredEffect e;
        qint32 id = 0;
        quint32 values = 0;
        in >> id >> e.enabled >> e.lineEdit >> values;
        if (in.status() != QDataStream::Ok)
            break;
        e.id = id;
        for (quint32 v = 0; v < values; ++v) {
            QVariant value;
            in >> value;
            if (in.status() != QDataStream::Ok)
                break;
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
        for (int j = 0; j < params.size() && j < e.values.size(); ++j) {
            QString value = e.values.at(j).toString();
            const int point = value.indexOf(QLatin1Char('.'));
            if (e.id != kCoverEffectId && point >= 0)
                value = value.left(point + 5);  // at most four decimals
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
        for (const EffectParam& p : getEffectParams(e.id))
            e.values.append(child.attribute(p.name));
        if (e.id == kCoverEffectId && e.values.size() > 1)
            parseCoverShapeInfo(e.values.at(1).toString(), cover);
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
