/*
 * Supplies the file rules and the two flat table models of the prize-draw settings. personFiles
 * reduces a folder to one checked picture per base name, a list of the kind VLotteryPersonModel
 * shows read-only. VLotteryWardModel keeps no copy of the prizes: it edits the caller's vector in
 * place, and its row and data signals keep the views in step. Prizes must therefore be added and
 * removed through the model, and drawn counts changed elsewhere must be announced with
 * drawnChanged.
 */
#include "panels/lottery/lotterymodels.h"

#include "core/configer.h"
#include "ui/tipdlg.h"
#include "ui/uniquename.h"

#include <QBrush>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTextCodec>

#include <sys/stat.h>

namespace LotteryRules {

// Empty text matches too, so a check for emptiness has to be made separately, as setData does for
// prize names.
QRegularExpression nameRule()
{
    return QRegularExpression(QStringLiteral("^[A-Za-z0-9_一-龥]{0,}$"));
}

// Adds up encoded sizes until the next character would pass the limit. With UTF-8 and 7 bytes,
// three ideographs of 3 bytes each are cut to two, since 6 fits and 9 doesn't.
QString cutToEncodedBytes(const QString& text, int maxBytes, QTextCodec* codec)
{
    if (!codec)
        codec = QTextCodec::codecForLocale();
    // Each character is encoded on its own, so a stateful encoding's shift
    // bytes are counted for every character: the cut may then be shorter,
    // never longer, than the limit.
    int bytes = 0;
    int end = 0;
    while (end < text.size()) {
        // A surrogate pair is measured and kept as a unit; an unpaired surrogate counts as a
        // character of its own.
        const int width = (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate())
                              ? 2
                              : 1;
        const int size = codec->fromUnicode(text.mid(end, width)).size();
        // Stops at the first character that doesn't fit, even if a later one is shorter, so the
        // result is always a prefix.
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end += width;
    }
    return text.left(end);
}

namespace {

// stat follows symbolic links, so the target is judged and not the link. A path that can't be
// examined counts as not regular.
bool isRegularFile(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Cuts at the first dot, not the last: "a.b.jpg" gives "a".
QString baseName(const QString& fileName)
{
    const int dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

}  // namespace

QStringList personFiles(const QString& folder)
{
    // The closing slash keeps a sibling out: for /x/ab, a target in /x/abc doesn't match.
    const QString inside = QDir(folder).canonicalPath() + QLatin1Char('/');
    QMap<QString, QString> byBase;  // base name -> the first file name in name order
    // The records' listing leaves out FIFOs, sockets and devices; every entry
    // is checked again here, since a link may lead to one or out of the folder.
    for (const QString& name : st_LotterySettingStru::personFiles(folder)) {
        // Resolves links; the result is empty when the target doesn't exist.
        const QString real = QFileInfo(folder + QLatin1Char('/') + name).canonicalFilePath();
        if (real.isEmpty() || !real.startsWith(inside) || !isRegularFile(real))
            continue;
        const QString base = baseName(name);
        // With amy.png and amy.jpg the latter stays, as the smaller name. The comparison makes the
        // result independent of the listing's order.
        auto found = byBase.find(base);
        if (found == byBase.end())
            byBase.insert(base, name);
        else if (name < found.value())
            found.value() = name;
    }
    // QMap returns its values in key order, which gives the ordering by base name.
    return byBase.values();
}

}  // namespace LotteryRules

// ---------------------------------------------------------------- participants

VLotteryPersonModel::VLotteryPersonModel(const QString& folder, const QStringList& fileNames, QObject* parent)
    : QAbstractItemModel(parent), m_folder(folder), m_files(fileNames)
{
}

void VLotteryPersonModel::resetPersons(const QString& folder, const QStringList& fileNames)
{
    // Both fields change between begin and end, so a view never pairs the new folder with the old
    // names.
    beginResetModel();
    m_folder = folder;
    m_files = fileNames;
    endResetModel();
}

QModelIndex VLotteryPersonModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= m_files.size() || column < 0 || column >= 3)
        return {};
    return createIndex(row, column);
}

QModelIndex VLotteryPersonModel::parent(const QModelIndex&) const
{
    return {};
}

int VLotteryPersonModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has rows; answering 0 for a valid parent keeps the table flat.
    return parent.isValid() ? 0 : m_files.size();
}

int VLotteryPersonModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant VLotteryPersonModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_files.size())
        return {};
    if (role == Qt::ForegroundRole)
        return QBrush(Qt::white);
    if (role != Qt::DisplayRole)
        return {};
    const QString& file = m_files.at(index.row());
    switch (index.column()) {
    case 0:
        return index.row() + 1;
    case 1: {
        // The same cut as baseName, so the name shown is the key by which personFiles removes
        // duplicates.
        const int dot = file.indexOf(QLatin1Char('.'));
        return dot < 0 ? file : file.left(dot);
    }
    case 2: {
        // The disk is asked each time the cell is read, so a picture deleted later shows as
        // missing at the next repaint.
        const QString path = m_folder + QLatin1Char('/') + file;
        return QFileInfo::exists(path) ? path : tr("照片缺失");
    }
    default:
        return {};
    }
}

QVariant VLotteryPersonModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QStringList headers{tr("编号"), tr("姓名"), tr("图片")};
    return section >= 0 && section < headers.size() ? QVariant(headers.at(section)) : QVariant();
}

// ---------------------------------------------------------------- prizes

VLotteryWardModel::VLotteryWardModel(QVector<st_LotteryPrizeStru>* prizes, QObject* parent)
    : QAbstractItemModel(parent), m_prizes(prizes)
{
    // Collects the names anew on each call, so the name of a removed or renamed prize becomes free
    // again.
    auto taken = [this] {
        QSet<QString> names;
        for (const st_LotteryPrizeStru& prize : *m_prizes)
            names.insert(prize.name);
        return names;
    };
    // The patterns place the number differently: after the word and a space in English, directly
    // before it in Chinese.
    if (VConfiger::instance()->getInt(QStringLiteral("Language")) == 1) {
        m_names =
            new VUniqueName(QStringLiteral("Prize"), VUniqueName::TakenNames(taken), QStringLiteral("%1 %2"), this);
    } else {
        m_names = new VUniqueName(tr("等奖"), VUniqueName::TakenNames(taken), QStringLiteral("%2%1"), this);
        m_names->useChineseNumerals();
    }
}

QString VLotteryWardModel::uniqueName() const
{
    return m_names->uniqueName();
}

void VLotteryWardModel::appendPrize(const st_LotteryPrizeStru& prize)
{
    // The size before appending is the new row's index, and beginInsertRows has to be told it
    // before the vector grows.
    const int row = m_prizes->size();
    beginInsertRows(QModelIndex(), row, row);
    m_prizes->append(prize);
    endInsertRows();
}

void VLotteryWardModel::removePrize(int row)
{
    // A row out of range is ignored before any signal is sent, since begin and end calls must
    // describe a real removal.
    if (row < 0 || row >= m_prizes->size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_prizes->remove(row);
    endRemoveRows();
}

// Call it after the counts have changed, because views read them again on this signal. With no
// prizes there is no last row to name, so nothing is sent.
void VLotteryWardModel::drawnChanged()
{
    if (!m_prizes->isEmpty())
        emit dataChanged(index(0, DrawnColumn), index(m_prizes->size() - 1, DrawnColumn));
}

QModelIndex VLotteryWardModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= m_prizes->size() || column < 0 || column >= 4)
        return {};
    return createIndex(row, column);
}

QModelIndex VLotteryWardModel::parent(const QModelIndex&) const
{
    return {};
}

int VLotteryWardModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_prizes->size();
}

int VLotteryWardModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

// Display and edit values differ for the places: a count of 3 shows as "3名" but is handed to an
// editor as the bare 3.
QVariant VLotteryWardModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_prizes->size())
        return {};
    if (role == Qt::ForegroundRole)
        return QBrush(Qt::white);
    const st_LotteryPrizeStru& prize = m_prizes->at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case NameColumn:
            return prize.name;
        case PlacesColumn:
            return tr("%1名").arg(prize.count);
        case DrawnColumn:
            return prize.drawn;
        default:
            return {};
        }
    }
    if (role == Qt::EditRole) {
        if (index.column() == NameColumn)
            return prize.name;
        if (index.column() == PlacesColumn)
            return prize.count;
    }
    return {};
}

// Checks come before the assignment, so a refused name leaves the prize as it was and returns
// false.
bool VLotteryWardModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= m_prizes->size())
        return false;
    st_LotteryPrizeStru& prize = (*m_prizes)[index.row()];
    if (index.column() == NameColumn) {
        // Trimmed first, so a name of spaces counts as empty and " A " collides with "A".
        const QString name = value.toString().trimmed();
        if (name.isEmpty()) {
            VTipDlg::information(nullptr, tr("提示"), tr("奖项名称不能为空！"), VTipDlg::Ok);
            return false;
        }
        for (int row = 0; row < m_prizes->size(); ++row) {
            // The edited row is skipped; otherwise confirming a name unchanged would be refused as
            // a duplicate.
            if (row != index.row() && m_prizes->at(row).name == name) {
                VTipDlg::information(nullptr, tr("提示"), tr("奖项名称不能重复！"), VTipDlg::Ok);
                return false;
            }
        }
        prize.name = name;
    } else if (index.column() == PlacesColumn) {
        prize.count = value.toInt();
    } else {
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags VLotteryWardModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // The same two columns that setData accepts; extend both together.
    if (index.column() == NameColumn || index.column() == PlacesColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant VLotteryWardModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The order follows the Column enum. The texts are translated once, at the first call, and
    // kept.
    static const QStringList headers{tr("奖项名称"), tr("名额"), tr("已抽取"), tr("操作")};
    return section >= 0 && section < headers.size() ? QVariant(headers.at(section)) : QVariant();
}
