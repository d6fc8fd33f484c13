/*
 * Drives the two widgets that show a project record, the list row and the thumbnail tile, with
 * real mouse and hover events. Each case builds its widget from the same record, shows it so that
 * layout and input work, then reads labels and counts the open and delete signals. A click on the
 * delete button must not also open the project.
 */
#include "guitestkit.h"
#include "ui/uilib/fileitemwidgets.h"
#include "ui/uilib/toolbutton.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The path does not exist on purpose: the row's missing-file warning depends on it.
StartInfo record()
{
    return StartInfo{"Show.orv", "/nonexistent/folder/Show.orv", QString(), "2020-01-02 10:11:12"};
}

}  // namespace

TEST(FileItems, RowShowsTheBaseNameUntilLaidOutInItsList)
{
    // Never shown, so no layout has run and the label keeps the name without its suffix.
    VFileItemWidget alone(record(), 3);
    EXPECT_EQ(alone.label_name->text(), "Show");
    EXPECT_EQ(alone.label_name->toolTip(), "Show");
    EXPECT_EQ(alone.label_time->text(), QStringLiteral("最近修改时间: 2020-01-02 10:11:12"));

    QWidget page;
    page.resize(700, 200);
    auto* list = new QWidget(&page);
    auto* layout = new QVBoxLayout(list);
    auto* row = new VFileItemWidget(record(), 3, list);
    layout->addWidget(row);
    QSignalSpy opens(row, &VFileItemWidget::openProject);
    QSignalSpy deletes(row, &VFileItemWidget::deleteWidget);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Once laid out, the label carries the full file name, while the tooltip keeps the base name.
    EXPECT_EQ(row->label_name->text(), "Show.orv");
    EXPECT_EQ(row->label_name->toolTip(), "Show");

    QTest::mouseClick(row->btnDelete, Qt::LeftButton);
    EXPECT_EQ(deletes.count(), 1);
    // The signal hands back the number given to the constructor, here 3.
    EXPECT_EQ(deletes.at(0).at(0).toInt(), 3);
    EXPECT_EQ(opens.count(), 0) << "the button takes the release";

    // Pressed inside but released at x = -5, outside the row, which must not count as a click.
    QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, QPoint(-5, 5));
    EXPECT_EQ(opens.count(), 0);
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(opens.count(), 1);
    EXPECT_EQ(opens.at(0).at(0).value<StartInfo>().path, record().path);

    // A project file that is gone: a warning instead of the file manager.
    QString shownText;
    // Registered before the call below, since the warning blocks until it is closed; reject() is
    // what lets that call return.
    UiTest::whenShown([&](QDialog* wrapper, VFrameDialog*) {
        for (QLabel* l : wrapper->findChildren<QLabel*>())
            shownText += l->text();
        wrapper->reject();
    });
    row->onOpenProjectFilePath();
    EXPECT_TRUE(shownText.contains(QStringLiteral("工程文件不存在!")));
}

TEST(FileItems, TileSpacesTheTimeAndFramesOnHover)
{
    // A static hook shared by all tiles, so it is set before the tile is built and cleared at the
    // end, or later tests would still run this lambda.
    VFileThumbItemWidget::cachedThumbnail = [](const QString&) { return QString(); };
    VFileThumbItemWidget tile(record(), 1);
    // The single space between date and time becomes three.
    EXPECT_EQ(tile.label_time->text(), "2020-01-02   10:11:12");
    EXPECT_EQ(tile.toolTip(), "Show.orv");
    EXPECT_FALSE(tile.thumbnail().isNull()) << "the placeholder";
    QSignalSpy deletes(&tile, &VFileThumbItemWidget::deleteWidget);
    QSignalSpy opens(&tile, &VFileThumbItemWidget::openProject);
    tile.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    QTest::mouseClick(tile.pushButton_delete, Qt::LeftButton);
    EXPECT_EQ(deletes.count(), 1);
    EXPECT_EQ(opens.count(), 0);
    // Sent directly, so the border colour does not depend on where the real pointer is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&tile, &enter);
    EXPECT_EQ(tile.borderColor(), QColor(100, 100, 255));
    tile.grab().save(UiTest::screenshotPath("fileitem_tile.png"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&tile, &leave);
    EXPECT_EQ(tile.borderColor(), QColor(Qt::black));
    VFileThumbItemWidget::cachedThumbnail = nullptr;
}
