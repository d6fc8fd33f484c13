#pragma once
// The records behind a prize draw: its settings (name, folder of participant
// pictures, participants, prizes), the winner record, their stream forms, and
// the settings as positional command arguments.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QHash>
#include <QMap>

#include <memory>

class QDataStream;
class VDataPack;

// Every stream of these records is written and read with QDataStream::Qt_5_15,
// big-endian.


struct st_LotteryPersonStru
{
    // Shared with every other holder of the same picture path (loadSharedImage).
    std::shared_ptr<const QImage> picture;
    QString displayName;
};

struct st_LotteryPrizeStru
{
    QString name;
    qint32 count = 0;
    qint32 drawn = 0;
    bool operator==(const st_LotteryPrizeStru& o) const { return name == o.name && count == o.count && drawn == o.drawn; }
};

struct st_LotteryWinnerStru
{
    QString person;
    QString prize;
    bool givenUp = false;
    bool operator==(const st_LotteryWinnerStru& o) const
    {
        return person == o.person && prize == o.prize && givenUp == o.givenUp;
    }
};

// Participants keyed by their picture's file name, in insertion order.
// Inserting an existing key replaces its value in place.
class VLotteryPersons
{
public:
    void insert(const QString& key, const st_LotteryPersonStru& person);
    void clear();
    bool contains(const QString& key) const;
    // Null when the key is not a participant.
    const st_LotteryPersonStru* find(const QString& key) const;
    int size() const { return m_keys.size(); }
    bool isEmpty() const { return m_keys.isEmpty(); }
    const QStringList& keys() const { return m_keys; }

private:
    QStringList m_keys;
    QHash<QString, st_LotteryPersonStru> m_values;
};

struct st_LotterySettingStru
{
    QString name;
    QString personFolder;
    VLotteryPersons persons;
    QVector<st_LotteryPrizeStru> prizes;

    static st_LotterySettingStru defaultSettings();
    // Rebuilds the participants from file names inside personFolder.
    void loadPersons(const QStringList& fileNames);
    // The participant pictures of a folder ("*.png", "*.jpg", files only) in
    // the order the file system lists them; none for a missing folder.
    static QStringList personFiles(const QString& folder);
    QStringList personKeys() const { return persons.keys(); }

    // Positional command arguments ("_key%1" form): 0 name, 1 folder,
    // 2 participant keys, 3 the prizes as a vector argument.
    void pack(VDataPack& pack) const;
    static st_LotterySettingStru unpack(const VDataPack& pack);
};

// The draw state a prize draw keeps in the project: settings, current prize,
// pool, winners in the order drawn, and the present winners of each prize.
struct st_LotteryDrawState
{
    st_LotterySettingStru settings;
    QString currentPrize;
    QStringList pool;
    QVector<st_LotteryWinnerStru> winners;
    QMap<QString, QStringList> prizeWinners;

    QByteArray toBytes() const;
    // Reads what the bytes hold; a container the data cannot hold (cut short,
    // or a count larger than the rest of the data) and every later one stay
    // empty, and the answer is false.
    static bool fromBytes(const QByteArray& bytes, st_LotteryDrawState& state);
};

QDataStream& operator<<(QDataStream& out, const st_LotterySettingStru& settings);
QDataStream& operator>>(QDataStream& in, st_LotterySettingStru& settings);
QDataStream& operator<<(QDataStream& out, const st_LotteryWinnerStru& winner);
QDataStream& operator>>(QDataStream& in, st_LotteryWinnerStru& winner);
