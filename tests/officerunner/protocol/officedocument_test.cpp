// What a document is before the office suite sees it, on files made here:
// packages written by Debian's Python (zipfile, standard library only), a
// compound file built byte by byte, one-file formats and hostile bytes; and
// the time limits that follow the machine's load and the document.
#include "officerunner/protocol/officedocument.h"
#include "officerunner/protocol/officelimits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace OfficeDocument;

namespace {

// Writes a ZIP package of the given entries (name, text) with Python's
// zipfile, deflated except "mimetype" (stored first, as OpenDocument has it).
bool writePackage(const QString& path, const QList<QPair<QString, QString>>& entries)
{
    // With -c, Python puts the arguments after the script into sys.argv from index 1, so the path
    // travels as an argument and needs no quoting inside the script.
    QString script = QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n");
    for (const auto& [name, text] : entries) {
        const char* method = name == QLatin1String("mimetype") ? "ZIP_STORED" : "ZIP_DEFLATED";
        // One arg() call with three strings fills the places in a single pass, so a %1 inside an
        // entry's text stays as it is. Python reads the name and the text as ordinary string
        // literals: a quote in a name, ''' in a text or a backslash in either would change what
        // the script means.
        script += QStringLiteral("z.writestr(%1, %2, zipfile.%3)\n")
                      .arg(QStringLiteral("'%1'").arg(name), QStringLiteral("'''%1'''").arg(text),
                           QString::fromLatin1(method));
    }
    script += QStringLiteral("z.close()\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    // A process that cannot start or runs past a minute makes waitForFinished() false, and a
    // Python exception gives a non-zero exit code. Either way the caller's ASSERT_TRUE stops the
    // test before a half-written package is inspected.
    return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// A short write counts as a failure. For an empty array 0 == 0 holds, which is how zero.docx comes
// to exist with nothing in it. The file closes when it goes out of scope, so its bytes are flushed
// before the caller inspects the path.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A compound file of 512-byte sectors: the header, its directory in sector 0
// (the root and one stream of the name), its allocation table in sector 1.
QByteArray compoundFile(const QString& streamName)
{
    // Sector n starts at byte 512 * (n + 1), because the header takes the first 512: the directory
    // lies at 512 and the table at 1024. The zero fill matters, since what is not set below, such
    // as the name terminators and the links between entries, stays 0.
    QByteArray file(512 * 3, '\0');
    const QByteArray signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    file.replace(0, 8, signature);
    qToLittleEndian<quint16>(0x003E, file.data() + 0x18);
    qToLittleEndian<quint16>(3, file.data() + 0x1A);
    qToLittleEndian<quint16>(0xFFFE, file.data() + 0x1C);
    // The sector size as a power of two: 1 << 9 is 512, which every offset below relies on.
    qToLittleEndian<quint16>(9, file.data() + 0x1E);
    qToLittleEndian<quint32>(1, file.data() + 0x2C);  // one table sector
    qToLittleEndian<quint32>(0, file.data() + 0x30);  // the directory's first sector
    // The header's list of table sectors has 109 slots of 4 bytes from 0x4C on: 76 + 436 = 512, so
    // it ends exactly with the header. Slot 0 names sector 1 and the rest are marked unused.
    for (int i = 0; i < 109; ++i)
        qToLittleEndian<quint32>(i == 0 ? 1 : 0xFFFFFFFF, file.data() + 0x4C + 4 * i);
    // Entries are 128 bytes long, so the one directory sector has room for indexes 0 to 3. The
    // name field is 64 bytes of UTF-16 including its terminator, which allows 31 characters;
    // "PowerPoint Document", the longest name used here, has 19.
    const auto entry = [&file](int index, const QString& name, char type) {
        char* at = file.data() + 512 + 128 * index;
        for (int i = 0; i < name.size(); ++i)
            qToLittleEndian<quint16>(name.at(i).unicode(), at + 2 * i);
        // The length is in bytes and includes the terminator: "WordDocument" gives 2 * (12 + 1) =
        // 26.
        qToLittleEndian<quint16>(quint16(2 * (name.size() + 1)), at + 64);
        at[66] = type;
    };
    // Type 5 is the root and type 2 a stream. The name of the second entry is the one thing in the
    // bytes that differs between calls, so it alone has to tell a Word, PowerPoint or Excel file
    // from an unknown one.
    entry(0, QStringLiteral("Root Entry"), 5);
    entry(1, streamName, 2);
    // Sector 0 (the directory) ends its chain; sector 1 is the table itself.
    qToLittleEndian<quint32>(0xFFFFFFFE, file.data() + 1024);
    // Slot n of the table describes sector n in 4 bytes, so sector 1 has its slot at 1024 + 4 =
    // 1028.
    qToLittleEndian<quint32>(0xFFFFFFFD, file.data() + 1028);
    return file;
}

// PartName is a fixed "/main" that none of the packages here contains; the ContentType built from
// mainType is what tells the documents apart.
QString contentTypes(const char* mainType)
{
    return QStringLiteral("<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                          "content-types\"><Override PartName=\"/main\" ContentType=\"application/"
                          "vnd.openxmlformats-officedocument.%1\"/></Types>")
        .arg(QString::fromLatin1(mainType));
}

// Each fixture is written to a temporary folder, then inspect() gathers the facts from the path,
// and importFilterFor() and judge() are asked about them for the kind the caller wants. Two files
// appear under two kinds: the facts stay the same while the verdict changes, and for page.xls the
// filter changes too.
TEST(OfficeDocument, ContainerKindFilterAndPagesFromTheContent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    // The buffer starts uninitialized, and the loop below sets every byte of it. The fixed seed
    // gives the same noise on each run, so a container signature cannot turn up by chance in one
    // run and not in the next.
    QByteArray noise(20 * 1024, Qt::Uninitialized);
    QRandomGenerator random(84);
    for (char& c : noise)
        c = char(random.bounded(256));

    ASSERT_TRUE(writePackage(path("report.docx"),
                             {{"[Content_Types].xml", contentTypes("wordprocessingml.document.main+xml")},
                              {"word/document.xml", "<w:document/>"},
                              {"docProps/app.xml", "<Properties><Pages>7</Pages></Properties>"}}));
    // There is no docProps/app.xml here, so the expected count of 3 pages can come only from the
    // three sheet elements of the workbook.
    ASSERT_TRUE(writePackage(path("figures.xlsx"),
                             {{"[Content_Types].xml", contentTypes("spreadsheetml.sheet.main+xml")},
                              {"xl/workbook.xml", "<workbook><sheets><sheet name=\"a\"/><sheet name=\"b\"/>"
                                                  "<sheet name=\"c\"/></sheets></workbook>"}}));
    ASSERT_TRUE(writePackage(path("talk.pptx"),
                             {{"[Content_Types].xml", contentTypes("presentationml.presentation.main+xml")},
                              {"ppt/presentation.xml", "<p:presentation/>"},
                              {"docProps/app.xml", "<Properties><Slides>12</Slides></Properties>"}}));
    // "mimetype" has to stay first in the list, because writePackage() adds entries in list order
    // and stores this one uncompressed. The page count of 4 sits in an attribute of meta.xml, not
    // in an element's text as in the Office packages.
    ASSERT_TRUE(writePackage(path("letter.odt"),
                             {{"mimetype", "application/vnd.oasis.opendocument.text"},
                              {"content.xml", "<office:document-content/>"},
                              {"meta.xml", "<office:meta><meta:document-statistic meta:page-count=\"4\"/>"
                                           "</office:meta>"}}));
    ASSERT_TRUE(writePackage(path("archive.docx"), {{"notes.txt", "a zip, no document"}}));
    // This content type does not have the form contentTypes() builds. The file must still be known
    // as a text document and be converted, but with no import filter named for it.
    ASSERT_TRUE(writePackage(path("macro.docm"),
                             {{"[Content_Types].xml", "<Types><Override ContentType=\"application/"
                                                      "vnd.ms-word.document.macroEnabled.main+xml\"/></Types>"},
                              {"word/document.xml", "<w:document/>"}}));
    // The first 120 bytes keep the opening ZIP signature but lose the directory at the end of the
    // package. The container is therefore still Zip while the content is Unknown.
    QFile whole(path("report.docx"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    ASSERT_TRUE(writeBytes(path("cut.docx"), whole.read(120)));
    ASSERT_TRUE(writeBytes(path("noise.docx"), noise));
    ASSERT_TRUE(writeBytes(path("noise.pptx"), noise));
    ASSERT_TRUE(writeBytes(path("zero.docx"), QByteArray()));
    // These 6 bytes are all white space: the container counts as Empty although the expected size
    // is 6 and not 0.
    ASSERT_TRUE(writeBytes(path("blank.txt"), " \n\t \r\n"));
    ASSERT_TRUE(writeBytes(path("old.doc"), compoundFile(QStringLiteral("WordDocument"))));
    ASSERT_TRUE(writeBytes(path("old.ppt"), compoundFile(QStringLiteral("PowerPoint Document"))));
    ASSERT_TRUE(writeBytes(path("old.xls"), compoundFile(QStringLiteral("Workbook"))));
    ASSERT_TRUE(writeBytes(path("other.doc"), compoundFile(QStringLiteral("Contents"))));
    ASSERT_TRUE(writeBytes(path("rich.doc"), "{\\rtf1\\ansi Hello}"));
    ASSERT_TRUE(writeBytes(path("page.xls"), "<!DOCTYPE html><html><table><tr><td>1</td></tr></table></html>"));
    // notes.txt and notes.docx hold the same bytes, so their facts agree. The verdicts differ
    // through the path that judge() also gets: plain text is converted under .txt and refused
    // under .docx.
    ASSERT_TRUE(writeBytes(path("notes.txt"), "第一行\nsecond line\n"));
    ASSERT_TRUE(writeBytes(path("notes.docx"), "第一行\nsecond line\n"));
    ASSERT_TRUE(writeBytes(path("visitors.csv"), "a,b\n1,2\n"));
    ASSERT_TRUE(writeBytes(path("flat.fodp"), "<?xml version=\"1.0\"?><office:document "
                                              "office:mimetype=\"application/vnd.oasis.opendocument."
                                              "presentation\"/>"));
    // A PDF header under a Word name. The container is expected to be Unknown, so the extension
    // does not stand in for content that is not recognised.
    ASSERT_TRUE(writeBytes(path("paper.docx"), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n"));

    // One row is one question: the file, the kind asked for, and all that inspect(),
    // importFilterFor() and judge() should answer. missing.docx is not written above on purpose;
    // its row covers a path with no file.
    struct Case {
        const char* name;
        int kind;  // 0 text, 1 workbook, 2 presentation
        Container container;
        Content content;
        QString filter;
        int pages;
        Verdict verdict;
    } cases[] = {
        {"report.docx", 0, Container::Zip, Content::Text, "MS Word 2007 XML", 7, Verdict::Convert},
        {"report.docx", 2, Container::Zip, Content::Text, "MS Word 2007 XML", 7, Verdict::Unreadable},
        {"figures.xlsx", 1, Container::Zip, Content::Spreadsheet, "Calc MS Excel 2007 XML", 3, Verdict::Convert},
        {"talk.pptx", 2, Container::Zip, Content::Presentation, "Impress MS PowerPoint 2007 XML", 12,
         Verdict::Convert},
        {"letter.odt", 0, Container::Zip, Content::Text, "writer8", 4, Verdict::Convert},
        {"archive.docx", 0, Container::Zip, Content::Unknown, "", 0, Verdict::Unreadable},
        {"macro.docm", 0, Container::Zip, Content::Text, "", 0, Verdict::Convert},
        {"cut.docx", 0, Container::Zip, Content::Unknown, "", 0, Verdict::Unreadable},
        {"noise.docx", 0, Container::Unknown, Content::Unknown, "", 0, Verdict::Unreadable},
        {"noise.pptx", 2, Container::Unknown, Content::Unknown, "", 0, Verdict::Unreadable},
        {"zero.docx", 0, Container::Empty, Content::Unknown, "", 0, Verdict::Empty},
        {"blank.txt", 0, Container::Empty, Content::Unknown, "", 0, Verdict::Empty},
        {"missing.docx", 0, Container::Missing, Content::Unknown, "", 0, Verdict::Unreadable},
        {"old.doc", 0, Container::Compound, Content::Text, "MS Word 97", 0, Verdict::Convert},
        {"old.ppt", 2, Container::Compound, Content::Presentation, "MS PowerPoint 97", 0, Verdict::Convert},
        {"old.xls", 1, Container::Compound, Content::Spreadsheet, "MS Excel 97", 0, Verdict::Convert},
        {"other.doc", 0, Container::Compound, Content::Unknown, "", 0, Verdict::Unreadable},
        {"rich.doc", 0, Container::Rtf, Content::Text, "", 0, Verdict::Convert},
        {"page.xls", 1, Container::Html, Content::Text, "HTML (StarCalc)", 0, Verdict::Convert},
        {"page.xls", 2, Container::Html, Content::Text, "HTML (StarWriter)", 0, Verdict::Unreadable},
        {"notes.txt", 0, Container::Text, Content::Unknown, "", 0, Verdict::Convert},
        {"notes.docx", 0, Container::Text, Content::Unknown, "", 0, Verdict::Unreadable},
        {"visitors.csv", 1, Container::Text, Content::Unknown, "Text - txt - csv (StarCalc)", 0, Verdict::Convert},
        {"flat.fodp", 2, Container::FlatXml, Content::Presentation, "", 0, Verdict::Convert},
        {"paper.docx", 0, Container::Unknown, Content::Unknown, "", 0, Verdict::Unreadable},
    };
    for (const Case& c : cases) {
        const Facts facts = inspect(path(c.name));
        // The enums are compared as int so that a failure prints plain numbers.
        EXPECT_EQ(int(facts.container), int(c.container)) << c.name;
        EXPECT_EQ(int(facts.content), int(c.content)) << c.name;
        EXPECT_EQ(importFilterFor(facts, c.kind), c.filter) << c.name << " as kind " << c.kind;
        EXPECT_EQ(facts.pages, c.pages) << c.name;
        EXPECT_EQ(int(judge(facts, c.kind, path(c.name))), int(c.verdict)) << c.name << " as kind " << c.kind;
        // This holds for missing.docx as well, since QFileInfo gives the size 0 for a file that
        // does not exist.
        EXPECT_EQ(facts.bytes, QFileInfo(path(c.name)).size()) << c.name;
    }
}

// Why a document is refused: what its content says, read through (every XML
// part inflated against its checksum, one-file documents whole) for how
// deeply it nests. Markup that holds '<' or '>' (quoted values, comments,
// character data, declarations) counts for nothing.
TEST(OfficeDocument, ProblemsTellWhatIsWrongWithTheDocument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const QString wordTypes = contentTypes("wordprocessingml.document.main+xml");
    // Builds the opening text depth times, one "x", then the closing text as often. The levels are
    // depth times the elements in open: the table string opens three, so a depth of 20 gives 60
    // levels.
    const auto nested = [](const char* open, const char* close, int depth) {
        return QString::fromLatin1(open).repeated(depth) + QStringLiteral("x") + QString::fromLatin1(close).repeated(depth);
    };
    ASSERT_TRUE(writePackage(path("shallow.docx"),
                             {{"[Content_Types].xml", wordTypes},
                              {"word/document.xml", "<w:document><w:body>" + nested("<w:tbl><w:tr><w:tc>",
                                                                                    "</w:tc></w:tr></w:tbl>", 20) +
                                                        "</w:body></w:document>"}}));
    // 100 tables of three elements each inside document and body make 302 levels, where
    // shallow.docx has 62.
    ASSERT_TRUE(writePackage(path("tables.docx"),
                             {{"[Content_Types].xml", wordTypes},
                              {"word/document.xml", "<w:document><w:body>" + nested("<w:tbl><w:tr><w:tc>",
                                                                                    "</w:tc></w:tr></w:tbl>", 100) +
                                                        "</w:body></w:document>"}}));
    // The main part is flat here and the 300 levels sit in styles.xml, so a scan that read just
    // the main part would miss them.
    ASSERT_TRUE(writePackage(path("styles.docx"), {{"[Content_Types].xml", wordTypes},
                                                   {"word/document.xml", "<w:document/>"},
                                                   {"word/styles.xml", nested("<s>", "</s>", 300)}}));
    // The content types promise a Word document but word/document.xml is absent, which must count
    // as damage and not as another kind of file.
    ASSERT_TRUE(writePackage(path("nobody.docx"), {{"[Content_Types].xml", wordTypes},
                                                   {"docProps/app.xml", "<Properties/>"}}));
    ASSERT_TRUE(writePackage(path("nocontent.odp"), {{"mimetype", "application/vnd.oasis.opendocument.presentation"},
                                                     {"styles.xml", "<office:document-styles/>"}}));
    // A part whose bytes changed after it was packed: it inflates to other
    // bytes than its checksum says.
    ASSERT_TRUE(writePackage(path("flipped.docx"), {{"[Content_Types].xml", wordTypes},
                                                    {"word/document.xml", "<w:document>" + QString(4000, QLatin1Char('a')) +
                                                                              "</w:document>"}}));
    {
        // The block closes the file, and so flushes the changed byte, before the loop below
        // inspects it.
        QFile file(path("flipped.docx"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The first match is the name in the entry's own header; the ZIP directory at the end of
        // the file repeats it. 17 is the length of the name, so the position is 40 bytes past its
        // end.
        const int at = bytes.indexOf("word/document.xml") + 17 + 40;
        // If the name were not found, indexOf() would give -1 and the position would be -1 + 17 +
        // 40 = 56, which this check stops before a wrong byte is changed.
        ASSERT_GT(at, 60);
        // XOR with a non-zero mask changes the byte whatever its value was.
        bytes[at] = char(bytes[at] ^ 0x55);
        // readAll() left the position at the end, so without this seek the bytes would be appended
        // as a second copy.
        ASSERT_TRUE(file.seek(0));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // The length is passed explicitly because the text contains zero bytes, at which a plain C
    // string would end. 8 bytes of header and 10 of text make 18, too few for a whole ZIP entry
    // header.
    ASSERT_TRUE(writeBytes(path("eighteen.pptx"), QByteArray("PK\x03\x04\x14\x00\x06\x00this is no", 18)));
    // The root element is left open here; each document built on this head closes it itself, and
    // it adds one level to their nesting.
    const QByteArray flatHead = "<?xml version=\"1.0\"?><office:document office:mimetype=\"application/"
                                "vnd.oasis.opendocument.presentation\">";
    ASSERT_TRUE(writeBytes(path("deep.fodp"), flatHead + nested("<draw:g>", "</draw:g>", 400).toUtf8() +
                                                  "</office:document>"));
    // 250 real levels; the markup between them would add hundreds more if it were taken for elements.
    QByteArray tricky = flatHead;
    // Each round opens one real element, g. The <q>, <c>, <d> and <e> stand inside a quoted value,
    // a comment, character data and a processing instruction. <empty/> closes itself and must not
    // count either: in the innermost g it would make 252 levels, while 250 plus the root, 251, is
    // expected.
    for (int i = 0; i < 250; ++i)
        tricky += "<g a=\"x>y\" b='<q>'><!-- <c><c><c> --><![CDATA[<d><d>]]><?pi <e> ?><empty/>";
    tricky += QByteArray("</g>").repeated(250) + "</office:document>";
    // The declaration goes in front of the root element, after the XML declaration. It has a '>'
    // inside its brackets, so a scan that ended it at the first '>' would take the rest for text.
    tricky.insert(tricky.indexOf("<office:document"), "<!DOCTYPE x [<!ELEMENT g ANY>]>");
    ASSERT_TRUE(writeBytes(path("tricky.fodp"), tricky));
    // The outer group and 300 inner ones make 301 levels.
    ASSERT_TRUE(writeBytes(path("groups.rtf"), "{\\rtf1 " + QByteArray("{").repeated(300) + "x" +
                                                   QByteArray("}").repeated(300) + "}"));
    // An escaped brace is text and opens no group, so just the outer group counts.
    ASSERT_TRUE(writeBytes(path("braces.rtf"), "{\\rtf1 " + QByteArray("\\{").repeated(300) + "text}"));
    ASSERT_TRUE(writeBytes(path("page.pptx"), "<!DOCTYPE html><html><body><p>a web page</p></body></html>"));
    ASSERT_TRUE(writePackage(path("book.pptx"),
                             {{"[Content_Types].xml", contentTypes("spreadsheetml.sheet.main+xml")},
                              {"xl/workbook.xml", "<workbook><sheets><sheet name=\"a\"/></sheets></workbook>"}}));

    // Together the rows bracket the nesting limit: 251 levels must pass and 300 must be refused,
    // so kMaxNesting can move between 251 and 299 without a change here.
    const struct
    {
        const char* name;
        int kind;
        Problem problem;
        Damage damage;
        int nesting;  // -1: past kMaxNesting; -2: any (a damaged package is scanned until the damage)
    } cases[] = {
        {"shallow.docx", 0, Problem::None, Damage::None, 2 + 60},
        {"tables.docx", 0, Problem::TooDeep, Damage::None, -1},
        {"styles.docx", 0, Problem::TooDeep, Damage::None, -1},
        {"nobody.docx", 0, Problem::Damaged, Damage::NoMainPart, 0},
        {"nocontent.odp", 2, Problem::Damaged, Damage::NoMainPart, 0},
        {"flipped.docx", 0, Problem::Damaged, Damage::BadEntry, -2},
        {"eighteen.pptx", 2, Problem::Damaged, Damage::Truncated, 0},
        {"deep.fodp", 2, Problem::TooDeep, Damage::None, -1},
        {"tricky.fodp", 2, Problem::None, Damage::None, 251},
        {"groups.rtf", 0, Problem::TooDeep, Damage::None, -1},
        {"braces.rtf", 0, Problem::None, Damage::None, 1},
        {"page.pptx", 2, Problem::OtherKind, Damage::None, 0},
        {"book.pptx", 2, Problem::OtherKind, Damage::None, 2},
    };
    for (const auto& c : cases) {
        // Scan::Content asks for the full read that fills in nesting and finds damage inside
        // entries; the call at the end of the loop leaves it out and expects a nesting of 0.
        const Facts facts = inspect(path(c.name), Scan::Content);
        EXPECT_EQ(int(problemOf(facts, c.kind, path(c.name))), int(c.problem)) << c.name;
        EXPECT_EQ(int(facts.damage), int(c.damage)) << c.name;
        // Past the limit the exact count is left open, so a scan may stop as soon as it is too
        // deep. For tables.docx any number above kMaxNesting up to the real 302 passes.
        if (c.nesting == -1)
            EXPECT_GT(facts.nesting, kMaxNesting) << c.name;
        else if (c.nesting >= 0)
            EXPECT_EQ(facts.nesting, c.nesting) << c.name;
        // judge() has to agree with problemOf() on the same facts: a document is converted exactly
        // when no problem is found.
        EXPECT_EQ(int(judge(facts, c.kind, path(c.name))),
                  int(c.problem == Problem::None ? Verdict::Convert : Verdict::Unreadable))
            << c.name;
        // Without the scan nothing is read through: the head alone.
        EXPECT_EQ(inspect(path(c.name)).nesting, 0) << c.name;
    }
}

TEST(OfficeLimits, LimitsGrowWithTheDocumentAndTheLoadAndTheAnswerOutlastsTheExport)
{
    // The facts are filled in by hand, as the limits depend on size, pages and load and need no
    // file.
    Facts small;
    small.bytes = 10 * 1024;
    Facts large = small;
    large.bytes = 30ll * 1024 * 1024;
    large.pages = 100;
    // 10 KiB already gets the 4000 ms that one MiB gets, so small documents are not given a
    // fraction of it.
    EXPECT_EQ(OfficeLimits::documentAllowanceMs(small), 4000);
    // 30 MiB at 4000 ms and 100 pages at 1000 ms add up to 120000 + 100000 = 220000 ms.
    EXPECT_EQ(OfficeLimits::documentAllowanceMs(large), 30 * 4000 + 100 * 1000);
    EXPECT_EQ(OfficeLimits::exportLimitMs(small, 1), 54000);
    // The load multiplies the fixed 50000 ms and the document's allowance together: 3 * 270000 =
    // 810000 ms, still below the half-hour cap tested at the end.
    EXPECT_EQ(OfficeLimits::exportLimitMs(large, 3), 3 * (50000 + 220000));
    // Whoever waits for the answer must outlast the export, or it would give up on work still
    // within its limit. At load 20 the large document would need 5400000 ms, so this also covers
    // an export limit that is capped.
    for (const double load : {1.0, 2.5, 20.0})
        for (const Facts& facts : {small, large})
            EXPECT_GT(OfficeLimits::answerLimitMs(60000, facts, load), OfficeLimits::exportLimitMs(facts, load))
                << load;
    Facts huge;
    // 2^40 bytes are 1048576 MiB, and at 4000 ms each that is over 4 billion ms, more than 32 bits
    // hold; the pages add about 10^12 ms. The sum has to be formed in a wider type for the cap to
    // take effect.
    huge.bytes = 1ll << 40;
    huge.pages = 1 << 30;
    EXPECT_EQ(OfficeLimits::exportLimitMs(huge, 20), 30 * 60 * 1000);
}

}  // namespace
