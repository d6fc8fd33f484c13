// The project file on disk: pack trees as XML and back, the write through a
// temporary file (failures leave the old file and are reported), refusal of
// broken and hostile files, the thumbnail companion, the crash-recovery list,
// the items' serialization map and the video record settings node; who may
// read what is written.
#include "core/appfolders.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/projectmanager.h"
#include "model/videorecordmanager.h"
#include "platform/filemodes.h"

#include <QColor>
#include <QRect>
#include <QScopeGuard>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QtEndian>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The manager is one object for the whole process, so its thumbnail map, backup list, project path
// and last saved pack outlive a test. A test that changes them has to clear them itself, or the
// next one starts with its leavings.
VProjectManager* manager() { return VProjectManager::instance(); }

// A file that cannot be opened and an empty one both give an empty array, so comparing two results
// does not prove that the file exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncation matters because the tables below write case after case to the same path: a short case
// must not keep the tail of a longer one. The ASSERT leaves only this helper, and the calling test
// goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Trees are written inside out: the inner node() calls finish first and their packs are then
// appended in list order. Equal names are kept side by side, which the two "Leaf" children rely
// on.
VDataPack node(const QString& name, std::initializer_list<std::pair<QString, QVariant>> attributes = {},
               std::initializer_list<VDataPack> children = {})
{
    VDataPack pack;
    pack.setName(name);
    // The list order becomes the attribute order in the pack, and the tests expect that same order
    // in the file.
    for (const auto& [key, value] : attributes)
        pack.setAttribute(key, value);
    for (const VDataPack& child : children)
        pack.appendChild(child);
    return pack;
}

// Keys come back in stored order, not sorted, so comparing the list checks the order as well as
// the names.
QStringList attributeKeys(const VDataPack& pack)
{
    QStringList keys;
    for (const auto& item : pack.attributes())
        keys << item.first;
    return keys;
}

class ProjectFile : public ::testing::Test
{
protected:
    // Each project write also puts the thumbnail map into the .vdat companion. Without the clear,
    // images from an earlier test would end up in this test's companion, and the check for a bare
    // count of 0 would fail.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        manager()->thumbnailMap().clear();
    }
    // Only joins the name to the test's folder; nothing is created. Called without a name it gives
    // the same show.orv each time, which is how a test writes over its own earlier file.
    QString path(const QString& name = QStringLiteral("show.orv")) const { return dir.filePath(name); }

    // GoogleTest builds a new fixture for each test, so each one gets its own empty folder,
    // removed together with the fixture.
    QTemporaryDir dir;
};

// ---- tree and XML ----------------------------------------------------------------------

TEST_F(ProjectFile, RoundTripKeepsNamesOrderAndValueTexts)
{
    // The keys are out of alphabetical order on purpose: a container that sorts would put "alpha"
    // before "zeta" and be caught. The values mix an int, a bool, a double, bytes, a rectangle and
    // an unset variant to show what each becomes as text.
    const VDataPack tree = node(QStringLiteral("Project"),
                                {{QStringLiteral("zeta"), 42},
                                 {QStringLiteral("alpha"), true},
                                 {QStringLiteral("mid"), QStringLiteral("text")},
                                 {QStringLiteral("ratio"), 0.1},
                                 {QStringLiteral("bytes"), QByteArray("b\xc3\xa4")},
                                 {QStringLiteral("rect"), QRect(1, 2, 3, 4)},
                                 {QStringLiteral("nothing"), QVariant()}},
                                {node(QStringLiteral("First"), {{QStringLiteral("k"), 1}}),
                                 node(QStringLiteral("Second_2"), {},
                                      {node(QStringLiteral("Leaf")), node(QStringLiteral("Leaf"))}),
                                 node(QStringLiteral("third.x-y"))});
    QString error;
    ASSERT_TRUE(manager()->writeProjectFile(path(), tree, &error)) << error.toStdString();

    const QByteArray xml = readAll(path());
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project zeta=\"42\" alpha=\"true\""))
        << xml.constData();
    EXPECT_TRUE(xml.contains(" rect=\"\" nothing=\"\">")) << "values without text form are empty";
    // The newline inside the pattern pins the depth: four blanks alone would also match the end of
    // a deeper indentation.
    EXPECT_TRUE(xml.contains("\n    <First k=\"1\"/>\n")) << "leaves are self-closed, 4 spaces a level";
    EXPECT_TRUE(xml.contains("\n        <Leaf/>\n        <Leaf/>\n"));
    // The write goes through a temporary file beside the target, and a successful one must not
    // leave it behind.
    EXPECT_FALSE(QFile::exists(VProjectManager::temporaryPath(path())));

    const VDataPack back = VProjectManager::readProjectXml(path(), &error);
    ASSERT_TRUE(back.isValid()) << error.toStdString();
    EXPECT_EQ(back.name(), QStringLiteral("Project"));
    // "rect" and "nothing" were written with empty values and still count as attributes: an empty
    // value is not the same as a missing key.
    EXPECT_EQ(attributeKeys(back), (QStringList{"zeta", "alpha", "mid", "ratio", "bytes", "rect", "nothing"}));
    const std::vector<std::pair<const char*, QString>> texts = {
        {"zeta", "42"}, {"alpha", "true"}, {"mid", "text"}, {"ratio", "0.1"},
        {"bytes", QString::fromUtf8("b\xc3\xa4")}, {"rect", ""}, {"nothing", ""}};
    for (const auto& [key, text] : texts) {
        const QVariant v = back.attribute(QLatin1String(key));
        // The file carries no types, so 42 and true return as the strings "42" and "true". Code
        // that reads a loaded pack has to convert the values itself.
        EXPECT_EQ(v.userType(), QMetaType::QString) << key;
        EXPECT_EQ(v.toString(), text) << key;
    }
    ASSERT_EQ(back.childCount(), 3);
    EXPECT_EQ(back.childAt(0).name(), QStringLiteral("First"));
    EXPECT_EQ(back.childAt(1).name(), QStringLiteral("Second_2"));
    EXPECT_EQ(back.childAt(1).childCount(), 2);
    EXPECT_EQ(back.childAt(2).name(), QStringLiteral("third.x-y"));

    // Writing what was read gives the same bytes.
    ASSERT_TRUE(manager()->writeProjectFile(path(QStringLiteral("again.orv")), back, &error));
    // The second tree holds strings where the first held an int, a bool and an unset variant, yet
    // the bytes agree. Saving a loaded project therefore does not change it.
    EXPECT_EQ(readAll(path(QStringLiteral("again.orv"))), xml);
}

TEST_F(ProjectFile, ValuesNeedingEscapesSurvive)
{
    // Line breaks and tabs are the subtle ones: an XML reader turns a raw newline, carriage return
    // or tab in an attribute into a blank, so they survive only as character references. The
    // remaining values cover markup characters, outer blanks, an apostrophe, text beyond the basic
    // plane and a null string.
    const QStringList values = {QStringLiteral("a & b"),
                                QStringLiteral("<tag>"),
                                QStringLiteral("say \"hi\""),
                                QStringLiteral("two\nlines\r\nand\ttab"),
                                QStringLiteral("  leading and trailing  "),
                                QStringLiteral("it's"),
                                QString::fromUtf8("合成 ✓ \xF0\x9F\x8E\xAC"),
                                QString()};
    VDataPack tree = node(QStringLiteral("Project"));
    for (int i = 0; i < values.size(); ++i)
        tree.setAttribute(QStringLiteral("v%1").arg(i), values[i]);
    ASSERT_TRUE(manager()->writeProjectFile(path(), tree));
    const QByteArray xml = readAll(path());
    EXPECT_TRUE(xml.contains("&amp;") && xml.contains("&lt;") && xml.contains("&quot;") && xml.contains("&#10;")
                && xml.contains("&#13;") && xml.contains("&#9;"))
        << xml.constData();
    const VDataPack back = VProjectManager::readProjectXml(path());
    ASSERT_TRUE(back.isValid());
    // The last value went in as a null string and comes back from an empty attribute; QString
    // compares the two as equal.
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(back.attribute(QStringLiteral("v%1").arg(i)).toString(), values[i]) << i;
}

TEST_F(ProjectFile, CharactersXmlCannotCarryAreDroppedNotWrittenAsAnUnreadableFile)
{
    // Three kinds of forbidden character are set among plain letters: a control character, half a
    // surrogate pair (the "c" after it cannot complete it) and a noncharacter. Getting exactly
    // "abc" back shows that the neighbours of a dropped character stay.
    const QString bad = QStringLiteral("a") + QChar(0x01) + QStringLiteral("b") + QChar(0xD800)
                        + QStringLiteral("c") + QChar(0xFFFF);
    // Dropping characters does not count as a failure; the write still returns true.
    ASSERT_TRUE(manager()->writeProjectFile(path(), node(QStringLiteral("Project"), {{QStringLiteral("t"), bad}})));
    QString error;
    const VDataPack back = VProjectManager::readProjectXml(path(), &error);
    ASSERT_TRUE(back.isValid()) << error.toStdString();
    EXPECT_EQ(back.attribute(QStringLiteral("t")).toString(), QStringLiteral("abc"));
}

// ---- writing: temporary file, companion, failures ----------------------------------

TEST_F(ProjectFile, CompanionHoldsTheThumbnailsGreatestKeyFirst)
{
    ASSERT_TRUE(manager()->writeProjectFile(path(), node(QStringLiteral("Project"))));
    // An empty map: the count 0 alone.
    EXPECT_EQ(readAll(path(QStringLiteral("show.vdat"))), QByteArray(4, '\0'));

    // Width and height differ so that a swap would show, and the fill is needed because a new
    // QImage holds undefined pixels.
    QImage red(4, 2, QImage::Format_ARGB32);
    red.fill(Qt::red);
    manager()->thumbnailMap().insert(QStringLiteral("a-plan"), red);
    manager()->thumbnailMap().insert(QStringLiteral("b-plan"), QImage());
    ASSERT_TRUE(manager()->writeProjectFile(path(), node(QStringLiteral("Project"))));
    const QByteArray bytes = readAll(path(QStringLiteral("show.vdat")));
    // The companion is taken apart by hand: a 32-bit count, then a key and an image for each
    // entry. The null image of "b-plan" is read as a bare integer, because Qt's stream writes only
    // a 0 for it and no picture data.
    QDataStream in(bytes);
    quint32 count = 0;
    QString firstKey;
    QImage firstImage;
    qint32 nullMark = -1;
    in >> count >> firstKey >> nullMark;
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(firstKey, QStringLiteral("b-plan"));
    EXPECT_EQ(nullMark, 0) << "a null image is the mark 0";
    QString secondKey;
    in >> secondKey >> firstImage;
    EXPECT_EQ(secondKey, QStringLiteral("a-plan"));
    EXPECT_EQ(firstImage.size(), QSize(4, 2));
    EXPECT_EQ(QColor(firstImage.pixel(1, 1)), QColor(Qt::red));
    // Reading past the end would set the status, and unread bytes would keep atEnd() false.
    // Together the two checks show that the file holds exactly these two entries.
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_TRUE(in.atEnd());
}

TEST_F(ProjectFile, FailedWritesLeaveTheOldFileAndSayWhy)
{
    // The old file carries n=1 and the failing attempts below try to write n=2, so any replacement
    // would change the bytes that are compared.
    const VDataPack first = node(QStringLiteral("Project"), {{QStringLiteral("n"), 1}});
    ASSERT_TRUE(manager()->writeProjectFile(path(), first));
    const QByteArray before = readAll(path());
    const QByteArray companionBefore = readAll(path(QStringLiteral("show.vdat")));

    // Each obstacle comes with its undoing, so that the cases stay independent and the temporary
    // folder can still be removed at the end.
    struct Case
    {
        const char* what;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
    };
    const QString folder = dir.path();
    // A folder standing at the temporary path keeps the writer from opening its file there, so the
    // save fails before the target is touched. The lambdas hold the local folder name by reference
    // and may not outlive this test.
    std::vector<Case> cases = {
        {"temporary name taken by a folder", [&] { QDir(folder).mkdir(QFileInfo(VProjectManager::temporaryPath(path())).fileName()); },
         [&] { QDir(folder).rmdir(QFileInfo(VProjectManager::temporaryPath(path())).fileName()); }},
    };
    // Permissions do not bind the superuser.
    if (::geteuid() != 0)
        cases.push_back({"folder not writable", [&] { ::chmod(QFile::encodeName(folder).constData(), 0555); },
         [&] { ::chmod(QFile::encodeName(folder).constData(), 0755); }});
    for (const Case& c : cases) {
        c.breakIt();
        QString error;
        EXPECT_FALSE(manager()->writeProjectFile(path(), node(QStringLiteral("Project"), {{QStringLiteral("n"), 2}}),
                                                 &error))
            << c.what;
        // The message has to name the project file, since that is the name the operator knows.
        EXPECT_TRUE(error.contains(QStringLiteral("show.orv"))) << c.what << ": " << error.toStdString();
        // The obstacle is taken away before the files are compared, so the comparison sees them
        // under normal conditions and the next case starts from a clean folder.
        c.mendIt();
        EXPECT_EQ(readAll(path()), before) << c.what;
        EXPECT_EQ(readAll(path(QStringLiteral("show.vdat"))), companionBefore) << c.what;
    }

    // A target that is a folder: nothing is removed, the error names it.
    QDir(folder).mkdir(QStringLiteral("taken.orv"));
    QString error;
    EXPECT_FALSE(manager()->writeProjectFile(path(QStringLiteral("taken.orv")), first, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("taken.orv"))).isDir());
    // Here the temporary file can be written and only putting it in place fails, so the writer has
    // to remove it again on that path too.
    EXPECT_FALSE(QFile::exists(VProjectManager::temporaryPath(path(QStringLiteral("taken.orv")))));

    // A companion that cannot be written makes the save a failure, though the XML is in place.
    QDir(folder).mkdir(QStringLiteral("blocked.vdat"));
    EXPECT_FALSE(manager()->writeProjectFile(path(QStringLiteral("blocked.orv")), first, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("blocked.vdat"))) << error.toStdString();
}

TEST_F(ProjectFile, OnlyASuccessfulWriteBecomesTheLastSavedPack)
{
    // The path is set on the shared manager because backupPath() is checked below against this
    // project's name; the end of the test takes it back.
    manager()->setProjectPath(path());
    const VDataPack pack = node(QStringLiteral("Project"), {{QStringLiteral("n"), 7}});
    // A folder with the companion's name lets the XML part succeed and the companion part fail.
    // That half success must not count as saved.
    QDir(dir.path()).mkdir(QStringLiteral("show.vdat"));
    EXPECT_FALSE(manager()->writeProjectFile(path(), pack));
    // An older valid pack may still be there from before, so the check only demands that the last
    // saved pack is not this one.
    EXPECT_FALSE(manager()->lastSavedPack().isValid() && manager()->lastSavedPack() == pack);
    QDir(dir.path()).rmdir(QStringLiteral("show.vdat"));
    EXPECT_TRUE(manager()->writeProjectFile(path(), pack));
    EXPECT_TRUE(manager()->lastSavedPack().isValid() && manager()->lastSavedPack() == pack);
    EXPECT_TRUE(manager()->backupPath().endsWith(QStringLiteral("}show.orv")));
    manager()->setProjectPath(QString());
    // VDataPack() gives a usable pack, as node() shows, so forgetting the last saved one takes a
    // pack built on a null pointer.
    manager()->setLastSavedPack(VDataPack(std::shared_ptr<_Package>()));
}

TEST_F(ProjectFile, ReplaceSuffix)
{
    // Only a dot after the last separator, slash or backslash, starts a suffix: "/a.b/show" gains
    // ".vdat" because its dot belongs to the folder. Of several suffixes only the last is
    // replaced, and a bare trailing dot counts as an empty one.
    const std::vector<std::pair<QString, QString>> cases = {
        {"/a/show.orv", "/a/show.vdat"},
        {"C:\\shows\\show.orv", "C:\\shows\\show.vdat"},
        {"/a/show.v2.orv", "/a/show.v2.vdat"},
        {"/a.b/show", "/a.b/show.vdat"},
        {"show", "show.vdat"},
        {"/a/show.", "/a/show.vdat"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(replaceSuffix(in, QStringLiteral("vdat")), out) << in.toStdString();
}

// ---- reading: refusals -----------------------------------------------------------------

TEST_F(ProjectFile, BrokenAndHostileFilesAreRefusedWithAMessage)
{
    // The 200 elements are never closed, so the text is also truncated. Expecting the depth
    // message shows that the nesting limit strikes before the reader reaches the end.
    QString deep;
    for (int i = 0; i < 200; ++i)
        deep += QStringLiteral("<a>");
    // The names a0 to a10000 all differ, so the refusal comes from their number and not from a
    // duplicate.
    QString manyAttributes = QStringLiteral("<Project");
    for (int i = 0; i < 10001; ++i)
        manyAttributes += QStringLiteral(" a%1=\"\"").arg(i);
    manyAttributes += QStringLiteral("/>");
    struct Case
    {
        const char* what;
        QByteArray content;
        const char* messagePart;
    };
    const std::vector<Case> cases = {
        {"empty file", "", "no element"},
        {"declaration only", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "no element"},
        {"not XML", "just some text\n", "line 1"},
        {"unclosed element", "<Project a=\"1\">\n    <Programs>\n</Project>\n", "line 3"},
        {"truncated tag", "<Project><Prog", "line 1"},
        {"bad attribute", "<Project a=1/>", "line 1"},
        {"duplicate attribute", "<Project a=\"1\" a=\"2\"/>", "line 1"},
        {"document type", "<!DOCTYPE p [<!ENTITY x \"xx\">]><Project a=\"&x;\"/>", "document type"},
        {"nesting too deep", deep.toUtf8(), "nested deeper"},
        {"too many attributes", manyAttributes.toUtf8(), "attributes"},
        {"binary", QByteArray("\x00\x01\x02\xff\xfe", 5), "NUL"},
        {"UTF-16, which would hide its markup from the byte scan", QString("<Project a=\"1\"/>").toUtf8().prepend("\xff\xfe").replace("<", QByteArray("<\x00", 2)), "NUL"},
    };
    // No limits are passed here, so these refusals hold with the defaults that an ordinary load
    // gets.
    for (const Case& c : cases) {
        writeAll(path(), c.content);
        QString error;
        const VDataPack pack = VProjectManager::readProjectXml(path(), &error);
        EXPECT_FALSE(pack.isValid()) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.messagePart))) << c.what << ": " << error.toStdString();
        EXPECT_EQ(readAll(path()), c.content) << c.what << ": the file is not touched";
    }

    QString error;
    EXPECT_FALSE(VProjectManager::readProjectXml(path(QStringLiteral("missing.orv")), &error).isValid());
    EXPECT_TRUE(error.contains(QStringLiteral("missing.orv")));

    // This text is well-formed and 25 bytes long, so the limit of 10 bytes is the only reason to
    // refuse it.
    VProjectReadLimits small;
    small.maxFileBytes = 10;
    writeAll(path(), "<Project a=\"1234567890\"/>");
    EXPECT_FALSE(VProjectManager::readProjectXml(path(), &error, small).isValid());
    EXPECT_TRUE(error.contains(QStringLiteral("larger"))) << error.toStdString();
    // Starting again from the defaults takes the 10-byte limit away; otherwise the next text, 19
    // bytes long, would be refused for its size and the element limit would go untested.
    small = VProjectReadLimits();
    // The text below has four elements, P with a, b and c, so the root counts towards the limit of
    // 3.
    small.maxElements = 3;
    writeAll(path(), "<P><a/><b/><c/></P>");
    EXPECT_FALSE(VProjectManager::readProjectXml(path(), &error, small).isValid());
    // Whatever follows the root element is not read.
    writeAll(path(), "<P><a/></P><Q/>garbage");
    const VDataPack first = VProjectManager::readProjectXml(path(), &error);
    // Had the reader gone on past the end tag of P, the second root element and the loose text
    // would have been errors. Success with one child shows that it stops there.
    ASSERT_TRUE(first.isValid()) << error.toStdString();
    EXPECT_EQ(first.childCount(), 1);
}

// The limits the XML reader cannot keep itself are checked on the bytes
// before it builds an element: a huge attribute count or value costs no more
// than the scan (the reader took 17 s for 60,000 attributes and 27 s and a
// gigabyte for a 200 MiB value).
TEST_F(ProjectFile, AttributeCountsAndLengthsAreCheckedBeforeTheReaderBuildsTheElement)
{
    QByteArray many = "<Project";
    for (int i = 0; i < 60000; ++i)
        many += " a" + QByteArray::number(i) + "=\"\"";
    many += "/>";
    // The defaults serve two cases: their 1000 attributes against the 60,000 above, and their
    // value limit, which the next value passes by one byte.
    const VProjectReadLimits limits;
    QByteArray longValue = "<Project name=\"";
    longValue += QByteArray(int(limits.maxValueBytes) + 1, 'n');
    longValue += "\"/>";
    // Small limits let the boundary be tested with short texts: values of 100 bytes pass and 101
    // fail, and names of 21 bytes are over the limit of 20.
    VProjectReadLimits small;
    small.maxValueBytes = 100;
    small.maxNameBytes = 20;
    struct Case
    {
        const char* what;
        QByteArray content;
        VProjectReadLimits limits;
        const char* messagePart;  // empty: the file is read
    };
    // The accepted cases matter as much as the refused ones. In a="it's" the apostrophe must not
    // end the value, so the scan has to remember which quote opened it. Text, comments and
    // character sections share the value limit, end tags the name limit. Markup inside a value
    // passes the scan and is refused by the XML reader, hence the "line" message.
    const std::vector<Case> cases = {
        {"60,000 attributes", many, limits, "more than 1000 attributes"},
        {"a value one byte past the limit", longValue, limits, "longer than"},
        {"a value at the limit", "<P a='" + QByteArray(100, 'v') + "'/>", small, ""},
        {"a value in double quotes past it", "<P a=\"" + QByteArray(101, 'v') + "\"/>", small, "longer than 100"},
        {"a quote of the other kind inside a value", "<P a=\"it's\" b='say \"x\"'/>", small, ""},
        {"a long attribute name", "<P " + QByteArray(21, 'k') + "='1'/>", small, "name longer"},
        {"a long element name", "<" + QByteArray(21, 'k') + "/>", small, "name longer"},
        {"a long end tag", "<P></" + QByteArray(21, 'k') + ">", small, "name longer"},
        {"a long text", "<P>" + QByteArray(101, 't') + "</P>", small, "longer than 100"},
        {"a long comment", "<P><!--" + QByteArray(101, 'c') + "--></P>", small, "longer than 100"},
        {"a long character section", "<P><![CDATA[" + QByteArray(101, 'c') + "]]></P>", small, "longer than 100"},
        {"markup inside a value", "<P a='<Q b=\"1\"/>'/>", small, "line"},
        {"a markup declaration", "<!ELEMENT P ANY><P/>", small, "document type"},
    };
    for (const Case& c : cases) {
        writeAll(path(), c.content);
        QString error;
        QElapsedTimer clock;
        // The clock starts after the file is written, so it measures the read alone. Ten seconds
        // is generous for a slow machine, yet below the 17 and 27 seconds named above.
        clock.start();
        const VDataPack pack = VProjectManager::readProjectXml(path(), &error, c.limits);
        EXPECT_LT(clock.elapsed(), 10000) << c.what;
        // An empty message part marks a case that must load; the refusal checks below do not apply
        // to it.
        if (*c.messagePart == 0) {
            EXPECT_TRUE(pack.isValid()) << c.what << ": " << error.toStdString();
            continue;
        }
        EXPECT_FALSE(pack.isValid()) << c.what;
        EXPECT_TRUE(error.contains(QLatin1String(c.messagePart))) << c.what << ": " << error.toStdString();
    }
}

// Every cut of a saved project is refused with a message, never half loaded.
TEST_F(ProjectFile, TruncatedProjectsAreRefusedAtEveryCut)
{
    // Ampersands, angle brackets, quotes and newlines in the values put escapes into the file, so
    // that a cut may also fall inside one.
    VDataPack tree = node(QStringLiteral("Project"), {{QStringLiteral("product"), QStringLiteral("x & y")}});
    for (int p = 0; p < 6; ++p) {
        VDataPack program = node(QStringLiteral("Program"), {{QStringLiteral("name"), QStringLiteral("P <%1>").arg(p)}});
        for (int f = 0; f < 8; ++f)
            program.appendChild(node(QStringLiteral("File"), {{QStringLiteral("guid"), QStringLiteral("{%1-%2}").arg(p).arg(f)},
                                                              {QStringLiteral("text"), QStringLiteral("line\n\"%1\"").arg(f)}}));
        tree.appendChild(program);
    }
    ASSERT_TRUE(manager()->writeProjectFile(path(), tree));
    const QByteArray whole = readAll(path());
    // Guards the loop below: with more than 2000 bytes there are at least 32 cuts, so the test
    // cannot pass on an almost empty file.
    ASSERT_GT(whole.size(), 2000);
    int refused = 0;
    // The root's end tag and its newline take the last 11 bytes. Losing only the newline would
    // still leave a complete document, so the cuts stop short of them. The first cut, at 0, is an
    // empty file.
    for (int cut = 0; cut < whole.size() - 12; cut += 64) {
        writeAll(path(QStringLiteral("cut.orv")), whole.left(cut));
        QString error;
        const VDataPack pack = VProjectManager::readProjectXml(path(QStringLiteral("cut.orv")), &error);
        EXPECT_FALSE(pack.isValid()) << "cut at " << cut;
        EXPECT_FALSE(error.isEmpty()) << "cut at " << cut;
        refused += !pack.isValid();
    }
    // Cuts at 0, 64, 128 and so on below n number n/64 rounded up: for n = 2000 that is 2063/64 =
    // 32, the last at 1984. The equality shows that the loop ran in full and that each cut was
    // refused.
    EXPECT_EQ(refused, (whole.size() - 12 + 63) / 64);
}

// ---- crash-recovery list and serialization map ----------------------------------------

TEST_F(ProjectFile, BackupListGreatestPathFirstAndDamageEmptiesIt)
{
    // The list belongs to the shared manager and its file lies in the program's data, not in the
    // test's folder, so neither is cleared by the fixture.
    manager()->backupList().clear();
    manager()->backupList().insert(QStringLiteral("C:\\a.orv"), QStringLiteral("/b/{1}a.orv.orv"));
    manager()->backupList().insert(QStringLiteral("C:\\z.orv"), QStringLiteral("/b/{2}z.orv.orv"));
    ASSERT_TRUE(manager()->writeBackupList());
    EXPECT_EQ(VProjectManager::backupListPath(), backupDir() + QStringLiteral("/backup.dat"));
    {
        QDataStream in(readAll(VProjectManager::backupListPath()));
        quint32 count = 0;
        QString key, value;
        in >> count >> key >> value;
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(key, QStringLiteral("C:\\z.orv"));
        EXPECT_EQ(value, QStringLiteral("/b/{2}z.orv.orv"));
    }
    // Emptied first, so that the two entries found afterwards can only have come from the file.
    manager()->backupList().clear();
    ASSERT_TRUE(manager()->readBackupList());
    EXPECT_EQ(manager()->backupList().size(), 2);
    EXPECT_EQ(manager()->backupList().value(QStringLiteral("C:\\a.orv")), QStringLiteral("/b/{1}a.orv.orv"));

    // Cut inside the second pair: the list is emptied, not half read.
    const QByteArray whole = readAll(VProjectManager::backupListPath());
    // Strings are stored as a byte length and two bytes a character, so losing 6 bytes takes the
    // last three characters of the final value while its length still promises them.
    writeAll(VProjectManager::backupListPath(), whole.left(whole.size() - 6));
    EXPECT_FALSE(manager()->readBackupList());
    // The list held two good entries from the earlier read. Finding it empty shows that a failed
    // read drops the old content too.
    EXPECT_TRUE(manager()->backupList().isEmpty());
    QFile::remove(VProjectManager::backupListPath());
    EXPECT_TRUE(manager()->readBackupList()) << "no list yet is no damage";
}

// The program keeps its own new files private (platform/filemodes.h): the
// operator's project and its thumbnails, saved outside the program's data,
// are readable as the user's other files are; the crash-recovery list in the
// program's data stays the user's alone.
TEST_F(ProjectFile, TheOperatorsProjectIsAsUsualAndTheProgramsOwnListPrivate)
{
    // The mask belongs to the whole process. It is set to a known 022 before the private setting
    // is applied, so that the result does not depend on the shell that started the test.
    const mode_t before = ::umask(022);
    OstPlatform::keepNewFilesPrivate();
    // A guard rather than a last line, because a failing ASSERT leaves the test early and the
    // tests after it would inherit the changed mask.
    auto restore = qScopeGuard([before] { ::umask(before); });
    // Keeps the permission bits and drops the file type. A file that cannot be examined gives a
    // value with all bits set, which matches no real mode, so a missing file fails the comparison.
    auto modeOf = [](const QString& file) {
        struct stat info{};
        return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
    };
    // A precondition of the checks below: they concern files saved outside the program's data, so
    // the temporary folder must not lie inside it.
    ASSERT_FALSE(isInsideAppData(path()));
    ASSERT_TRUE(manager()->writeProjectFile(path(), node(QStringLiteral("Project"), {{QStringLiteral("n"), 1}})));
    EXPECT_EQ(modeOf(path()), OstPlatform::usualFileMode());
    EXPECT_EQ(modeOf(path(QStringLiteral("show.vdat"))), OstPlatform::usualFileMode());
    // Saved again over a file the operator made private, it is as usual again.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0600), 0);
    // The new file must not take over the 0600 of the one it replaces.
    ASSERT_TRUE(manager()->writeProjectFile(path(), node(QStringLiteral("Project"), {{QStringLiteral("n"), 2}})));
    EXPECT_EQ(modeOf(path()), OstPlatform::usualFileMode());

    manager()->backupList().clear();
    manager()->backupList().insert(QStringLiteral("/shows/a.orv"), QStringLiteral("/b/{1}a.orv.orv"));
    // With the old list gone, the mode checked below is the one a newly made file gets, not one
    // left from an earlier write.
    QFile::remove(VProjectManager::backupListPath());
    ASSERT_TRUE(manager()->writeBackupList());
    EXPECT_EQ(modeOf(VProjectManager::backupListPath()), mode_t(0600));
    manager()->backupList().clear();
    QFile::remove(VProjectManager::backupListPath());
}

// Takes its entry out of the map and puts one in, like the items do.
class SerializingItem : public QObject
{
public:
    // Both messages are taken only as sent by the manager: Out asks for state during a save, In
    // hands it back during a load.
    SerializingItem()
    {
        VMsgEngine::instance()->subscribe(this, MsgId::SerializationOut, manager());
        VMsgEngine::instance()->subscribe(this, MsgId::SerializationIn, manager());
    }
    // Without this the message engine would still have a destroyed object on its list at the next
    // save or load.
    ~SerializingItem() override { VMsgEngine::instance()->unsubscribeAll(this); }
    QByteArray state = "state\x00\x01";
    QVariant received;
    int inPosts = 0;

protected:
    void customEvent(QEvent* event) override
    {
        // The event carries a pointer to the sender's map, not a copy, so what is inserted here is
        // what the sender goes on to encode.
        auto* map = static_cast<QMap<QString, QVariant>*>(static_cast<VDataEvent*>(event)->data());
        if (int(event->type()) == MsgId::SerializationOut) {
            map->insert(QStringLiteral("{item}"), state);
        } else {
            // Counting the posts tells a load that reached the item from one that was refused,
            // where "received" would merely keep its old value.
            ++inPosts;
            received = map->value(QStringLiteral("{item}"));
        }
    }
};

TEST_F(ProjectFile, SerializationMapTravelsAsBase64)
{
    SerializingItem item;
    // The item's entry is in the result as soon as the call returns, with no event loop run in
    // between: the message is delivered directly, not queued.
    const QString data = manager()->gatherSerialization();
    const QByteArray bytes = QByteArray::fromBase64(data.toLatin1());
    QMap<QString, QVariant> map;
    ASSERT_TRUE(VProjectManager::decodeVariantMap(bytes, map));
    EXPECT_EQ(map.value(QStringLiteral("{item}")).toByteArray(), item.state);
    // Replaces the first four bytes with a big-endian count of 1 and expects no difference: the
    // map holds this item's entry alone, and the text is its plain base64.
    EXPECT_EQ(data, QString::fromLatin1(QByteArray::fromHex("00000001").append(bytes.mid(4)).toBase64()));

    manager()->applySerialization(node(QStringLiteral("Serialization"), {{QStringLiteral("data"), data}}));
    EXPECT_EQ(item.inPosts, 1);
    EXPECT_EQ(item.received.toByteArray(), item.state);

    // Damaged data is refused with its reason and reaches no item.
    EXPECT_FALSE(manager()->applySerialization(
        node(QStringLiteral("Serialization"), {{QStringLiteral("data"), QString::fromLatin1(bytes.left(9).toBase64())}})));
    // Nine bytes are the count, the key length and a single byte of the key, so decoding fails
    // there. The counter stays at 1 from the good load before.
    EXPECT_EQ(item.inPosts, 1);
}

// The saved states are read by the bounded reader: what Qt's own variant
// reader writes for byte arrays reads back equal; nested lists, huge counts,
// other value types and every cut end in a message, at once and without
// memory the data does not hold.
TEST_F(ProjectFile, SerializationDataIsReadByTheBoundedReader)
{
    // Written by the toolkit's writer, as earlier versions did.
    const QMap<QString, QVariant> written{{QStringLiteral("{a}"), QByteArray("\x00\x01 table", 8)},
                                          {QStringLiteral("{b}"), QByteArray()},
                                          {QStringLiteral("{c}"), QVariant()},
                                          {QString(), QByteArray(70000, 'z')}};
    // The map above gathers the edge cases: bytes with an embedded NUL, an empty array, an unset
    // variant, an empty key and a value of 70,000 bytes.
    QByteArray qtBytes;
    {
        QDataStream out(&qtBytes, QIODevice::WriteOnly);
        out << written;
    }
    QMap<QString, QVariant> read;
    QString error;
    ASSERT_TRUE(VProjectManager::decodeVariantMap(qtBytes, read, &error)) << error.toStdString();
    EXPECT_EQ(read, written);
    // And ours is byte for byte the toolkit's, which earlier versions read.
    EXPECT_EQ(VProjectManager::encodeVariantMap(written), qtBytes);
    {
        // The opposite direction: Qt's stream has to read what the manager's encoder wrote.
        QDataStream in(VProjectManager::encodeVariantMap(written));
        QMap<QString, QVariant> old;
        in >> old;
        EXPECT_EQ(in.status(), QDataStream::Ok);
        EXPECT_EQ(old, written);
    }
    // A value the reader would refuse is not written.
    EXPECT_EQ(VProjectManager::encodeVariantMap({{QStringLiteral("{a}"), QByteArray("x")},
                                                 {QStringLiteral("{l}"), QVariantList{1, 2}}}),
              VProjectManager::encodeVariantMap({{QStringLiteral("{a}"), QByteArray("x")}}));

    // QDataStream is big-endian by default, so the hand-made inputs build their numbers the same
    // way.
    auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, b.data());
        return b;
    };
    // count 1, empty key, then a variant of a list (type 9) claiming a huge count.
    const QByteArray hugeList = be32(1) + be32(0) + be32(9) + QByteArray(1, '\0') + be32(0xFFFFFFF0u);
    // Each round adds a list with one variant in it, 9 bytes a level. A reader that called itself
    // for each level would go 100,000 calls deep; this one has to stop at the first type.
    QByteArray deep = be32(1) + be32(0);
    for (int i = 0; i < 100000; ++i)
        deep += be32(9) + QByteArray(1, '\0') + be32(1);
    struct Case
    {
        const char* what;
        QByteArray bytes;
        const char* messagePart;
    };
    // After the type number comes one byte, the variant's null flag, and then the value. Type 12
    // is the byte array and is accepted, so that case fails on its length of 99 with nothing
    // behind it. A key length of 3 is refused because characters take two bytes.
    const std::vector<Case> cases = {
        {"a 19-byte list of a huge count", hugeList, "type 9"},
        {"lists nested 100000 deep", deep, "type 9"},
        {"a count the bytes cannot hold", be32(50000000), "claims"},
        {"a key longer than the data", be32(1) + be32(1000) + QByteArray(8, 'k'), "claims 1000 bytes"},
        {"an odd key length", be32(1) + be32(3) + "abcdefgh", "odd"},
        {"a byte array longer than the data", be32(1) + be32(0) + be32(12) + QByteArray(1, '\0') + be32(99), "claims 99"},
        {"a text value", be32(1) + be32(0) + be32(10) + QByteArray(1, '\0') + be32(0), "type 10"},
        {"nothing", QByteArray(), "ends"},
    };
    for (const Case& c : cases) {
        // The map starts with an old entry, so finding it empty afterwards shows that a refusal
        // clears the caller's map instead of leaving it as it was.
        QMap<QString, QVariant> map{{QStringLiteral("stale"), 1}};
        QString why;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(VProjectManager::decodeVariantMap(c.bytes, map, &why)) << c.what;
        EXPECT_LT(clock.elapsed(), 5000) << c.what;
        EXPECT_TRUE(map.isEmpty()) << c.what;
        EXPECT_TRUE(why.contains(QLatin1String(c.messagePart))) << c.what << ": " << why.toStdString();
    }
    // The cut is always below the full size, so no input here is complete. With over 70,000 bytes
    // this makes some seventy cuts, most of them inside the long value.
    for (int cut = 0; cut < qtBytes.size(); cut += 997) {
        QMap<QString, QVariant> map;
        EXPECT_FALSE(VProjectManager::decodeVariantMap(qtBytes.left(cut), map)) << "cut at " << cut;
    }
}

// ---- video record settings -------------------------------------------------------------

TEST(VideoRecord, DefaultsSaveLoadAndMissingKeys)
{
    // The settings live in a shared manager, so the test sets the defaults both before it starts
    // and when it ends.
    VVideoRecordManager* records = VVideoRecordManager::instance();
    records->resetDefaults();
    VDataPack saved;
    records->saveToPack(saved);
    EXPECT_EQ(saved.name(), QStringLiteral("VideoRecord"));
    EXPECT_EQ(attributeKeys(saved),
              (QStringList{"name", "path", "visible", "editable", "customSize", "position", "recordType",
                           "recordRegion", "size", "videoBitrate", "fps", "audioBitrate", "audioSampleRate"}));
    // Compared as variants, so the types count here: a pack that has not been through a file still
    // holds ints and bools.
    const std::vector<std::pair<const char*, QVariant>> defaults = {
        {"size", QStringLiteral("1920*1080")}, {"position", QStringLiteral("0,0,1920,1080")},
        {"videoBitrate", 5}, {"fps", 1}, {"audioBitrate", 1}, {"audioSampleRate", 3},
        {"visible", false}, {"editable", false}, {"customSize", false}, {"recordType", 0}, {"recordRegion", 0}};
    for (const auto& [key, value] : defaults)
        EXPECT_EQ(saved.attribute(QLatin1String(key)), value) << key;
    // No "ProjectPath" value: the desktop folder, written with this
    // platform's separators (it names a folder that exists here).
    const QString path = saved.attribute(QStringLiteral("path")).toString();
    EXPECT_EQ(path, QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)));
    EXPECT_FALSE(path.contains(QLatin1Char('\\'))) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Desktop"))) << path.toStdString();

    // What the page saves is what goes into the node; a loaded record is shown.
    int shown = 0;
    // This is a reference to the hooks the manager itself uses, hence the copy taken before they
    // are replaced.
    VVideoRecordPageHooks& hooks = VVideoRecordManager::pageHooks();
    const VVideoRecordPageHooks before = hooks;
    // The first hook stands for the page handing over its values, the second for the page showing
    // a loaded record. Setting fps to 4 where the default is 1 shows that the first runs before
    // the settings are copied into the pack.
    hooks = {[records] { records->settings()->fps = 4; }, [&shown] { ++shown; }};
    VDataPack fromPage;
    records->saveToPack(fromPage);
    EXPECT_EQ(fromPage.attribute(QStringLiteral("fps")).toInt(), 4);

    // Through the file every value is text; a missing key reads as empty, not as the default.
    VDataPack loaded = node(QStringLiteral("VideoRecord"),
                            {{QStringLiteral("name"), QStringLiteral("Show & tell")},
                             {QStringLiteral("customSize"), QStringLiteral("true")},
                             {QStringLiteral("visible"), QStringLiteral("FALSE")},
                             {QStringLiteral("size"), QStringLiteral("1280*720")},
                             {QStringLiteral("videoBitrate"), QStringLiteral("2")}});
    records->loadFromPack(loaded);
    const st_VideoRecordSettings& s = *records->settings();
    // The two saves did not call the show hook; the one load called it once.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(s.name, QStringLiteral("Show & tell"));
    EXPECT_TRUE(s.customSize);
    // The text was "FALSE": case does not matter, and a non-empty text is not simply taken as
    // true.
    EXPECT_FALSE(s.visible);
    EXPECT_EQ(s.size, QStringLiteral("1280*720"));
    EXPECT_EQ(s.videoBitrate, 2);
    EXPECT_EQ(s.fps, 0) << "a missing fps is 0, not the default 1";
    // A missing path stays empty as well and does not fall back to the desktop folder.
    EXPECT_TRUE(s.path.isEmpty());
    EXPECT_TRUE(s.position.isEmpty());
    // A folder saved with backslashes by earlier versions reads in this platform's form.
    records->loadFromPack(node(QStringLiteral("VideoRecord"), {{QStringLiteral("path"), QStringLiteral("\\home\\show\\Desktop")}}));
    EXPECT_EQ(records->settings()->path, QStringLiteral("/home/show/Desktop"));
    // The test's hooks refer to its local counter, so they must be gone before it returns. The
    // checks above do not leave the test early, so this line is reached even when one fails.
    hooks = before;
    records->resetDefaults();
}

}  // namespace
