// The file and name rules of the prize-draw settings page: the prize-name cut
// by encoded bytes, which files of a folder become participants, the name rule
// and the unique names of new prizes.
#include "tests/panels/lottery/lotteryeditorfixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextCodec>

#include <sys/stat.h>
#include <unistd.h>

using namespace LotteryTest;

namespace {

// Each case goes through three checks: the kept text itself, its encoded size against the limit of
// twenty, and a round trip through the codec. The limit counts encoded bytes, not QChars, so the
// same fifteen ideographs keep six characters in UTF-8 and ten in GBK.
TEST(LotteryRules, PrizeNamesAreCutByEncodedBytesAtWholeCharacters)
{
    const QString fifteen = u("一二三四五六七八九十百千万亿兆");
    const QString smile = u("😀");
    const struct
    {
        const char* codec;
        QString text;
        QString kept;
    } cases[] = {
        // Three bytes per ideograph: six fit into twenty bytes; the seventh would split.
        {"UTF-8", fifteen, u("一二三四五六")},
        {"UTF-8", u("ab一二三四五六七"), u("ab一二三四五六")},
        {"UTF-8", QString(25, 'x'), QString(20, 'x')},
        {"UTF-8", u("Prize_1"), u("Prize_1")},
        {"UTF-8", QString(), QString()},
        // A character outside the basic plane (a surrogate pair, four bytes) is never halved.
        {"UTF-8", smile.repeated(6), smile.repeated(5)},
        {"UTF-8", u("abc") + smile.repeated(5), u("abc") + smile.repeated(4)},
        // Two bytes per ideograph: ten of fifteen.
        {"GBK", fifteen, u("一二三四五六七八九十")},
        {"GBK", u("a一二三四五六七八九十"), u("a一二三四五六七八九")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + c.text.toStdString());
        // codecForName gives null for a codec this Qt build does not have; the assertion then ends
        // the test before the pointer is used.
        QTextCodec* codec = QTextCodec::codecForName(c.codec);
        ASSERT_NE(codec, nullptr);
        // With "ab" in front, 2 + 6 * 3 = 20 bytes fit exactly. In GBK "a" plus nine ideographs
        // takes 19 bytes, and the free byte stays unused because the tenth needs two.
        const QString kept = LotteryRules::cutToEncodedBytes(c.text, 20, codec);
        EXPECT_EQ(kept, c.kept);
        EXPECT_LE(codec->fromUnicode(kept).size(), 20);
        // What is kept decodes back to itself: no character was split.
        EXPECT_EQ(codec->toUnicode(codec->fromUnicode(kept)), kept);
    }
}

TEST(LotteryRules, TheNameRuleTakesLettersDigitsUnderscoreAndIdeographs)
{
    const QRegularExpression rule = LotteryRules::nameRule();
    // The empty name passes the rule. 一 (U+4E00) and 龥 (U+9FA5) are both taken, so neither end of
    // that ideograph range may be lost.
    for (const char* good : {"", "Prize_1", "一等奖", "龥", "abcXYZ09"})
        EXPECT_TRUE(rule.match(u(good)).hasMatch()) << good;
    // Accented letters are refused although Unicode counts them as letters, and so are the space,
    // the hyphen, the emoji and the middle dot.
    for (const char* bad : {"Prize 1", "a-b", "奖!", "é", "😀", "・"})
        EXPECT_FALSE(rule.match(u(bad)).hasMatch()) << bad;
}

// Gives each test its own temporary directory, which goes away with the fixture together with all
// files, links and FIFOs made in it.
class PersonFiles : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with an invalid
    // directory path.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // A failed assertion here returns from this helper only; the calling test goes on and is still
    // reported as failed. The file is closed when the local QFile is destroyed.
    void touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    QTemporaryDir dir;
};

TEST_F(PersonFiles, OneFilePerBaseNameWithoutRegardToCase)
{
    const QString folder = dir.filePath("persons");
    QDir().mkpath(folder);
    // The two 张三 files share a base name and must give one participant. The endings JPG and Png
    // count as pictures in any case, while notes.txt and readme do not.
    for (const char* name : {"张三.jpg", "张三.png", "李四.JPG", "王五.Png", "notes.txt", "x.y.png", "readme"})
        touch(folder + '/' + u(name));
    QDir().mkpath(folder + u("/赵六.png"));  // a folder, not a picture
    // List equality also checks the order: the Latin name first, then 张, 李 and 王 by rising code
    // point. Of the 张三 pair the jpg is the one kept.
    EXPECT_EQ(LotteryRules::personFiles(folder),
              (QStringList{u("x.y.png"), u("张三.jpg"), u("李四.JPG"), u("王五.Png")}));
    // A missing folder and an empty path both give an empty list. The empty path needs its own
    // check because QDir takes it as the current directory.
    EXPECT_TRUE(LotteryRules::personFiles(dir.filePath("missing")).isEmpty());
    EXPECT_TRUE(LotteryRules::personFiles(QString()).isEmpty());
}

TEST_F(PersonFiles, LinksOutOfTheFolderAndSpecialFilesAreSkipped)
{
    const QString folder = dir.filePath("persons");
    QDir().mkpath(folder);
    touch(dir.filePath("outside.png"));
    touch(folder + u("/real.png"));
    // The FIFO carries a picture ending and its owner may read it, so neither its name nor its
    // permissions explain why it is left out.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + u("/管道.png")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.filePath("outside.png"), folder + u("/外链.png")));
    // This link stays inside the folder and ends in jpg; only the type of its target rules it out.
    ASSERT_TRUE(QFile::link(folder + u("/管道.png"), folder + u("/管道链.jpg")));
    // The one link that must be kept: its target is a regular file in the same folder.
    ASSERT_TRUE(QFile::link(folder + u("/real.png"), folder + u("/内链.jpg")));
    ASSERT_TRUE(QFile::link(folder + u("/gone.png"), folder + u("/断链.png")));
    // Opening a FIFO for reading would wait for a writer: listing must not touch it.
    QElapsedTimer clock;
    // Started after the files are made, so that only the listing is timed.
    clock.start();
    const QStringList files = LotteryRules::personFiles(folder);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(files, (QStringList{u("real.png"), u("内链.jpg")}));
}

TEST(LotteryModels, ColumnsHeadersRolesAndFlags)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile picture(dir.filePath("a.b.png"));
    // The picture exists but has no content. Its path is still expected in the third column, so
    // the cell depends on the file being there and not on an image that can be decoded.
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();
    VLotteryPersonModel persons(dir.path(), {u("a.b.png"), u("noext"), u("gone.jpg")}, nullptr);
    ASSERT_EQ(persons.rowCount(), 3);
    ASSERT_EQ(persons.columnCount(), 3);
    const struct
    {
        int row, column;
        // The first column counts from one: row 0 shows 1. The second cuts the file name at its
        // first dot, so "a.b.png" shows "a", and a name without a dot stays whole. A picture that
        // is not on disk shows a notice in place of its path.
        QVariant shown;
    } personCells[] = {
        {0, 0, 1}, {0, 1, u("a")}, {0, 2, dir.filePath("a.b.png")}, {1, 0, 2}, {1, 1, u("noext")},
        {2, 1, u("gone")}, {2, 2, u("照片缺失")},
    };
    for (const auto& c : personCells) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        const QModelIndex index = persons.index(c.row, c.column);
        EXPECT_EQ(index.data(), c.shown);
        EXPECT_EQ(index.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::white));
        EXPECT_FALSE(index.data(Qt::EditRole).isValid());
        EXPECT_EQ(persons.flags(index), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    // Rows run from 0 to 2, so an index one past the end must be invalid.
    EXPECT_FALSE(persons.index(3, 0).isValid());
    QStringList headers;
    for (int section = 0; section < 3; ++section)
        headers << persons.headerData(section, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{u("编号"), u("姓名"), u("图片")}));
    EXPECT_FALSE(persons.headerData(0, Qt::Vertical).isValid());
    EXPECT_FALSE(persons.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

    // The model works on this very list through the pointer, as the checks after setData show. The
    // list therefore has to outlive the model, which the order of declaration ensures.
    QVector<st_LotteryPrizeStru> list{{u("特等奖"), 3, 2}};
    VLotteryWardModel prizes(&list, nullptr);
    ASSERT_EQ(prizes.columnCount(), 4);
    const struct
    {
        int column;
        // The display text and the edit value differ for the places: the cell shows "3名", but an
        // editor gets the plain number 3. Columns that cannot be edited give an invalid edit
        // value.
        QVariant shown, edited;
        bool editable;
    } prizeCells[] = {
        {0, u("特等奖"), u("特等奖"), true}, {1, u("3名"), 3, true}, {2, 2, QVariant(), false},
        {3, QVariant(), QVariant(), false},
    };
    for (const auto& c : prizeCells) {
        SCOPED_TRACE(c.column);
        const QModelIndex index = prizes.index(0, c.column);
        EXPECT_EQ(index.data(), c.shown);
        EXPECT_EQ(index.data(Qt::EditRole), c.edited);
        EXPECT_EQ(bool(prizes.flags(index) & Qt::ItemIsEditable), c.editable);
        EXPECT_TRUE(prizes.flags(index) & Qt::ItemIsSelectable);
    }
    EXPECT_EQ(prizes.flags(QModelIndex()), Qt::NoItemFlags);
    headers.clear();
    for (int section = 0; section < 4; ++section)
        headers << prizes.headerData(section, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{u("奖项名称"), u("名额"), u("已抽取"), u("操作")}));
    // The places take the number; the drawn count is not edited here.
    EXPECT_TRUE(prizes.setData(prizes.index(0, 1), 7));
    EXPECT_FALSE(prizes.setData(prizes.index(0, 2), 0));
    EXPECT_EQ(list.at(0).count, 7);
    EXPECT_EQ(list.at(0).drawn, 2);
}

class PrizeNames : public EditorTest
{
};

// The lowest gap is filled before the count goes on: with 1 and 3 taken the next is 2. In Chinese,
// 特等奖 stands outside the numbering, so with it, 一等奖 and 二等奖 present the next is 三等奖, and after ten
// comes 十一等奖.
TEST_F(PrizeNames, NewPrizesTakeTheFirstFreeNumber)
{
    const struct
    {
        int language;
        QStringList present;
        QString next;
    } cases[] = {
        {1, {}, u("Prize 1")},
        {1, {u("Prize 1"), u("Prize 3")}, u("Prize 2")},
        {1, {u("Prize 1"), u("Prize 2")}, u("Prize 3")},
        {0, {}, u("一等奖")},
        {0, {u("一等奖")}, u("二等奖")},
        {0, {u("特等奖"), u("一等奖"), u("二等奖")}, u("三等奖")},
        {0, {u("一等奖"), u("二等奖"), u("三等奖"), u("四等奖"), u("五等奖"), u("六等奖"), u("七等奖"), u("八等奖"),
             u("九等奖"), u("十等奖")},
         u("十一等奖")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next.toStdString());
        // The language decides which series of names is used, 1 for "Prize n" and 0 for the
        // Chinese grades. It has to be set before the model is asked for a name.
        VConfiger::instance()->setValue(QStringLiteral("Language"), c.language);
        QVector<st_LotteryPrizeStru> list;
        for (const QString& name : c.present)
            list.append({name, 1, 0});
        VLotteryWardModel model(&list, nullptr);
        EXPECT_EQ(model.uniqueName(), c.next);
        // The names already there stay; the new one does not repeat any of them.
        model.appendPrize({model.uniqueName(), 1, 0});
        // The append must reach the caller's list. Once the name is in it, asking again has to
        // give a different one.
        EXPECT_EQ(list.size(), c.present.size() + 1);
        EXPECT_EQ(model.uniqueName() == c.next, false);
    }
}

}  // namespace
