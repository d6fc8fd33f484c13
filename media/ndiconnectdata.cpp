/*
 * Writes a network video source to a pack node's attributes and reads it back, with save() and
 * load() as mirror images.
 */
#include "media/ndiconnectdata.h"

void st_NDIConnectDataStru::save(VDataPack node) const
{
    node.setAttributes(VOrderedVariantMap{
        {QStringLiteral("_netName"), netName},
        {QStringLiteral("_uiName"), uiName},
        {QStringLiteral("_IP"), ip},
        {QStringLiteral("_iWidth"), width},
        {QStringLiteral("_iHeight"), height},
    });
}

// The keys must match those in save(), or a stored field comes back empty or 0.
void st_NDIConnectDataStru::load(const VDataPack& node)
{
    netName = node.attribute(QStringLiteral("_netName")).toString();
    uiName = node.attribute(QStringLiteral("_uiName")).toString();
    ip = node.attribute(QStringLiteral("_IP")).toString();
    width = node.attribute(QStringLiteral("_iWidth")).toInt();
    height = node.attribute(QStringLiteral("_iHeight")).toInt();
}
