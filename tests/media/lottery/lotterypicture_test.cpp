// The prize draw's pictures read back pixel by pixel: the winner lists laid
// out in their window and columns, measured and scrolled; the person view with
// its photo and name; the layers that stay as they are.

#include "tests/media/lottery/lotteryfixture.h"

#include <QCoreApplication>


using namespace lotterytest;

namespace {

QImage listImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage paintedList(VLotteryMediaItem& item, int layer, const QSize& size, qint64 scrolledMs = -1)
{
    QImage image = listImage(size.width(), size.height());
    item.paintList(image, layer, scrolledMs);
    return image;
}

class LotteryPicture : public ::testing::Test
{
protected:
    Participants people;
};

}  // namespace

TEST_F(LotteryPicture, ANarrowLayerIsLaidOutFiveHundredUnitsWideWithTheNameCentredInItsColumn)
{
    auto item = makeDraw(people.settings({"Ann.Lee.jpg"}, {{"A", 1, 0}}));
    setWinners(*item, "A", {{"A", {"Ann.Lee.jpg"}}});

    const QImage small = paintedList(*item, 1, {300, 200});
    const QImage reference = paintedList(*item, 1, {500, 333});
    const QRect name = boundsOf(small, kWinnerName, 12);
    const QRect wide = boundsOf(reference, kWinnerName, 12);
    ASSERT_FALSE(name.isNull());
    ASSERT_FALSE(wide.isNull());
    // At 500 units the one column is 480 wide from 10: the name is centred on 250.
    EXPECT_NEAR(wide.center().x(), 250, 4);
    // The 300 x 200 picture is the 500 x 333 one scaled by 0.6.
    EXPECT_NEAR(name.left(), wide.left() * 0.6, 3);
    EXPECT_NEAR(name.right(), wide.right() * 0.6, 3);
    EXPECT_NEAR(name.top(), wide.top() * 0.6, 3);
    EXPECT_NEAR(name.bottom(), wide.bottom() * 0.6, 3);
    small.save(QCoreApplication::applicationDirPath() + "/lottery_list_300x200.png");
}

TEST_F(LotteryPicture, LayersTooSmallForAListStayTransparent)
{
    auto item = makeDraw(people.settings({"a.png", "b.png"}, {{"A", 2, 0}}));
    setWinners(*item, "A", {{"A", {"a.png", "b.png"}}});
    const struct
    {
        QSize size;
        bool blank;
    } cases[] = {{{20, 300}, true}, {{300, 40}, true}, {{21, 300}, false}, {{300, 41}, false}, {{0, 0}, true}};
    for (const auto& c : cases) {
        for (int layer : {1, 2}) {
            QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(10, 200, 10));  // anything left from before
            item->paintList(image, layer, -1);
            if (c.blank) {
                EXPECT_TRUE(allTransparent(image)) << c.size.width() << "x" << c.size.height() << " layer " << layer;
            } else {
                // Cleared, and the prize's name at least partly drawn.
                EXPECT_FALSE(allTransparent(image)) << c.size.width() << "x" << c.size.height();
                EXPECT_TRUE(boundsOf(image, QColor(10, 200, 10), 4).isNull());
            }
        }
    }
}

TEST_F(LotteryPicture, SevenWinnersOnAWideLayerTakeThreeColumnsInThreeRows)
{
    const QStringList seven{"P1.png", "P2.png", "P3.png", "P4.png", "P5.png", "P6.png", "P7.png"};
    auto item = makeDraw(people.settings(seven, {{"A", 7, 0}}));
    setWinners(*item, "A", {{"A", seven}});
    EXPECT_EQ(item->prizeBlockHeight("A", 1), 548);
    EXPECT_EQ(item->prizeBlockHeight("A", 2), 548);
    EXPECT_EQ(item->allPrizesHeight(), 548);

    const QImage image = paintedList(*item, 1, {960, 700});
    image.save(QCoreApplication::applicationDirPath() + "/lottery_list_seven.png");
    const QVector<QPair<int, int>> rows = runsOf(image, kWinnerName, true, image.rect(), 12);
    ASSERT_EQ(rows.size(), 3);
    // The block is 548 high from its top edge at 36.
    EXPECT_LE(rows.last().second, 36 + 548);
    const QRect firstRow(0, rows[0].first, image.width(), rows[0].second - rows[0].first + 1);
    const QVector<QPair<int, int>> columns = runsOf(image, kWinnerName, false, firstRow, 12, 40);
    ASSERT_EQ(columns.size(), 3);
    const int columnWidth = (960 - 20) / 3;
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR((columns[k].first + columns[k].second) / 2.0, 10 + columnWidth * (k + 0.5), 6) << "column " << k;
    const QRect lastRow(0, rows[2].first, image.width(), rows[2].second - rows[2].first + 1);
    EXPECT_EQ(runsOf(image, kWinnerName, false, lastRow, 12, 40).size(), 1);
}

TEST_F(LotteryPicture, APrizeWithoutWinnersShowsOnlyItsNameAndTakesNoRoomInTheWholeList)
{
    auto item = makeDraw(people.settings({"a.png"}, {{"B", 2, 0}, {"A", 1, 0}}));
    setWinners(*item, "B", {{"A", {"a.png"}}});
    const QImage current = paintedList(*item, 1, {960, 600});
    EXPECT_FALSE(boundsOf(current, kPrizeName, 12).isNull());
    EXPECT_TRUE(boundsOf(current, kCount, 8).isNull());
    EXPECT_TRUE(boundsOf(current, kWinnerName, 12).isNull());
    EXPECT_EQ(item->prizeBlockHeight("B", 1), 0);

    EXPECT_EQ(item->allPrizesHeight(), 146 + 134);
    const QImage all = paintedList(*item, 2, {960, 600});
    // The same picture as a draw whose only prize is the one with a winner.
    Participants others;
    auto alone = makeDraw(others.settings({"a.png"}, {{"A", 1, 0}}));
    setWinners(*alone, "A", {{"A", {"a.png"}}});
    EXPECT_EQ(all, paintedList(*alone, 2, {960, 600}));
    EXPECT_FALSE(boundsOf(all, kCount, 8).isNull());
}

TEST_F(LotteryPicture, WinnersAreListedByTheirNameBeforeTheFirstDotWithoutSplittingACharacter)
{
    const struct
    {
        QString key;
        QString listed;
    } cases[] = {{"Ann.Lee.jpg", "Ann"},
                 {QStringLiteral("张三.李.png"), QStringLiteral("张三")},
                 {QStringLiteral("😀x.y.png"), QStringLiteral("😀x")},
                 {"noext", "noext"},
                 {".png", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(VLotteryMediaItem::listedName(c.key), c.listed) << c.key.toStdString();

    // Drawn: the list shows Ann exactly as a winner keyed "Ann" would be, and the
    // person view shows the participant's display name.
    auto item = makeDraw(people.settings({"Ann.Lee.jpg"}, {{"A", 1, 0}}));
    setWinners(*item, "A", {{"A", {"Ann.Lee.jpg"}}});
    Participants plain;
    auto reference = makeDraw(plain.settings({"Ann"}, {{"A", 1, 0}}));
    setWinners(*reference, "A", {{"A", {"Ann"}}});
    EXPECT_EQ(paintedList(*item, 1, {960, 600}), paintedList(*reference, 1, {960, 600}));
    const st_LotteryPersonStru* ann = item->drawData().settings.persons.find("Ann.Lee.jpg");
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->displayName, "Ann");
}

TEST_F(LotteryPicture, AScrollingListEntersAtTheBottomAndMovesUpAHundredUnitsASecond)
{
    auto item = makeDraw(people.settings({"a.png"}, {{"A", 1, 0}}));
    setWinners(*item, "A", {{"A", {"a.png"}}});
    const int H = 600, L = item->prizeBlockHeight("A", 1);
    ASSERT_EQ(L, 280);
    const QRect rest = boundsOf(paintedList(*item, 1, {960, H}), kPrizeName, 12);
    ASSERT_FALSE(rest.isNull());
    // Just scrolling: where it rests; 0.3 s later 30 units higher.
    EXPECT_EQ(boundsOf(paintedList(*item, 1, {960, H}, 0), kPrizeName, 12), rest);
    EXPECT_EQ(boundsOf(paintedList(*item, 1, {960, H}, 300), kPrizeName, 12).top(), rest.top() - 30);
    // Once it has left at the top (after L units) it comes in from the bottom:
    // 200 units later it is 200 units in.
    const QRect entering = boundsOf(paintedList(*item, 1, {960, H}, qint64(L + 200) * 10), kPrizeName, 12);
    EXPECT_EQ(entering.top(), rest.top() + H - 200);
    // All prizes scroll the same way on layer 2.
    const QRect all = boundsOf(paintedList(*item, 2, {960, H}, qint64(L + 200) * 10), kPrizeName, 12);
    EXPECT_EQ(all.top(), rest.top() + H - 200);
}

TEST_F(LotteryPicture, ThePersonViewFramesThePhotoUprightWithTheNameBeneath)
{
    auto item = makeDraw(people.settings({"Ann.Lee.jpg"}, {{"A", 1, 0}}, QSize(200, 150)));
    QImage image(960, 600, QImage::Format_ARGB32);
    item->paintPerson(image, "Ann.Lee.jpg");
    image.save(QCoreApplication::applicationDirPath() + "/lottery_person.png");
    const QRect red = boundsOf(image, QColor(220, 30, 30), 30);
    const QRect blue = boundsOf(image, QColor(30, 40, 220), 30);
    ASSERT_FALSE(red.isNull());
    ASSERT_FALSE(blue.isNull());
    // Upright: red above blue, the two halves one photo centred across the view.
    EXPECT_LT(red.bottom(), blue.top() + 2);
    EXPECT_NEAR(red.left(), blue.left(), 2);
    // The frame keeps 130 units left of the photo and 108 right of it, 100 above.
    EXPECT_NEAR((red.left() + red.right()) / 2.0, 480 + (130 - 108) / 2.0, 3);
    EXPECT_NEAR(red.top(), 100, 3);
    // A 200 x 150 picture in a room of 722 x 352 grows to fill it: 469 x 352.
    EXPECT_NEAR(red.width(), 469, 4);
    EXPECT_NEAR(blue.bottom() - red.top() + 1, 352, 4);
    // The name in its own colour below the frame, centred across, on the bottom edge.
    const QImage below = image.copy(0, blue.bottom() + 40, image.width(), image.height() - blue.bottom() - 40);
    const QRect name = boundsOf(below, kPersonName, 6);
    ASSERT_FALSE(name.isNull());
    EXPECT_NEAR(name.center().x(), 480, 6);
    EXPECT_GT(name.bottom() + blue.bottom() + 40, 580);

    // Someone who is not a participant: a clear picture.
    item->paintPerson(image, "nobody.png");
    EXPECT_TRUE(boundsOf(image, QColor(220, 30, 30), 30).isNull());
}

TEST_F(LotteryPicture, AnEmptyPoolLeavesTheRollingViewAsItWas)
{
    auto item = makeDraw(people.settings({}, {{"A", 1, 0}}));
    QImage image(960, 600, QImage::Format_ARGB32);
    image.fill(QColor(1, 2, 3));
    const QImage before = image.copy();
    item->paintRolling(image);
    EXPECT_EQ(image, before);

    auto full = makeDraw(people.settings({"a.png"}, {{"A", 1, 0}}));
    full->paintRolling(image);
    EXPECT_FALSE(boundsOf(image, QColor(220, 30, 30), 30).isNull());
}

TEST_F(LotteryPicture, DegenerateSizesPaintNothingAndEnd)
{
    auto item = makeDraw(people.settings({"a.png"}, {{"A", 1, 0}}));
    setWinners(*item, "A", {{"A", {"a.png"}}});
    for (const QSize picture : {QSize(0, 0), QSize(0, 100), QSize(100, 0), QSize(200, 150)}) {
        {
            QMutexLocker locker(&item->drawData().mutex);
            item->drawData().pictureSize = picture;
        }
        for (const QSize size : {QSize(0, 0), QSize(1, 1), QSize(10, 10), QSize(20, 20), QSize(239, 249), QSize(1, 600)}) {
            QImage image(size, QImage::Format_ARGB32);
            item->paintPerson(image, "a.png");
            item->paintTitle(image);
            item->paintRolling(image);
            item->paintList(image, 1, 12345);
            item->paintList(image, 2, 12345);
        }
    }
    // A layer image that is not there measures as one column.
    {
        QMutexLocker locker(&item->drawData().mutex);
        item->drawData().layers[1].image = QImage();
    }
    EXPECT_EQ(item->prizeBlockHeight("A", 1), 146 + 134);
}

TEST_F(LotteryPicture, TheTitleViewShowsTheTitlePictureInTheUpperMiddle)
{
    auto item = makeDraw(people.settings({}, {{"A", 1, 0}}));
    QImage image(960, 600, QImage::Format_ARGB32);
    image.fill(Qt::red);
    item->paintTitle(image);
    image.save(QCoreApplication::applicationDirPath() + "/lottery_title.png");
    const QImage title(QStringLiteral(":/control/Resources/control/icon_img_choujiang.png"));
    ASSERT_FALSE(title.isNull());
    QRect drawn;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                drawn |= QRect(x, y, 1, 1);
    EXPECT_TRUE(QRect(104, 0, title.width(), title.height()).contains(drawn));
    EXPECT_GT(drawn.width(), title.width() * 9 / 10);
    EXPECT_EQ(image.pixel(104 + title.width() / 2, 3 * 600 / 4 + 100), 0u);  // cleared below the picture
}
