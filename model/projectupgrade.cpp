/*
 * Reads a project file and brings it to the newest layout before anyone applies it. loadAndUpgrade
 * checks the product and version, finds the step for the file's version, runs that step's loader
 * and then the upgrades of the later steps in order. Loaders check the number of root children and
 * read thumbnails from a companion file, while upgrades reshape the tree in place. They all work
 * on the shared m_data, which must hold the pack before a loader runs. A refusal gives a null
 * result; missing or unreadable thumbnails do not cause one.
 */
#include "model/projectupgrade.h"

#include "core/configloader.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "core/questionservice.h"
#include "core/registrations/startuptables.h"
#include "core/safeobject.h"
#include "model/projectmanager.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

const QString kOpenTitle = QStringLiteral("打开工程");
// The basic edition of the product line: its files open after a question.
const QString kBasicEdition = QStringLiteral("Ostrevane L5 Basic");

// The product is computed in 64 bits because two int sides can overflow: 50000 x 50000 is
// 2,500,000,000, above the int maximum of 2,147,483,647. An unreadable header gives an invalid
// size and is refused too.
bool imageSizeAllowed(const QSize& size)
{
    return size.isValid() && size.width() <= VProjectUpgrade::kMaxImageSide &&
           size.height() <= VProjectUpgrade::kMaxImageSide &&
           qint64(size.width()) * size.height() <= VProjectUpgrade::kMaxImagePixels;
}

// Decodes one image from the reader once its header passed the limits.
QImage readChecked(QImageReader& reader, const QString& what)
{
    // size() takes the dimensions from the header, so an oversized picture is turned away before
    // memory for its pixels is allocated.
    const QSize size = reader.size();
    if (!imageSizeAllowed(size)) {
        qWarning().noquote() << "VProjectUpgrade:" << what << "is refused: image size" << size.width() << "x"
                             << size.height() << "is outside the limits";
        return {};
    }
    QImage image = reader.read();
    if (image.isNull())
        qWarning().noquote() << "VProjectUpgrade:" << what << "cannot be decoded:" << reader.errorString();
    return image;
}

// Every grandchild of the root children called name.
template <class Fn>
void forEachGrandchild(const VDataPack& root, const QString& name, Fn fn)
{
    // Goes three levels below the root: the named child, its groups, then the nodes in each group.
    // The handles passed to fn share their nodes with the tree, so fn can change the tree through
    // them.
    for (const VDataPack& child : root.children()) {
        if (child.name() != name)
            continue;
        for (const VDataPack& group : child.children()) {
            for (const VDataPack& grandchild : group.children())
                fn(grandchild);
        }
    }
}

void setLayerGuids(const VDataPack& node)
{
    // The loop variable is a copy so that it can be modified, yet the attribute lands in the tree
    // because the copy shares the node. The walk also goes on below a node that matched.
    for (VDataPack child : node.children()) {
        if (child.name() == QLatin1String("layer"))
            child.setAttribute(QStringLiteral("guid"), VSafeObjectRegistry::createGuid());
        setLayerGuids(child);
    }
}

}  // namespace

// Each step pairs a version with the loader for files of that version and the upgrade that leads
// to it from the step before. Keep the list in ascending order: newestVersion takes the last
// entry, and upgrades run from front to back. The stored lambdas capture this, so a copied object
// would still call into the original.
VProjectUpgrade::VProjectUpgrade() : m_data(std::make_shared<VProjectData>())
{
    auto load = [this](bool (VProjectUpgrade::*fn)(const QString&)) {
        return [this, fn](const QString& path) { return (this->*fn)(path); };
    };
    auto upgrade = [this](void (VProjectUpgrade::*fn)()) { return [this, fn] { (this->*fn)(); }; };
    m_steps = {
        {VVersion("2.3"), QStringLiteral("老板本加载.dat文件"), load(&VProjectUpgrade::loadV23), {}},
        {VVersion("2.4"), QStringLiteral("预案缩约图由本地图片到.dat文件中加载"), load(&VProjectUpgrade::loadV23),
         upgrade(&VProjectUpgrade::upgradeV24)},
        {VVersion("2.5"), QStringLiteral("新版本加载.vdat文件"), load(&VProjectUpgrade::loadV25), {}},
        {VVersion("2.6"), QStringLiteral("预案媒体信息使用节目的结构存储数据"), load(&VProjectUpgrade::loadV25),
         upgrade(&VProjectUpgrade::upgradeV26)},
        {VVersion("2.7"), QStringLiteral("图层添加GUID"), load(&VProjectUpgrade::loadV25),
         upgrade(&VProjectUpgrade::upgradeV27)},
        {VVersion("2.8"), QStringLiteral("屏幕管理增加两级父节点"), load(&VProjectUpgrade::loadV28),
         upgrade(&VProjectUpgrade::upgradeV28)},
        {VVersion("2.9"), QStringLiteral("新增视频录制节点"), load(&VProjectUpgrade::loadV25),
         upgrade(&VProjectUpgrade::upgradeV29)},
    };
}

VVersion VProjectUpgrade::newestVersion() const { return m_steps.last().version; }

// Null means "start empty", so m_data always points to an object. A new object is made instead of
// clearing the old one, which leaves a result returned by an earlier load untouched.
void VProjectUpgrade::setCurrentData(std::shared_ptr<VProjectData> data)
{
    m_data = data ? std::move(data) : std::make_shared<VProjectData>();
}

// Logs the text as well as showing it, so refusals can be found in the log later. The cast passes
// the number of kind on, so BoxKind and VQuestion::Kind must agree in their values.
int VProjectUpgrade::ask(BoxKind kind, const QString& title, const QString& text, int buttons, int defaultButton)
{
    qWarning().noquote() << "VProjectUpgrade:" << title << text;
    return askOperator({VQuestion::Kind(kind), title, text, buttons, defaultButton});
}

// Drops the partly loaded or upgraded data first, so nothing of a refused file stays in m_data
// while the box is shown.
void VProjectUpgrade::refuseIncomplete(const QString& path)
{
    setCurrentData(nullptr);
    ask(WarningBox, kOpenTitle, QStringLiteral("工程文件不完整，无法加载！"), VQuestion::Ok, VQuestion::NoButton);
    VConfigLoader::instance()->removeProject(path);
}

std::shared_ptr<VProjectData> VProjectUpgrade::loadAndUpgrade(const QString& path)
{
    // Every load starts from empty data, including the thumbnails, which a loader leaves alone
    // when there is no companion file.
    setCurrentData(nullptr);
    VMsgEngine* bus = VMsgEngine::instance();

    QString readError;
    // Only a plain file is read: opening a pipe or a device could wait forever.
    const VDataPack pack = QFileInfo(path).isFile() ? VProjectManager::readProjectXml(path, &readError)
                                                    : VDataPack(std::shared_ptr<_Package>());
    if (!pack.isValid()) {
        if (!readError.isEmpty())
            qWarning().noquote() << "VProjectUpgrade:" << path << readError;
        ask(WarningBox, kOpenTitle, QStringLiteral("工程文件不存在或者已损坏！"), VQuestion::Ok,
            VQuestion::NoButton);
        VConfigLoader::instance()->removeProject(path);
        bus->postMessage(MsgId::RecentProjectsChanged, false);
        return nullptr;
    }

    const QString product = pack.attribute(QStringLiteral("product")).toString();
    // A file of the basic edition may go on after a Yes and then meets the same version checks as
    // any other. For other products the box only informs, and an empty product name is shown as a
    // general phrase.
    if (product != QLatin1String(kProductNameAndEdition)) {
        const QString shown = product.isEmpty() ? QStringLiteral("其它程序") : product;
        if (product == kBasicEdition) {
            const int answer =
                ask(QuestionBox, QStringLiteral("提示"),
                    QStringLiteral("该文件通过%1创建,修改后将不\n再支持原程序打开，是否继续？").arg(product),
                    VQuestion::Yes | VQuestion::No, VQuestion::Yes);
            if (answer != VQuestion::Yes)
                return nullptr;
        } else {
            ask(WarningBox, QStringLiteral("警告"),
                QStringLiteral("该文件通过 ") + shown + QStringLiteral(" 创建,不支持当前程序打开。"), VQuestion::Ok,
                VQuestion::NoButton);
            return nullptr;
        }
    }

    // A file without the attribute counts as 2.1. The list starts at 2.3, so such a file finds no
    // step and is refused below as too old.
    const QString versionText = pack.hasAttribute(QStringLiteral("project_version"))
                                    ? pack.attribute(QStringLiteral("project_version")).toString()
                                    : QStringLiteral("2.1");
    const VVersion version(versionText);

    int found = -1;
    if (version > newestVersion()) {
        const int answer =
            ask(QuestionBox, kOpenTitle, QStringLiteral("工程文件版本过新, 强行打开可能会出现异常，是否继续?"),
                VQuestion::Yes | VQuestion::No, VQuestion::NoButton);
        if (answer != VQuestion::Yes) {
            bus->postMessage(MsgId::RecentProjectsChanged, false);
            return nullptr;
        }
        // Opened anyway: a newer file is read as the newest layout, and no
        // upgrade runs on it.
        found = int(m_steps.size()) - 1;
    } else {
        // Only an exact match counts: a version that is not newer than the last step but missing
        // from the list, such as 2.2, leaves found at -1.
        for (int i = int(m_steps.size()) - 1; i >= 0; --i) {
            if (m_steps.at(i).version == version) {
                found = i;
                break;
            }
        }
    }
    if (found < 0) {
        ask(WarningBox, kOpenTitle, QStringLiteral("工程文件版本过老，无法加载！"), VQuestion::Ok,
            VQuestion::NoButton);
        bus->postMessage(MsgId::RecentProjectsChanged, false);
        return nullptr;
    }

    // Set before the loader runs, because the loader counts the children of m_data->project. The
    // handle is shared, so the upgrades change this very tree.
    m_data->project = pack;
    if (!m_steps.at(found).load(path)) {
        refuseIncomplete(path);
        return nullptr;
    }
    // Starts after the file's own step, since its layout already includes that change. A 2.5 file
    // sits at index 2, so the upgrades to 2.6, 2.7, 2.8 and 2.9 run; a 2.9 file runs none.
    for (int i = found + 1; i < m_steps.size(); ++i) {
        if (m_steps.at(i).upgrade)
            m_steps.at(i).upgrade();
    }
    // The readers take the root's children by position: an upgraded file that
    // lacks one of the parts an upgrade moves does not end with seven.
    if (m_data->project.childCount() != 7) {
        qWarning().noquote() << "VProjectUpgrade:" << path << "has" << m_data->project.childCount()
                             << "parts after the upgrade instead of 7";
        refuseIncomplete(path);
        return nullptr;
    }
    // A part the loaders would refuse (the media library, the items' saved
    // states) refuses the whole project before anything of it is applied.
    const QString problem = VProjectManager::checkProjectPack(m_data->project);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "VProjectUpgrade:" << path << "cannot be opened:" << problem;
        refuseIncomplete(path);
        return nullptr;
    }
    // The caller shares this object with m_data; the next load replaces the member and does not
    // alter what was returned.
    return m_data;
}

// ---------------------------------------------------------------------------
// Loaders

bool VProjectUpgrade::loadWithCompanion(const QString& path, int children, const QString& suffix)
{
    // The wrong number of parts is the only thing that makes a loader fail. Everything about the
    // companion below is optional and ends in true.
    if (m_data->project.childCount() != children) {
        qWarning().noquote() << "VProjectUpgrade:" << path << "has" << m_data->project.childCount()
                             << "parts; its version needs" << children;
        return false;
    }
    // The suffix is passed without its dot because replaceSuffix keeps the last one: "show.orv"
    // with "vdat" becomes "show.vdat".
    QFile companion(replaceSuffix(path, suffix));
    if (!QFileInfo(companion.fileName()).isFile() || !companion.open(QIODevice::ReadOnly))
        return true;
    if (companion.size() > kMaxCompanionBytes) {
        qWarning().noquote() << "VProjectUpgrade:" << companion.fileName() << "is" << companion.size()
                             << "bytes; its thumbnails are not read";
        m_data->thumbnails.clear();
        return true;
    }
    if (!readThumbnails(&companion, m_data->thumbnails))
        qWarning().noquote() << "VProjectUpgrade: the thumbnails of" << companion.fileName()
                             << "cannot be read; none are loaded";
    return true;
}

// Files of 2.3 and 2.4 keep their thumbnails in a ".dat" companion, later ones in ".vdat".
bool VProjectUpgrade::loadV23(const QString& path) { return loadWithCompanion(path, 7, QStringLiteral("dat")); }

bool VProjectUpgrade::loadV25(const QString& path) { return loadWithCompanion(path, 7, QStringLiteral("vdat")); }

// Only 2.8 has six parts: the two display nodes already share one parent, and the video record
// node does not exist yet.
bool VProjectUpgrade::loadV28(const QString& path) { return loadWithCompanion(path, 6, QStringLiteral("vdat")); }

// Reads by hand the form QDataStream gives a map of images: a count, then for each entry the key,
// a marker that is 0 for a null image, and otherwise a PNG. Doing it step by step lets the sizes
// be checked before decoding. Any failure empties the map, so the result is complete or empty.
bool VProjectUpgrade::readThumbnails(QIODevice* device, QMap<QString, QImage>& map)
{
    map.clear();
    QDataStream in(device);
    auto fail = [&map] {
        map.clear();
        return false;
    };
    quint32 count = 0;
    qint64 decoded = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return fail();
    // The count comes from the file and reserves nothing. If it is too large, the first read past
    // the end sets the stream status and stops the loop.
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        qint32 marker = 0;
        in >> key >> marker;
        if (in.status() != QDataStream::Ok)
            return fail();
        if (marker == 0) {
            map.insert(key, QImage());
            continue;
        }
        // The image reader takes over the device right behind the marker, and the stream goes on
        // where the PNG ended. Both share one position, so nothing else may move it in between.
        QImageReader reader(device, "png");
        reader.setAutoDetectImageFormat(false);
        // The total is kept before any picture is decoded: many small files
        // can each pass the one-image limits and still need gigabytes.
        const QSize size = reader.size();
        // Counts four bytes a pixel: a 1920 x 1080 picture adds 8,294,400. An invalid size adds
        // nothing here and is refused by readChecked just below.
        decoded += size.isValid() ? qint64(size.width()) * size.height() * 4 : 0;
        if (decoded > kMaxThumbnailBytes) {
            qWarning().noquote() << "VProjectUpgrade: the thumbnails would need more than" << kMaxThumbnailBytes
                                 << "bytes; none are loaded";
            return fail();
        }
        const QImage image = readChecked(reader, QStringLiteral("thumbnail ") + key);
        if (image.isNull())
            return fail();
        map.insert(key, image);
    }
    return true;
}

// Gives a null image for an empty path, something that is no plain file, a file over the byte
// limit, or a picture that readChecked refuses. Unlike the companion's pictures, the format is
// detected from the file.
QImage VProjectUpgrade::loadImageChecked(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return {};
    if (info.size() > kMaxImageFileBytes) {
        qWarning().noquote() << "VProjectUpgrade: image" << path << "is" << info.size() << "bytes; not loaded";
        return {};
    }
    QImageReader reader(path);
    return readChecked(reader, QStringLiteral("image ") + path);
}

// ---------------------------------------------------------------------------
// Upgrades

void VProjectUpgrade::upgradeV24()
{
    QMap<QString, QImage>& map = m_data->thumbnails;
    forEachGrandchild(m_data->project, QStringLiteral("PrePlanGroups"), [&map](const VDataPack& node) {
        if (node.name() != QLatin1String("PrePlan"))
            return;
        const QString id = node.attribute(QStringLiteral("resourceid")).toString();
        // A thumbnail already read from the companion wins over the image on disk. If that cannot
        // be loaded either, a null image is stored under the id and the upgrade carries on.
        if (!map.contains(id) || map.value(id).isNull())
            map.insert(id, loadImageChecked(node.attribute(QStringLiteral("path")).toString()));
    });
}

// Puts three new levels between a preplan and its former children: Program, LayerList, Layer. The
// node's own attributes stay where they are, and a node without children still gets the empty
// levels.
void VProjectUpgrade::upgradeV26()
{
    forEachGrandchild(m_data->project, QStringLiteral("PrePlanGroups"), [](VDataPack node) {
        VDataPack program;
        program.setName(QStringLiteral("Program"));
        VDataPack layerList;
        layerList.setName(QStringLiteral("LayerList"));
        VDataPack layer;
        layer.setName(QStringLiteral("Layer"));
        // The list is taken before clearChildren so that the children survive it, and they are
        // appended to the layer in their old order.
        const QVector<VDataPack> moved = node.children();
        node.clearChildren();
        for (const VDataPack& child : moved)
            layer.appendChild(child);
        layerList.appendChild(layer);
        program.appendChild(layerList);
        node.appendChild(program);
    });
}

void VProjectUpgrade::upgradeV27()
{
    for (const VDataPack& child : m_data->project.children()) {
        if (child.name() == QLatin1String("Programs"))
            setLayerGuids(child);
    }
}

// Gathers the two display nodes under one new first child. From seven parts this leaves 7 - 2 + 1
// = 6, and the video record node of the next step makes seven again. If one of the two is absent
// from the seven, the count ends at 8 and loadAndUpgrade refuses the file.
void VProjectUpgrade::upgradeV28()
{
    VDataPack layout;
    layout.setName(QStringLiteral("MonitorLayout"));
    VDataPack own;
    own.setName(QStringLiteral("Ostrevane"));
    for (const VDataPack& child : m_data->project.children()) {
        if (child.name() == QLatin1String("Monitors") || child.name() == QLatin1String("Screens"))
            own.appendChild(child);
    }
    layout.appendChild(own);
    // Position 0 is where buildProjectPack puts the layout, so old and new files are read the same
    // way.
    m_data->project.insertChild(layout, 0);
}

void VProjectUpgrade::upgradeV29()
{
    VDataPack record;
    record.setName(QStringLiteral("VideoRecord"));
    // Index 5 lies between the scheduled tasks and the saved states, as in a newly built pack. The
    // node is empty because older files hold no such settings.
    m_data->project.insertChild(record, 5);
}
