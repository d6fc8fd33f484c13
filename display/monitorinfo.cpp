/*
 * Converts the display records to and from pack node attributes, with rectangles and quads stored
 * as text. Saving and loading must use the same key strings: a key renamed on one side alone would
 * read back as missing. The processor record writes its own keys after the base ones.
 */
#include "display/monitorinfo.h"

#include "core/programrecords.h"
#include "core/safeobject.h"

#include <QStringList>

QString rectToText(const QRect& rect)
{
    // Holds the size, not the right and bottom edges: QRect(10, 20, 300, 200) becomes
    // "10,20,300,200".
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QRect rectFromText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 4)
        return QRect();
    // A part that is no whole number reads as 0, so "10,x,300,200" gives y 0 and keeps the rest.
    return QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
}

void st_MonitorInfoStru::save(VDataPack node) const
{
    node.setAttribute(QStringLiteral("guid"), guid);
    node.setAttribute(QStringLiteral("virtualID"), virtualID);
    node.setAttribute(QStringLiteral("name"), name);
    node.setAttribute(QStringLiteral("width"), width);
    node.setAttribute(QStringLiteral("height"), height);
    node.setAttribute(QStringLiteral("bNameHidden"), bNameHidden);
    node.setAttribute(QStringLiteral("bClosed"), bClosed);
    node.setAttribute(QStringLiteral("angle"), angle);
    node.setAttribute(QStringLiteral("position"), quadToIntString(position));
    node.setAttribute(QStringLiteral("posInSrceenMangeDlg"), quadToIntString(posInSrceenMangeDlg));
    node.setAttribute(QStringLiteral("originalrect"), rectToText(originalrect));
    node.setAttribute(QStringLiteral("iBindPort"), iBindPort);
    node.setAttribute(QStringLiteral("edid"), edid);
}

void st_MonitorInfoStru::load(const VDataPack& node)
{
    guid = node.attribute(QStringLiteral("guid"), VSafeObjectRegistry::createGuid()).toString();
    // The fallback guid is drawn separately from the one above, so a node with neither key gets
    // two different guids.
    virtualID = node.attribute(QStringLiteral("virtualID"), VSafeObjectRegistry::createGuid()).toString();
    name = node.attribute(QStringLiteral("name")).toString();
    edid = node.attribute(QStringLiteral("edid")).toString();
    // Sizes are whole pixels in the file: a fraction does not survive.
    width = float(node.attribute(QStringLiteral("width")).toInt());
    height = float(node.attribute(QStringLiteral("height")).toInt());
    angle = node.attribute(QStringLiteral("angle")).toFloat();
    isLocal = node.attribute(QStringLiteral("isLocal")).toBool();
    bNameHidden = node.attribute(QStringLiteral("bNameHidden")).toBool();
    bClosed = node.attribute(QStringLiteral("bClosed")).toBool();
    posInSrceenMangeDlg = quadFromString(node.attribute(QStringLiteral("posInSrceenMangeDlg")).toString());
    position = quadFromString(node.attribute(QStringLiteral("position")).toString());
    iBindPort = node.attribute(QStringLiteral("iBindPort")).toInt();
    originalrect = rectFromText(node.attribute(QStringLiteral("originalrect")).toString());
}

void st_R6MonitorInfoStru::save(VDataPack node) const
{
    // The class name selects the base version; a plain save(node) would call this override again
    // without end.
    st_MonitorInfoStru::save(node);
    node.setAttribute(QStringLiteral("cardType"), cardType);
    node.setAttribute(QStringLiteral("cardID"), cardID);
    node.setAttribute(QStringLiteral("portID"), portID);
}

// Twelve ints of 4 bytes make 48, and the build stops if the constant differs. This checks the
// size alone, not the order or packing of the fields.
static_assert(sizeof(int32_t) * 12 == st_R6InputPortInfo::kDeviceBlockBytes);
