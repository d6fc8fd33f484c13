// The table editor as the library's entry opens it, with the program's
// start-up wiring: the page runs in its frame ("表格", Ok and Cancel, Ok the
// default) on the item's table; text typed into a cell reaches the item with
// Ok through the table setting command; Cancel applies nothing. Screenshots
// of the editor go into the build folder.
#include "tests/panels/table/item/tableitemfixture.h"

#include "commands/tablecommands.h"
#include "core/safeobject.h"
#include "media/table/tablemediaitem.h"
#include "panels/medialib/kindpages.h"
#include "panels/medialib/mediapageservices.h"
#include "tests/panels/medialib/mediadisplaywidgetfixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

using namespace TableTest;

namespace {

class TablePage : public TableFixture
{
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        container = std::make_unique<TestContainer>();
        table = std::make_unique<VTableMediaItem>(VSafeObjectRegistry::createGuid());
    }
    void TearDown() override
    {
        container.reset();
        table.reset();
        TableFixture::TearDown();
    }
    // Types text into the cell through its editor, as the operator does.
    static void typeInto(VTableView* view, int row, int column, const QString& text)
    {
        const QModelIndex index = view->model()->index(row, column);
        const QPoint at = view->visualRect(index).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        QLineEdit* editor = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = view->viewport()->findChild<QLineEdit*>()) != nullptr; },
                                    10000));
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits the editor's text from the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return index.data().toString() == text; }, 10000));
    }

    std::unique_ptr<TestContainer> container;
    std::unique_ptr<VTableMediaItem> table;
};

TEST_F(TablePage, TheLibraryEntryOpensTheEditorAndOkHandsTheTableToTheItem)
{
    ASSERT_NE(kindPages().find(VTableMediaItem::kMediaType, E_KindPage::Settings), nullptr)
        << "registered at start-up";
    ASSERT_TRUE(tableMediaServices().renderTable) << "filled at start-up";
    ASSERT_TRUE(table->setTableData(asymmetricTable(6, 5)));
    auto* entry = new TestEntry(container.get());
    entry->setMediaItem(table.get());
    bool shown = false;
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
        shown = true;
        EXPECT_EQ(frame->windowTitle(), u("表格"));
        EXPECT_EQ(frame->defaultButton(), UiTest::buttonWithCode(frame, VFrameDialog::Ok));
        auto* form = frame->findChild<VTableForm*>();
        ASSERT_NE(form, nullptr);
        VTableView* view = form->tableView();
        EXPECT_EQ(view->rowCount(), 6) << "the item's table";
        EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("columnCount"))->text(), "5");
        typeInto(view, 2, 1, QStringLiteral("Ostrevane"));
        EXPECT_EQ(view->model()->index(2, 1).data().toString(), "Ostrevane");
        // A merged area of two rows and two columns below the typed cell.
        view->selectionModel()->select(QItemSelection(view->model()->index(3, 1), view->model()->index(4, 2)),
                                       QItemSelectionModel::ClearAndSelect);
        form->findChild<QPushButton*>(QStringLiteral("merge"))->click();
        QTest::qWait(100);
        wrapper->grab().save(UiTest::screenshotPath("table_editor_page.png"));
        form->renderImage().save(UiTest::screenshotPath("table_editor_picture.png"));
        UiTest::buttonWithCode(frame, VFrameDialog::Ok)->click();
    });
    entry->showSettings();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(link.types().contains(CmdImpl::Media::TableSetting::Type));
    VTableForm check(table->tableData(), nullptr);
    EXPECT_EQ(check.tableView()->model()->index(2, 1).data().toString(), "Ostrevane");
    EXPECT_EQ(check.tableView()->model()->index(0, 0).data().toString(), "TOP");
}

TEST_F(TablePage, CancelAppliesNothing)
{
    const QByteArray data = asymmetricTable();
    ASSERT_TRUE(table->setTableData(data));
    VPageFrame frame;
    frame.title = u("表格");
    frame.buttons = VFrameDialog::Ok | VFrameDialog::Cancel;
    frame.defaultButton = VFrameDialog::Ok;
    frame.resizeBorder = 0;
    frame.size = QSize(1000, 600);
    UiTest::whenShown([&](QDialog*, VFrameDialog* f) {
        auto* form = f->findChild<VTableForm*>();
        ASSERT_NE(form, nullptr);
        form->tableView()->setRowCount(2);
        UiTest::buttonWithCode(f, VFrameDialog::Cancel)->click();
    });
    const VKindPage* page = kindPages().find(VTableMediaItem::kMediaType, E_KindPage::Settings);
    EXPECT_FALSE(page->run(&window, table.get(), frame));
    EXPECT_EQ(table->tableData(), data);
    EXPECT_TRUE(link.commands.isEmpty());
}

}  // namespace
