/*
 * Turns media description records into saved key/value pairs and back, and resolves the
 * project-relative paths found in them. Loading reads the keys first, then passes both paths
 * through the resolver, which asks the installed provider for the project folder; the provider
 * therefore has to be in place before records with such paths are loaded. It is shared state
 * guarded by one mutex. Creating records by media type and the text form of colours stand beside
 * this.
 */
#include "media/mediainfo.h"

#include "core/globalinitializer.h"
#include "core/hookledger.h"
#include "core/programrecords.h"
#include "core/safeobject.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

namespace {

QMutex g_providerMutex;
std::function<QString()> g_projectFolder;

} // namespace

QString st_MediaInfoStru::shownReason() const
{
    // Trimming serves only the comparison; a real reason is returned with its spaces as stored.
    const QString reason = excp.trimmed();
    if (reason.isEmpty() || reason == storedDefaultReason())
        return QCoreApplication::translate("VMediaProblem", "原因未知");
    return excp;
}

void st_MediaInfoStru::save(VDataPack node) const
{
    VOrderedVariantMap pairs{
        {QStringLiteral("resourceid"), resourceid},
        {QStringLiteral("name"), name},
        {QStringLiteral("path"), path},
        {QStringLiteral("referPath"), referPath},
        {QStringLiteral("type"), type},
        {QStringLiteral("excp"), excp},
        {QStringLiteral("width"), width},
        {QStringLiteral("height"), height},
        {QStringLiteral("region"), quadToIntString(region)},
        {QStringLiteral("aspect"), aspect},
        {QStringLiteral("size"), size},
        {QStringLiteral("duration"), duration},
        {QStringLiteral("bAlwaysOpen"), bAlwaysOpen},
    };
    node.setAttributes(pairs);
}

void st_MediaInfoStru::load(const VDataPack& node)
{
    resourceid = node.attribute(QStringLiteral("resourceid"), VSafeObjectRegistry::createGuid()).toString();
    name = node.attribute(QStringLiteral("name")).toString();
    path = node.attribute(QStringLiteral("path")).toString();
    referPath = node.attribute(QStringLiteral("referPath")).toString();
    type = node.attribute(QStringLiteral("type")).toInt();
    excp = node.attribute(QStringLiteral("excp")).toString();
    width = node.attribute(QStringLiteral("width")).toInt();
    height = node.attribute(QStringLiteral("height")).toInt();
    region = quadFromString(node.attribute(QStringLiteral("region")).toString());
    aspect = node.attribute(QStringLiteral("aspect")).toFloat();
    size = node.attribute(QStringLiteral("size")).toLongLong();
    duration = node.attribute(QStringLiteral("duration")).toLongLong();
    bAlwaysOpen = node.attribute(QStringLiteral("bAlwaysOpen")).toBool();
    path = resolveProjectRelativePath(path);
    referPath = resolveProjectRelativePath(referPath);
}

std::shared_ptr<st_MediaInfoStru> createMediaInfo(int mediaType)
{
    const auto& factories = VGlobalInitializer::instance()->mediaInfoFactories;
    auto it = factories.find(mediaType);
    // An unregistered type, an empty factory and a factory that returns null all end in the plain
    // record, so the result is never null.
    if (it != factories.end() && *it) {
        if (auto record = (*it)())
            return record;
    }
    return std::make_shared<st_PlainMediaInfoStru>();
}

void setProjectFolderProvider(std::function<QString()> provider)
{
    QMutexLocker locker(&g_providerMutex);
    g_projectFolder = std::move(provider);
}

std::function<QString()> projectFolderProvider()
{
    QMutexLocker locker(&g_providerMutex);
    // Hands out a copy, so the caller can run it without holding the mutex.
    return g_projectFolder;
}

QString projectRelativeLocation(const QString& text)
{
    if (!text.startsWith(QLatin1Char('_')))
        return text;
    QString folder;
    {
        // The provider runs while the mutex is held, so it must not call back into the functions
        // here that lock it, or the thread blocks itself.
        QMutexLocker locker(&g_providerMutex);
        if (g_projectFolder)
            folder = g_projectFolder();
    }
    if (folder.isEmpty())
        return QString();
    // Saved projects separate folders with backslashes; the text is taken whole.
    QString relative = text;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The underscore stays part of the name: with the project in /shows/a, "_media\clip.mp4"
    // becomes "/shows/a/_media/clip.mp4".
    return QDir::cleanPath(QDir(folder).absolutePath() + QLatin1Char('/') + relative);
}

QString resolveProjectRelativePath(const QString& text)
{
    if (!text.startsWith(QLatin1Char('_')))
        return text;
    const QString location = projectRelativeLocation(text);
    if (location.isEmpty())
        return QString();
    // canonicalFilePath follows links and is empty when the file does not exist.
    const QString canonical = QFileInfo(location).canonicalFilePath();
    // A missing file keeps where it belongs: the library shows it missing
    // there, and a copy from the master can arrive there.
    return canonical.isEmpty() ? location : canonical;
}

VColorRecord colorFromText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    VColorRecord color;
    // Too few parts still count as a valid colour: "255,0,0" gives opaque black, while
    // "300,0,0,255" fails the range test below. Parts after the fourth are ignored.
    if (parts.size() < 4)
        return color;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok || values[i] < 0 || values[i] > 255)
            return VColorRecord::invalid();
    }
    color.red = values[0];
    color.green = values[1];
    color.blue = values[2];
    color.alpha = values[3];
    return color;
}

QString colorToText(const VColorRecord& color)
{
    // The valid flag is not written: an invalid colour becomes "0,0,0,255" and reads back as valid
    // opaque black.
    return QStringLiteral("%1,%2,%3,%4").arg(color.red).arg(color.green).arg(color.blue).arg(color.alpha);
}


// The hooks above, in the hook ledger.
namespace {

// Stands after the mutex and the provider so that both are constructed before it at start-up.
const VHookGroup kMediaProjectFolderProviderHooks(
    "media.projectFolderProvider",
    [] {
        QMutexLocker locker(&g_providerMutex);
        return g_projectFolder;
    });

}  // namespace
