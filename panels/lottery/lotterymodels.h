#pragma once
// The two tables of the prize-draw settings page: the participants (one row
// per picture file of the person folder) and the prizes of the settings copy
// the page edits. Also the file rules of the page: which files of a folder
// become participants, and how long a prize name may be. Main thread only.

#include "media/lottery/lotterysettings.h"

#include <QAbstractItemModel>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

class QTextCodec;
class VUniqueName;

namespace LotteryRules {

// The item's name and the prize names: ASCII letters, digits, underscore and
// the CJK ideographs from 一 to 龥 (case-sensitive).
QRegularExpression nameRule();

// The longest prefix of whole characters (a surrogate pair counts as one)
// whose form in the codec takes at most maxBytes bytes. Never splits a
// character. Without a codec, the local 8-bit encoding.
QString cutToEncodedBytes(const QString& text, int maxBytes, QTextCodec* codec = nullptr);

// The participant picture files of the folder: regular files whose names
// end in ".jpg" or ".png" in any case, ordered by base name (the text before
// the first "."), one per base name. A symbolic link counts only when it
// leads to a regular file inside the folder; FIFOs, sockets and devices are
// never listed, since reading one would block.
QStringList personFiles(const QString& folder);

}  // namespace LotteryRules

class VLotteryPersonModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    VLotteryPersonModel(const QString& folder, const QStringList& fileNames, QObject* parent);

    // Shows another folder and its files.
    void resetPersons(const QString& folder, const QStringList& fileNames);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString m_folder;
    QStringList m_files;
};

class VLotteryWardModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column { NameColumn = 0, PlacesColumn = 1, DrawnColumn = 2, ActionColumn = 3 };

    // The prizes stay owned by the caller and must outlive the model.
    VLotteryWardModel(QVector<st_LotteryPrizeStru>* prizes, QObject* parent);

    // A name for a new prize that no prize has yet: "Prize 1", "Prize 2" ...
    // with the English interface, else 一等奖, 二等奖 ...
    QString uniqueName() const;
    // Appends a prize as a new last row.
    void appendPrize(const st_LotteryPrizeStru& prize);
    // Removes the row's prize.
    void removePrize(int row);
    // The drawn counts changed outside the model (a reset of the draw).
    void drawnChanged();
    const QVector<st_LotteryPrizeStru>& prizes() const { return *m_prizes; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<st_LotteryPrizeStru>* m_prizes;
    VUniqueName* m_names = nullptr;
};
