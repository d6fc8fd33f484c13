#include "media/lottery/lotterysettings.h"

#include "core/appfolders.h"
#include "core/configer.h"
#include "core/packargs.h"
#include "core/sharedimage.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QIODevice>

namespace {

const QString kBuiltInPersonPicture = QStringLiteral(":/control/Resources/control/img_personimg.png");

// The smallest stream form of one entry: a string is at least its 32-bit length.
constexpr qint64 kMinStringBytes = 4;
constexpr qint64 kMinPrizeBytes = kMinStringBytes + 4 + 4;
constexpr qint64 kMinWinnerBytes = 2 * kMinStringBytes + 1;
// No list of a draw comes near this; a larger count is a damaged or hostile stream.
constexpr quint32 kMaxEntries = 1u << 20;

// A participant's file name that stays inside the participant folder.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && name != QLatin1String("..") && name != QLatin1String(".");
}

// Reads an entry count; false (and the stream marked failed) when the stream has
// already failed or the count is more than the rest of the data can hold.
bool readLotteryCount(QDataStream& in, quint32& count, qint64 minEntryBytes)
{
    count = 0;
    if (in.status() != QDataStream::Ok)
        return false;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return false;
    // Every entry takes at least minEntryBytes, so a count that the rest of the
    // data cannot hold is refused before anything is allocated for it.
    const QIODevice* device = in.device();
    const qint64 available = device ? device->bytesAvailable() : 0;
    if (count > kMaxEntries || (device && !device->isSequential() && qint64(count) * minEntryBytes > available)) {
        in.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    return true;
}

// A string list in the toolkit's form; left empty when the stream fails inside it.
bool readLotteryStringList(QDataStream& in, QStringList& list)
{
    list.clear();
    quint32 count = 0;
    if (!readLotteryCount(in, count, kMinStringBytes))
        return false;
    QStringList read;
    for (quint32 i = 0; i < count; ++i) {
        QString text;
        in >> text;
        if (in.status() != QDataStream::Ok)
            return false;
        read.append(text);
    }
    list = read;
    return true;
}

// A string, or an empty one once the stream has failed: a failed stream reads
// nothing more.
void readText(QDataStream& in, QString& text)
{
    text.clear();
    if (in.status() == QDataStream::Ok)
        in >> text;
    if (in.status() != QDataStream::Ok)
        text.clear();
}

}  // namespace

// ---- participants -----------------------------------------------------------

void VLotteryPersons::insert(const QString& key, const st_LotteryPersonStru& person)
{
    if (!m_values.contains(key))
        m_keys.append(key);
    m_values.insert(key, person);
}

void VLotteryPersons::clear()
{
    m_keys.clear();
    m_values.clear();
}

bool VLotteryPersons::contains(const QString& key) const
{
    return m_values.contains(key);
}

const st_LotteryPersonStru* VLotteryPersons::find(const QString& key) const
{
    auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? nullptr : &it.value();
}

// ---- defaults and loading -----------------------------------------------------

st_LotterySettingStru st_LotterySettingStru::defaultSettings()
{
    st_LotterySettingStru s;
    s.name = QCoreApplication::translate("QObject", "抽奖");
    s.personFolder = appDirPath() + QStringLiteral("/LotteryPersons");
    s.loadPersons(personFiles(s.personFolder));
    if (VConfiger::instance()->values().Language == 1) {
        s.prizes = {{QStringLiteral("Prize 1"), 1, 0}, {QStringLiteral("Prize 2"), 3, 0},
                    {QStringLiteral("Prize 3"), 5, 0}};
    } else {
        s.prizes = {{QCoreApplication::translate("QObject", "特等奖"), 1, 0},
                    {QCoreApplication::translate("QObject", "一等奖"), 3, 0},
                    {QCoreApplication::translate("QObject", "二等奖"), 5, 0}};
    }
    return s;
}

QStringList st_LotterySettingStru::personFiles(const QString& folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    // Unsorted: the participants come in the order the file system lists them.
    return dir.entryList({QStringLiteral("*.png"), QStringLiteral("*.jpg")}, QDir::Files, QDir::Unsorted);
}

void st_LotterySettingStru::loadPersons(const QStringList& fileNames)
{
    persons.clear();
    for (const QString& fileName : fileNames) {
        st_LotteryPersonStru person;
        const int dot = fileName.indexOf(QLatin1Char('.'));
        person.displayName = dot < 0 ? fileName : fileName.left(dot);
        // A key naming a path outside the folder (from a damaged or foreign
        // record) is kept as a participant but shows the built-in picture.
        if (isPlainFileName(fileName))
            person.picture = loadSharedImage(personFolder + QLatin1Char('/') + fileName);
        if (!person.picture || person.picture->isNull())
            person.picture = loadSharedImage(kBuiltInPersonPicture);
        persons.insert(fileName, person);
    }
}

// ---- command arguments --------------------------------------------------------

void st_LotterySettingStru::pack(VDataPack& pack) const
{
    VDataPack::packArgs(pack, name, personFolder, personKeys());
    VDataPack list;
    for (const st_LotteryPrizeStru& prize : prizes) {
        VDataPack element;
        VDataPack::packArgs(element, prize.name, int(prize.count), int(prize.drawn));
        list.appendChild(element);
    }
    pack.setAttribute(PackArgs::key(3), pack.childCount());
    pack.appendChild(list);
}

st_LotterySettingStru st_LotterySettingStru::unpack(const VDataPack& pack)
{
    st_LotterySettingStru s;
    QStringList keys;
    VDataPack::unpackArgs(pack, s.name, s.personFolder, keys);
    if (pack.isValid() && pack.hasAttribute(PackArgs::key(3))) {
        const VDataPack list = PackArgs::childFor(pack, pack.attribute(PackArgs::key(3)), true);
        if (list.isValid()) {
            for (const VDataPack& element : list.children()) {
                st_LotteryPrizeStru prize;
                int count = 0;
                int drawn = 0;
                VDataPack::unpackArgs(element, prize.name, count, drawn);
                prize.count = count;
                prize.drawn = drawn;
                s.prizes.append(prize);
            }
        }
    }
    s.loadPersons(keys);
    return s;
}

// ---- stream forms -------------------------------------------------------------

QDataStream& operator<<(QDataStream& out, const st_LotterySettingStru& settings)
{
    out << settings.name << settings.personFolder;
    const QStringList keys = settings.personKeys();
    out << quint32(keys.size());
    for (const QString& key : keys)
        out << key;
    out << quint32(settings.prizes.size());
    for (const st_LotteryPrizeStru& prize : settings.prizes)
        out << prize.name << prize.count << prize.drawn;
    return out;
}

QDataStream& operator>>(QDataStream& in, st_LotterySettingStru& settings)
{
    QString name;
    QString folder;
    readText(in, name);
    readText(in, folder);
    settings.name = name;
    settings.personFolder = folder;
    QStringList keys;
    readLotteryStringList(in, keys);
    QVector<st_LotteryPrizeStru> prizes;
    quint32 count = 0;
    if (readLotteryCount(in, count, kMinPrizeBytes)) {
        for (quint32 i = 0; i < count; ++i) {
            st_LotteryPrizeStru prize;
            in >> prize.name >> prize.count >> prize.drawn;
            if (in.status() != QDataStream::Ok) {
                prizes.clear();
                break;
            }
            prizes.append(prize);
        }
    }
    settings.prizes = prizes;
    settings.loadPersons(keys);
    return in;
}

QDataStream& operator<<(QDataStream& out, const st_LotteryWinnerStru& winner)
{
    return out << winner.person << winner.prize << winner.givenUp;
}

QDataStream& operator>>(QDataStream& in, st_LotteryWinnerStru& winner)
{
    return in >> winner.person >> winner.prize >> winner.givenUp;
}

// ---- the draw state -----------------------------------------------------------

QByteArray st_LotteryDrawState::toBytes() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out.setByteOrder(QDataStream::BigEndian);
    out << settings << currentPrize;
    out << quint32(pool.size());
    for (const QString& key : pool)
        out << key;
    out << quint32(winners.size());
    for (const st_LotteryWinnerStru& winner : winners)
        out << winner;
    // The toolkit's map form: the count, then the entries from the last key to the first.
    out << prizeWinners;
    return bytes;
}

bool st_LotteryDrawState::fromBytes(const QByteArray& bytes, st_LotteryDrawState& state)
{
    state = st_LotteryDrawState();
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    in.setByteOrder(QDataStream::BigEndian);
    in >> state.settings;
    readText(in, state.currentPrize);
    readLotteryStringList(in, state.pool);
    quint32 count = 0;
    if (readLotteryCount(in, count, kMinWinnerBytes)) {
        QVector<st_LotteryWinnerStru> winners;
        for (quint32 i = 0; i < count; ++i) {
            st_LotteryWinnerStru winner;
            in >> winner;
            if (in.status() != QDataStream::Ok) {
                winners.clear();
                break;
            }
            winners.append(winner);
        }
        state.winners = winners;
    }
    if (readLotteryCount(in, count, 2 * kMinStringBytes)) {
        QMap<QString, QStringList> map;
        for (quint32 i = 0; i < count; ++i) {
            QString prize;
            QStringList names;
            readText(in, prize);
            if (in.status() != QDataStream::Ok || !readLotteryStringList(in, names)) {
                map.clear();
                break;
            }
            map.insert(prize, names);
        }
        state.prizeWinners = map;
    }
    return in.status() == QDataStream::Ok;
}
