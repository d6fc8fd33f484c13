// The office rows of the program-file page on a text document made by the
// office suite and converted by the real runner, placed in a program on the
// real engine: the page buttons and the page field turn the document (clamped
// to its pages) and the field follows the page shown; the start page is
// clamped to the document's pages; every edit goes to the peers as a command.
#include "commands/officecommands.h"
#include "media/office/wordmediaitem.h"
#include "model/programofficeitem.h"
#include "tests/media/office/items/officeitemsfixture.h"
#include "tests/panels/properties/filepageenginefixture.h"

#include "ui/uilib/toolbutton.h"

#include <QSpinBox>

using namespace filepagetest;

namespace {

#ifdef OST_HAVE_RUNNER
class OfficeFilePage : public FilePageEngineTest
{
protected:
    // The page field's text after typing text and Enter.
    QString typePage(const QString& text)
    {
        QLineEdit* field = ui().lineEdit_page;
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        drain();
        return field->text();
    }

    // The page commands sent to the peers: "type:page index" for a page
    // change, "type:previous" for a turn.
    QStringList pageCommandsSent() const
    {
        QStringList out;
        for (const PeerRecorder::Sent& s : m_peers.sent()) {
            const VDataPack pack = VDataPack::fromBase64(s.packText);
            if (s.typeId == CmdImpl::Media::OfficeChanagePage::Type) {
                int index = -1;
                VDataPack::unpackArg<1>(pack, index);
                out << QStringLiteral("%1:%2").arg(s.typeId).arg(index);
            } else if (s.typeId == CmdImpl::Media::OfficePrevNext::Type) {
                bool previous = false;
                VDataPack::unpackArg<1>(pack, previous);
                out << QStringLiteral("%1:%2").arg(s.typeId).arg(previous ? "prev" : "next");
            }
        }
        return out;
    }
};

TEST_F(OfficeFilePage, ThePageRowsTurnARealDocumentAndFollowItsPage)
{
    using OfficeTest::documents;
    ASSERT_TRUE(documents().error.isEmpty()) << documents().error.toStdString();
    const QString path = OfficeTest::copyDocument(documents().threePages, QDir(m_dir.path()), "minutes.docx");
    auto* word = dynamic_cast<VWordImageMediaItem*>(enginetest::addLibraryFile(path));
    ASSERT_NE(word, nullptr);
    ASSERT_TRUE(OfficeTest::waitFor([&] { return word->initState() != InitOpening; }, 90000));
    ASSERT_EQ(word->initState(), InitReady) << word->info().excp.toStdString();
    ASSERT_TRUE(OfficeTest::waitFor([&] { return word->pageCount() == 3; }, 60000));

    auto* office = dynamic_cast<VProgramOfficeFileItem*>(place(word));
    ASSERT_NE(office, nullptr) << "the document is placed as an office file item";
    bind(office);
    ASSERT_TRUE(ui().frame_pageTurning->isVisibleTo(m_page.get()));
    ASSERT_TRUE(ui().frame_startPage->isVisibleTo(m_page.get()));
    EXPECT_EQ(ui().lineEdit_page->text(), QStringLiteral("1"));
    m_peers.clear();

    // Next, previous, and previous on the first page (the last one).
    QTest::mouseClick(ui().btnNextPage, Qt::LeftButton);
    drain();
    EXPECT_EQ(word->currentPage(), 1);
    EXPECT_TRUE(waitFor([&] { return ui().lineEdit_page->text() == QStringLiteral("2"); }, 10000))
        << ui().lineEdit_page->text().toStdString();
    QTest::mouseClick(ui().btnPrevPage, Qt::LeftButton);
    QTest::mouseClick(ui().btnPrevPage, Qt::LeftButton);
    drain();
    EXPECT_EQ(word->currentPage(), 2);
    EXPECT_TRUE(waitFor([&] { return ui().lineEdit_page->text() == QStringLiteral("3"); }, 10000));
    EXPECT_EQ(office->currentPage(), 3);

    // The page field: clamped to the first and to the last page.
    struct Typed
    {
        const char* text;
        const char* shown;
        int index;
    };
    const Typed typed[] = {{"2", "2", 1}, {"0", "1", 0}, {"50", "3", 2}};
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(typePage(QString::fromLatin1(t.text)), QString::fromLatin1(t.shown));
        EXPECT_EQ(word->currentPage(), t.index);
    }
    EXPECT_EQ(pageCommandsSent(), (QStringList{"231:next", "231:prev", "231:prev", "232:1", "232:0", "232:2"}));

    // The start page: a page beyond the document's three is its last.
    m_peers.clear();
    QTest::mouseClick(ui().btnSpecifyStartPage, Qt::LeftButton);
    drain();
    QSpinBox* spin = ui().spinBox_startPage;
    ASSERT_TRUE(spin->isVisibleTo(m_page.get()));
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("9"));
    drain();
    EXPECT_EQ(spin->value(), 3);
    EXPECT_TRUE(office->record().enableSpecifyStartPage);
    EXPECT_EQ(office->startPage(), 3);
    QStringList settings;
    for (const PeerRecorder::Sent& s : m_peers.sent())
        if (s.typeId == 515) {
            QString guid;
            bool specify = false;
            int page = 0;
            VDataPack::unpackArgs(VDataPack::fromBase64(s.packText), guid, specify, page);
            EXPECT_EQ(guid, office->guid());
            settings << QStringLiteral("%1:%2").arg(int(specify)).arg(page);
        }
    ASSERT_FALSE(settings.isEmpty());
    EXPECT_EQ(settings.last(), QStringLiteral("1:3"));

    QTest::qWait(50);
    EXPECT_TRUE(m_page->grab().save(UiTest::screenshotPath("office_file_page_rows.png")));
}
#endif

}  // namespace
