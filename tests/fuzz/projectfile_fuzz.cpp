// Reads project files, or their thumbnail companions (OST_FUZZ_COMPANION),
// from fuzzed bytes, as the open of a project does: the byte scan and the XML
// reader with their limits, the checks that refuse a project before anything
// of it is applied (media library, saved item states), and the thumbnail
// stream with its image limits. An accepted project must write and read back.
#include "fuzz_corpus.h"
#include "model/projectmanager.h"
#include "model/projectupgrade.h"
#include "floorregistrations.h"

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QXmlStreamWriter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

VDataPack node(const QString& name, std::initializer_list<std::pair<QString, QVariant>> attributes = {})
{
    VDataPack pack;
    pack.setName(name);
    for (const auto& [key, value] : attributes)
        pack.setAttribute(key, value);
    return pack;
}

QByteArray xmlOf(const VDataPack& pack)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    VProjectManager::writeXmlElement(pack, writer);
    writer.writeEndDocument();
    return xml;
}

std::vector<QByteArray> seeds()
{
#ifdef OST_FUZZ_COMPANION
    QImage small(4, 3, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QMap<QString, QImage> thumbnails{{QStringLiteral("{a}"), small}, {QStringLiteral("{b}"), QImage()}};
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << thumbnails;
    }
    return {bytes, QByteArray(4, '\0')};
#else
    VDataPack root = node(QStringLiteral("Project"), {{QStringLiteral("product"), QStringLiteral("x")},
                                                      {QStringLiteral("project_version"), QStringLiteral("2.9")}});
    for (const char* part : {"MonitorLayout", "Programs"})
        root.appendChild(node(QLatin1String(part)));
    VDataPack library = node(QStringLiteral("Medialibs"));
    VDataPack group = node(QStringLiteral("MediaGroup"), {{QStringLiteral("name"), QStringLiteral("Videos")},
                                                          {QStringLiteral("guid"), QStringLiteral("{g}")},
                                                          {QStringLiteral("type"), 1}});
    group.appendChild(node(QStringLiteral("file"), {{QStringLiteral("resourceid"), QStringLiteral("{f1}")},
                                                    {QStringLiteral("type"), 1},
                                                    {QStringLiteral("path"), QStringLiteral("/m/a.mp4")},
                                                    {QStringLiteral("size"), 10}}));
    library.appendChild(group);
    root.appendChild(library);
    for (const char* part : {"PrePlanGroups", "ScheduledTasks", "VideoRecord"})
        root.appendChild(node(QLatin1String(part)));
    QMap<QString, QVariant> states{{QStringLiteral("{f1}"), QByteArray("state")}};
    root.appendChild(node(QStringLiteral("Serialization"),
                          {{QStringLiteral("data"),
                            QString::fromLatin1(VProjectManager::encodeVariantMap(states).toBase64())}}));
    return {xmlOf(root), "<P a='1'><!-- c --><![CDATA[x]]><?pi x?></P>"};
#endif
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // What the program registers at start-up for the floors this program links.
    installTestRegistrations();
    return FuzzCorpus::start(*argc, *argv, seeds());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
#ifdef OST_FUZZ_COMPANION
    QMap<QString, QImage> thumbnails;
    VProjectUpgrade::readThumbnails(&buffer, thumbnails);
#else
    const VDataPack pack = VProjectManager::readProjectXml(&buffer, QStringLiteral("fuzz.orv"));
    if (!pack.isValid())
        return 0;
    VProjectManager::checkProjectPack(pack);
    // What was read is written as a project file again; that file must read.
    QByteArray again = xmlOf(pack);
    QBuffer second(&again);
    second.open(QIODevice::ReadOnly);
    QString error;
    if (!VProjectManager::readProjectXml(&second, QStringLiteral("again.orv"), &error).isValid()) {
        qInstallMessageHandler(nullptr);
        qFatal("an accepted project does not read back after it was written: %s", qPrintable(error));
    }
#endif
    return 0;
}
