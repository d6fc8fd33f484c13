// The library tile: its bar by media kind, its colours and pictures by item
// state, preplan badges, renaming in place, the drag it starts and, on the
// real engine, the preview of a video drawn into the tile's own window.

#include "commands/enginehelpers.h"
#include "ui/guitestkit.h"

#include "core/commandmanager.h"
#include "core/invoker.h"
#include "core/packargs.h"
#include "core/safeobject.h"
#include "media/coremedia.h"
#include "media/mediadrag.h"
#include "media/mediagroup.h"
#include "media/mediamanager.h"
#include "media/office/officemedia.h"
#include "media/preplanmediaitem.h"
#include "panels/medialib/medialibservices.h"
#include "panels/medialib/mediapageservices.h"
#include "panels/medialib/mediaplayarea.h"
#include "panels/medialib/mediaplayerwidget.h"
#include "panels/medialib/mediaplaycontainer.h"
#include "ui/playprogressbar.h"
#include "ui/tipdlg.h"
#include "ui/uilib/toolbutton.h"
#include "ui/widgetsubclasses.h"
#include "tests/preplangroupnames.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// A library item of any kind, with the icon and colour a kind would give it.
class KindItem : public VCoreFileMediaItemBase
{
public:
    // Each item gets a fresh guid, so two items with the same name and type are still distinct to
    // the registry.
    KindItem(int type, const QString& name) : VCoreFileMediaItemBase(type, VSafeObjectRegistry::createGuid(), name)
    {
        m_iconPath = QStringLiteral(":/mediaitem/Resources/mediaItem/icon_mp3_bokong.png");
        // Pixel checks in the state tests compare with exactly this colour, for instance at (2, 2)
        // of a ready tile. Change it here and the expected values must change too.
        m_kindColor = QColor(10, 120, 200);
        // The mime type does not follow the type argument: a picture made here carries the video
        // type as well.
        m_mimeType = QStringLiteral("vmedia/video");
    }
    // Ignores the engine and returns 0, so tiles can be tested without one. The tests choose an
    // item's state themselves through the two setters made public below.
    int openCore(VEngineObject*) override { return 0; }
    using VCoreMediaCreator::setInitState;
    using VCoreMediaCreator::setSourceState;
};

// The caller owns the item, while a tile is only handed a bare pointer to it. The tests therefore
// declare the item before its tile, so that the tile is destroyed first. The duration is in
// milliseconds.
std::unique_ptr<KindItem> makeItem(int type, const QString& name = QStringLiteral("clip.mp4"), qint64 duration = 60000)
{
    auto item = std::make_unique<KindItem>(type, name);
    item->info().duration = duration;
    return item;
}

// A shown tile of the tile view's size.
std::unique_ptr<VMediaPlayerWidget> makeTile(VMediaItemBase* item, bool compact = false)
{
    // Without a parent the tile is a window of its own, and the returned pointer is its only
    // owner.
    auto tile = std::make_unique<VMediaPlayerWidget>(nullptr);
    tile->resize(185, 150);
    tile->setCompact(compact);
    // Binding has to succeed here. A tile without an item cannot be had from this helper; the
    // delete test gets one through a play container instead.
    EXPECT_TRUE(tile->setMediaItem(item));
    tile->show();
    // Visibility checks and screen grabs made right after this call depend on the window being up
    // already.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(tile.get()));
    return tile;
}

// Looks through the whole child tree for a matching object name and type and gives null when there
// is none. Several callers use the result unchecked, so the names in these tests have to follow
// the widget's own object names.
template <class T>
T* part(VMediaPlayerWidget* tile, const char* name)
{
    return tile->findChild<T*>(QLatin1String(name));
}

// A child that does not exist counts as hidden, so a false result does not prove that the name is
// right. The visibility is the effective one: a child inside a hidden frame is hidden as well.
bool shown(VMediaPlayerWidget* tile, const char* name)
{
    auto* widget = part<QWidget>(tile, name);
    return widget && widget->isVisible();
}

QString nameStyle(VMediaPlayerWidget* tile)
{
    return part<QLabel>(tile, "label_filename_2")->styleSheet();
}

QImage playAreaPicture(VMediaPlayerWidget* tile)
{
    // grab() runs the widget's paint code into a pixmap and does not read the screen. A window
    // that was not repainted in time goes unnoticed here; the thumbnail test reads the screen for
    // that reason.
    return tile->playArea()->grab().toImage();
}

void saveScreenshot(const QImage& image, const QString& name)
{
    // The directory macro is a string literal joined with the slash at compile time. The result of
    // save() is ignored, so a picture that cannot be written does not fail a test.
    image.save(QStringLiteral(OST_SCREENSHOT_DIR "/") + name);
}

// Style sheets are compared as whole strings, so even a changed order or an added space in the
// tile's style makes the checks fail.
const QString kRed = QStringLiteral("color:red;background:transparent;");
const QString kWhite = QStringLiteral("color:white;background:transparent;");

} // namespace

TEST(MediaPlayerWidget, BarShowsTheControlsOfEachKind)
{
    struct Case
    {
        const char* kind;
        int type;
        // One flag may cover two widgets: stop stands for the stop button and the progress bar,
        // pages for both page buttons.
        bool stop, duration, del, edit, pages, typeIcon;
    };
    const Case cases[] = {
        {"video", 0x1, true, true, true, false, false, true},
        {"audio", 0x2, true, true, true, false, false, true},
        {"picture", 0x4, false, false, true, false, false, true},
        {"screen capture", 0x8, false, true, true, false, false, true},
        {"playlist", 0x400, false, true, true, false, false, true},
        {"PowerPoint", 0x40, false, false, true, false, true, true},
        {"Excel", 0x8000, false, false, true, false, true, true},
        {"subtitle", 0x10, false, false, true, true, false, true},
        {"analogue clock", 0x200000, false, false, true, true, false, true},
        {"tool entry", 0x10000, false, false, false, false, false, true},
        {"effect entry", 0x2000000, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The duration is chosen so that hours, minutes and seconds all differ: 3723000 ms are
        // 3723 s, that is 3600 + 120 + 3, shown as 01:02:03.
        auto item = makeItem(c.type, QStringLiteral("名字.mp4"), 3723000);
        auto tile = makeTile(item.get());
        EXPECT_EQ(shown(tile.get(), "btnStop"), c.stop);
        EXPECT_EQ(shown(tile.get(), "progressbar"), c.stop);
        EXPECT_EQ(shown(tile.get(), "label_duration"), c.duration);
        EXPECT_EQ(shown(tile.get(), "btnDelete"), c.del);
        EXPECT_EQ(shown(tile.get(), "btnEdit"), c.edit);
        EXPECT_EQ(shown(tile.get(), "btnPrevPage"), c.pages);
        EXPECT_EQ(shown(tile.get(), "btnNextPage"), c.pages);
        EXPECT_EQ(shown(tile.get(), "label_type"), c.typeIcon);
        // The name is visible for every kind in the table and the KV label for none, so neither
        // has a column.
        EXPECT_TRUE(shown(tile.get(), "label_filename_2"));
        EXPECT_FALSE(shown(tile.get(), "label_KV"));
        EXPECT_EQ(part<QLabel>(tile.get(), "label_filename_2")->text(), QStringLiteral("名字.mp4"));
        EXPECT_EQ(part<QLabel>(tile.get(), "label_filename_2")->toolTip(), QStringLiteral("名字.mp4"));
        // Checked for every case, including those that hide the label: the text is filled in
        // whether or not it is shown.
        EXPECT_EQ(part<QLabel>(tile.get(), "label_duration")->text(), QStringLiteral("01:02:03"));
        if (c.typeIcon) {
            EXPECT_FALSE(part<QLabel>(tile.get(), "label_type")->pixmap(Qt::ReturnByValue).isNull());
        } else {
            // With no type icon beside it, the name is centred.
            EXPECT_TRUE(part<QLabel>(tile.get(), "label_filename_2")->alignment() & Qt::AlignHCenter);
        }
    }
}

TEST(MediaPlayerWidget, CompactTileNeverShowsThePreviewControls)
{
    // A video is a kind that shows both controls in a normal tile, so their absence here comes
    // from the compact mode alone.
    auto video = makeItem(0x1);
    auto tile = makeTile(video.get(), true);
    EXPECT_FALSE(shown(tile.get(), "btnStop"));
    EXPECT_FALSE(shown(tile.get(), "progressbar"));
    EXPECT_TRUE(shown(tile.get(), "btnDelete"));
    // A later refresh keeps them hidden.
    tile->onItemIconChanged();
    EXPECT_FALSE(shown(tile.get(), "btnStop"));
    EXPECT_FALSE(shown(tile.get(), "progressbar"));
    // The lower frame shrinks to the info row's minimum height plus 10 pixels, leaving no room
    // reserved for the hidden controls.
    EXPECT_EQ(part<QFrame>(tile.get(), "frame_2")->height(), part<QFrame>(tile.get(), "frame_info")->minimumHeight() + 10);
}

TEST(MediaPlayerWidget, ItemStatesColourTheNamesAndPaintThePlayArea)
{
    struct Case
    {
        const char* state;
        int init, source;
        QString style;
        // The loop reads this colour at (2, 2), near the top-left corner and clear of icon and
        // text. The failed case has its own checks and does not use it.
        QRgb centre;  // the play area's centre pixel
        const char* duration;
    };
    const Case cases[] = {
        {"ready", InitReady, SourcePresent, kWhite, qRgb(10, 120, 200), "00:00:42"},
        {"opening", InitOpening, SourcePresent, kWhite, qRgb(0, 0, 0), "00:00:42"},
        // A file that cannot be played has no length to show (its record
        // holds the stored default, not a measured one).
        {"failed", InitFailed, SourcePresent, kRed, 0, "未知"},
        {"missing", InitReady, SourceMissing, kRed, qRgb(10, 120, 200), "00:00:42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        auto item = makeItem(0x1, QStringLiteral("clip.mp4"), 42000);
        // Both states are set before the tile exists, so this covers what a tile shows on binding;
        // later changes are covered by the refresh test.
        item->setInitState(c.init);
        item->setSourceState(c.source);
        auto tile = makeTile(item.get());
        EXPECT_EQ(nameStyle(tile.get()), c.style);
        EXPECT_EQ(part<QLabel>(tile.get(), "label_duration")->styleSheet(), c.style);
        EXPECT_EQ(part<QLabel>(tile.get(), "label_duration")->text(), QString::fromUtf8(c.duration));
        const QImage picture = playAreaPicture(tile.get());
        saveScreenshot(picture, QStringLiteral("medialib_tile_%1.png").arg(QLatin1String(c.state)));
        if (c.init == InitFailed) {
            // The damaged-file icon over black: both show.
            EXPECT_EQ(picture.pixel(2, 2), qRgb(0, 0, 0));
            // Counts the pixels that are not black. More than 100 of them mean that the icon was
            // really drawn over the background.
            int drawn = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    drawn += picture.pixel(x, y) != qRgb(0, 0, 0);
            EXPECT_GT(drawn, 100);
        } else {
            // A missing file changes only the text colour: its play area keeps the kind's colour,
            // just like a ready one, while an opening item is black.
            EXPECT_EQ(picture.pixel(2, 2), c.centre);
        }
        if (c.init == InitOpening) {
            // "加载中..." in white over black.
            bool white = false;
            // Only the middle row is scanned, which the centred text crosses. A grey value above
            // 200 passes for white and allows for smoothed glyph edges.
            for (int x = 0; x < picture.width() && !white; ++x)
                white = qGray(picture.pixel(x, picture.height() / 2)) > 200;
            EXPECT_TRUE(white);
        }
    }
}

TEST(MediaPlayerWidget, APictureWhoseThumbnailCameFirstLeavesLoadingOnScreenWhenReady)
{
    // A picture's thumbnail is read before the file has been probed: the tile
    // is told of the thumbnail while the item still opens, and of the state
    // only afterwards. The window system's copy of the play area must follow.
    auto item = makeItem(0x4, QStringLiteral("still.png"));
    item->setInitState(InitOpening);
    auto tile = makeTile(item.get());
    QScreen* screen = tile->screen();
    // winId() makes the play area a native window, so that the screen grab below can read it by
    // itself.
    const WId window = tile->playArea()->winId();
    // Reads what the window system holds, not what the widget would paint now. The conversion to
    // RGB32 gives each pixel full alpha, which the comparisons with qRgb() need.
    const auto onScreen = [&] { return screen->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32); };
    // Loading is recognised by a black corner together with near-white text somewhere in the
    // middle row. Either sign alone could belong to another state.
    const auto loadingShown = [](const QImage& image) {
        bool white = false;
        for (int x = 0; x < image.width() && !white; ++x)
            white = qGray(image.pixel(x, image.height() / 2)) > 200;
        return image.pixel(2, 2) == qRgb(0, 0, 0) && white;
    };
    // Loading must really have reached the screen first; otherwise the later check would not show
    // that anything was replaced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadingShown(onScreen()); }, 5000)) << "the tile shows loading first";

    QPixmap thumbnail(40, 30);
    thumbnail.fill(QColor(0, 200, 0));
    // The order matters: the thumbnail arrives while the item still opens, and the wait after it
    // lets that repaint finish. Only then does the state change, so the change has to bring about
    // a repaint of its own.
    item->setThumbnail(thumbnail, true);
    QTest::qWait(100);
    item->setInitState(InitReady);
    const QPoint middle(tile->playArea()->width() / 2, tile->playArea()->height() / 2);
    // From here on this local image hides the helper function shown() within the test.
    QImage shown;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shown = onScreen();
            // Both pixels are needed: green in the middle proves the thumbnail, and the kind's
            // colour in the corner proves that the black loading background has gone.
            return shown.pixel(middle) == qRgb(0, 200, 0) && shown.pixel(2, 2) == qRgb(10, 120, 200);
        },
        5000))
        << "the play area still shows loading once the picture is ready";
    saveScreenshot(shown, QStringLiteral("medialib_tile_picture_ready.png"));
}

TEST(MediaPlayerWidget, RefreshFollowsTheItemsStateChanges)
{
    auto item = makeItem(0x1);
    auto tile = makeTile(item.get());
    EXPECT_EQ(nameStyle(tile.get()), kWhite);
    // Setting the state is not relied on to reach the tile: the test calls the tile's handler
    // itself after each change.
    item->setSourceState(SourceMissing);
    tile->onMediaStateChanged();
    EXPECT_EQ(nameStyle(tile.get()), kRed);
    item->setSourceState(SourcePresent);
    tile->onMediaStateChanged();
    EXPECT_EQ(nameStyle(tile.get()), kWhite);
}

// An office document that opens again when told to, its conversion held by the test.
class RetriedDocument : public VOfficeMedia
{
public:
    // The path leads nowhere on purpose, as no conversion runs: the test reports its outcome
    // through onConvertFailed() and onConvertDone().
    RetriedDocument()
        : VOfficeMedia(8192, VSafeObjectRegistry::createGuid(), QStringLiteral("/nonexistent/report.docx"), false,
                       10000)
    {
    }
    // Counts the call and reports a successful start without doing anything more. The document
    // therefore stays in the opening state until the test reports a result.
    bool openDocument() override
    {
        ++opens;
        return true;
    }
    int pageCount() const override { return 1; }
    void showSettings(QWidget*) override {}
    int opens = 0;
};

// A failed office document's tile tells why and offers a retry: the button
// opens the document again, goes away while it opens and stays away once it
// converted; a document that fails again offers it again.
TEST(MediaPlayerWidget, AFailedOfficeDocumentSaysWhyAndOffersARetry)
{
    RetriedDocument document;
    // The document fails before the tile is made, so the retry button has to appear from binding
    // alone.
    document.onConvertFailed(QStringLiteral("转换失败，超时!"));
    auto tile = makeTile(&document);
    ASSERT_TRUE(tile->retryButton());
    EXPECT_TRUE(tile->retryButton()->isVisible());
    EXPECT_TRUE(tile->retryButton()->toolTip().contains(QStringLiteral("转换失败，超时!")));
    // Both rectangles are relative to the parent widget, so this comparison needs the button and
    // the play area to share one parent.
    EXPECT_TRUE(tile->playArea()->geometry().contains(tile->retryButton()->geometry()));
    QImage picture = playAreaPicture(tile.get());
    // The reason in light red in the band above the damaged-file icon.
    int reasonPixels = 0;
    // Only the top third is searched. Asking for low green as well as high red leaves out white
    // text, whose green is high too.
    for (int y = 0; y < picture.height() / 3; ++y)
        for (int x = 0; x < picture.width(); ++x)
            reasonPixels += qRed(picture.pixel(x, y)) > 150 && qGreen(picture.pixel(x, y)) < 150;
    EXPECT_GT(reasonPixels, 20);
    tile->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/medialib_tile_office_retry.png"));

    QTest::mouseClick(tile->retryButton(), Qt::LeftButton);
    // Checked directly after the click, with no event loop in between: the retry opens the
    // document before the click handler returns.
    EXPECT_EQ(document.opens, 1);
    EXPECT_EQ(document.initState(), InitOpening);
    EXPECT_FALSE(tile->retryButton()->isVisible());
    // A second failure brings the button back, so a retry can be repeated. The next click raises
    // the count of openings to 2.
    document.onConvertFailed(QStringLiteral("启动转换器失败!!"));
    EXPECT_TRUE(tile->retryButton()->isVisible());
    QTest::mouseClick(tile->retryButton(), Qt::LeftButton);
    document.onConvertDone(QSize(800, 600));
    EXPECT_EQ(document.opens, 2);
    EXPECT_EQ(document.initState(), InitReady);
    EXPECT_FALSE(tile->retryButton()->isVisible());

    // Other kinds never show it, failed or not.
    auto video = makeItem(0x1);
    video->setInitState(InitFailed);
    auto videoTile = makeTile(video.get());
    EXPECT_FALSE(videoTile->retryButton()->isVisible());
}

// A failed item's reason is never cut inside a word: it is wrapped whole at
// word ends in a smaller type where needed, and one too long for the tile
// ends in an ellipsis while the tile's tip gives it whole.
TEST(MediaPlayerWidget, AFailedItemsReasonIsShownWholeOrEndsInAnEllipsisWithTheWholeInTheTip)
{
    // The upper part of a tile's picture, above its retry button.
    const QSize area(173, 52);
    struct Case
    {
        const char* name;
        QString reason;
        bool whole;
    };
    const Case cases[] = {
        {"short", QStringLiteral("转换失败，超时!"), true},
        {"words", QStringLiteral("The office suite ended (code 81) while it exported the pages of the document"),
         true},
        {"page limit", QStringLiteral("文档有3000页，超过了1000页的上限"), true},
        {"far too long", QStringLiteral("cannot open /media/shows/").repeated(40), false},
    };
    for (const Case& c : cases) {
        QFont font;
        // The font is passed by reference and comes back with the pixel size that was chosen,
        // between 9 and 12. It has to be used for any measuring of the returned text.
        const QString shown = VMediaPlayArea::failureText(c.reason, font, area);
        EXPECT_GE(font.pixelSize(), 9) << c.name;
        EXPECT_LE(font.pixelSize(), 12) << c.name;
        const QFontMetrics metrics(font);
        const QStringList lines = shown.split(QLatin1Char('\n'));
        // The wrapped text must fit the height as well: with a line spacing of 13, for instance,
        // four lines fill the 52 pixels and a fifth would not fit.
        EXPECT_LE(lines.size() * metrics.lineSpacing(), area.height()) << c.name;
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), area.width()) << c.name << ": " << line.toStdString();
        if (c.whole) {
            // All of it is there in order, and no line ends inside a word.
            auto bare = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
            // Wrapping turns blanks into line breaks, so both texts are compared with all white
            // space removed.
            EXPECT_EQ(bare(shown), bare(c.reason)) << c.name;
            for (const QString& word : c.reason.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                // Only words made up entirely of ASCII must stay on one line. Chinese text has no
                // blanks and may break between characters, so the page-limit reason, a single word
                // to split(), is exempt.
                const bool latin = std::all_of(word.begin(), word.end(), [](QChar ch) { return ch.unicode() < 0x80; });
                EXPECT_TRUE(!latin || std::any_of(lines.begin(), lines.end(),
                                                  [&](const QString& line) { return line.contains(word); }))
                    << c.name << ": " << word.toStdString() << " cut in\n" << shown.toStdString();
            }
        } else {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << c.name;
        }
    }

    RetriedDocument document;
    const QString reason = QStringLiteral("the office suite ended while it exported the pages of the document "
                                          "(the conversion took longer than the time it was given)");
    document.onConvertFailed(reason);
    auto tile = makeTile(&document);
    // The help event is built by hand, with the same point in local and in global coordinates, so
    // the test does not depend on the real pointer or the tip delay.
    QHelpEvent tip(QEvent::ToolTip, QPoint(20, 20), tile->playArea()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(tile->playArea(), &tip);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible(); }, 5000));
    // The tip must equal the reason exactly, without the line breaks or the ellipsis of the
    // painted text.
    EXPECT_EQ(QToolTip::text(), reason);
    // The tool tip belongs to the whole application, so it is closed before it can show up in
    // another test.
    QToolTip::hideText();
    tile->grab().save(QStringLiteral(OST_SCREENSHOT_DIR "/medialib_tile_failure_reason.png"));
}

TEST(MediaPlayerWidget, PictureNameShowsItsOptimisedCopy)
{
    auto picture = makeItem(0x4, QStringLiteral("a.png"));
    bool optimized = true;
    // The hook captures a local variable by reference, so it has to be cleared before the test
    // returns, as the last line does.
    mediaPageServices().isPictureOptimized = [&](VMediaItemBase*) { return optimized; };
    auto tile = makeTile(picture.get());
    EXPECT_EQ(nameStyle(tile.get()), QStringLiteral("color:#8befdb;background:transparent;"));
    // The hook still answers true here, yet the name turns white: the argument decides, not
    // another query.
    tile->onPictureOptChange(false);
    EXPECT_EQ(nameStyle(tile.get()), kWhite);
    // Failure outranks the optimisation colour: the same call that gave white now gives red.
    picture->setInitState(InitFailed);
    tile->onPictureOptChange(false);
    EXPECT_EQ(nameStyle(tile.get()), kRed);
    mediaPageServices().isPictureOptimized = nullptr;
}

TEST(MediaPlayerWidget, PreplanBadgesNumberAndMainKeyVisual)
{
    VPrePlanMediaItem plan(VSafeObjectRegistry::createGuid(), QStringLiteral("预案1"), {}, 0, false);
    // State and shortcut are set before the tile is made, so the badges must come from binding,
    // without a refresh call.
    plan.setUsingState(VPrePlanMediaItem::OutputPreOpened);
    plan.setKvShortcut(1);
    auto tile = makeTile(&plan);

    EXPECT_EQ(tile->playArea()->badgeText(), QStringLiteral("Use"));
    EXPECT_FALSE(shown(tile.get(), "btnDelete"));
    EXPECT_FALSE(shown(tile.get(), "label_duration"));
    EXPECT_TRUE(shown(tile.get(), "label_KV"));
    EXPECT_FALSE(part<QLabel>(tile.get(), "label_KV")->pixmap(Qt::ReturnByValue).isNull());

    // The output badge sits at the top-right corner.
    const QPixmap badge = tile->playArea()->outputBadge();
    ASSERT_FALSE(badge.isNull());
    const QImage picture = playAreaPicture(tile.get());
    const QImage expected = badge.toImage();
    const QPoint inBadge(expected.width() / 2, expected.height() / 2);
    // The centre of the badge is mapped to the top-right corner. With a picture 180 wide and a
    // badge of 40 by 20, the pixel is at x = 180 - 40 + 20 = 160, y = 10. Setting the alpha bits
    // matches the opaque grab.
    EXPECT_EQ(picture.pixel(picture.width() - expected.width() + inBadge.x(), inBadge.y()),
              expected.pixel(inBadge) | 0xff000000u);
    saveScreenshot(tile->grab().toImage(), QStringLiteral("medialib_tile_preplan.png"));

    // Without a main-KV shortcut the badge goes.
    plan.setKvShortcut(-1);
    tile->showKvShortCut();
    EXPECT_FALSE(shown(tile.get(), "label_KV"));
    EXPECT_TRUE(part<QLabel>(tile.get(), "label_KV")->pixmap(Qt::ReturnByValue).isNull());

    struct Index
    {
        int n;
        int minWidth;
        const char* image;
    };
    // The numbers have one, two and three digits; each further digit selects a wider label and
    // another background image. They run on the same tile, so each step also has to replace the
    // one before.
    for (const Index& c : {Index{7, 23, "PrelanIndexbgd1.png"}, Index{42, 31, "PrelanIndexbgd2.png"},
                           Index{123, 40, "PrelanIndexbgd3.png"}}) {
        tile->setIndex(c.n);
        // The number goes into the label that holds the kind's icon on other tiles.
        auto* label = part<QLabel>(tile.get(), "label_type");
        EXPECT_EQ(label->text(), QString::number(c.n));
        EXPECT_EQ(label->minimumWidth(), c.minWidth);
        EXPECT_TRUE(label->styleSheet().contains(QLatin1String(c.image))) << c.n;
    }
}

TEST(MediaPlayerWidget, KeyVisualPreplanShowsNoUseBadge)
{
    VPrePlanMediaItem plan(VSafeObjectRegistry::createGuid(), QStringLiteral("主KV1"), {}, 1, false);
    plan.info().duration = 0;
    auto tile = makeTile(&plan);
    tile->setBadgeText(QStringLiteral("Use"));
    // The pictures with and without the text must match pixel for pixel: a key visual plan accepts
    // a badge text but does not paint it.
    const QImage withText = playAreaPicture(tile.get());
    tile->setBadgeText(QString());
    EXPECT_EQ(withText, playAreaPicture(tile.get()));
    EXPECT_TRUE(tile->controlMask() & 0x1000);
}

TEST(MediaPlayerWidget, PreplanShortcutIsDrawnInThePlayArea)
{
    VPrePlanMediaItem plan(VSafeObjectRegistry::createGuid(), QStringLiteral("预案2"), {}, 0, false);
    auto tile = makeTile(&plan);
    const QImage without = playAreaPicture(tile.get());
    plan.applyShortcut(QStringLiteral("F5"));
    ASSERT_EQ(plan.shortcut(), QStringLiteral("F5"));
    tile->showShortCut(QString());
    const QImage with = playAreaPicture(tile.get());
    // The shortcut must change the picture near the top-left corner and leave the bottom-right
    // corner alone, which rules out a change of the whole background.
    EXPECT_NE(with.pixel(12, 12), without.pixel(12, 12));
    EXPECT_EQ(with.pixel(with.width() - 3, with.height() - 3), without.pixel(without.width() - 3, without.height() - 3));
}

TEST(MediaPlayerWidget, LoadingIndicatorFollowsTheCacheStateExceptOnOutput)
{
    VPrePlanMediaItem plan(VSafeObjectRegistry::createGuid(), QStringLiteral("预案3"), {}, 0, false);
    auto tile = makeTile(&plan);
    EXPECT_FALSE(shown(tile.get(), "label_loadingState"));
    // The tile follows the plan's cache state without any call from the test: 2 shows the
    // indicator and 3 hides it.
    plan.setCacheState(2);
    EXPECT_TRUE(shown(tile.get(), "label_loadingState"));
    plan.setCacheState(3);
    EXPECT_FALSE(shown(tile.get(), "label_loadingState"));

    // Once the plan is the current one, state 2, which showed the indicator before, must leave it
    // hidden.
    VMediaManager::instance()->setCurrentPrePlan(&plan);
    plan.setCacheState(2);
    EXPECT_FALSE(shown(tile.get(), "label_loadingState"));
    // The manager outlives this test and the plan is a local variable, so the pointer is taken
    // back before the plan is destroyed.
    VMediaManager::instance()->setCurrentPrePlan(nullptr);
}

namespace {

// Types the text into the open editor and ends the edit; returns the message
// box's title and text when one was expected and came up (and closes it).
QPair<QString, QString> typeName(VMediaPlayerWidget* tile, const QString& text, bool expectBox = true)
{
    auto* editor = part<VLineEdit>(tile, "lineEditName");
    // The editor has to be open already, through startRename() or through a refused name that
    // reopened it.
    EXPECT_TRUE(editor->isVisible());
    editor->setText(text);
    QPair<QString, QString> box;
    if (expectBox) {
        // Registered before the edit ends, so that the hook is waiting when the message box comes
        // up and can close it. Any dialog other than a VTipDlg leaves the pair empty, and the
        // caller's text comparison then fails.
        UiTest::whenShown([&](QDialog* wrapper, VFrameDialog* frame) {
            if (auto* tip = qobject_cast<VTipDlg*>(frame))
                box = {tip->windowTitle(), tip->textLabel()->text()};
            wrapper->reject();
        });
    }
    // Emitted by hand, so the end of the edit depends neither on keyboard focus nor on a key
    // press.
    emit editor->editingFinished();
    QTest::qWait(20);
    return box;
}

} // namespace

TEST(MediaPlayerWidget, RenameRefusesBlankAndDuplicateNamesAndRunsTheCommand)
{
    // The preplan-group list the library's preplans are added by.
    PrePlanGroupNamesStandIn preplanGroupList;

    // Commands run through the invoker, which the program enables at start-up.
    InvokerHelper::instance()->enable();
    VMediaManager* media = VMediaManager::instance();
    // The default groups come first, because the next call looks up group 8 as the parent for the
    // new one.
    media->createDefaultGroups();
    media->addGroup(VSafeObjectRegistry::createGuid(), QStringLiteral("plans"), 8, media->getMediaGroup(8), -1, true, true);
    VPrePlanMediaItem* first = media->addPrePlan(VSafeObjectRegistry::createGuid(), {}, QStringLiteral("开场"), 0, 0, true);
    VPrePlanMediaItem* second = media->addPrePlan(VSafeObjectRegistry::createGuid(), {}, QStringLiteral("结尾"), 0, 0, true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The tile shows the second plan; the first is there only to hold the name that must be
    // refused.
    auto tile = makeTile(second);

    // Another preplan's name (after trimming) is refused and the editor reopens.
    tile->startRename();
    EXPECT_TRUE(tile->isRenaming());
    // The blanks around the name show that the comparison uses the trimmed text.
    auto box = typeName(tile.get(), QStringLiteral(" 开场 "));
    EXPECT_EQ(box.second, QStringLiteral("与其他播放预案名称相同"));
    EXPECT_TRUE(shown(tile.get(), "lineEditName"));
    EXPECT_EQ(second->name(), QStringLiteral("结尾"));
    // The timer the closing editor armed does not end the reopened edit.
    tile->onRenameFinished();
    EXPECT_TRUE(tile->isRenaming());

    // Blank names are refused for every kind, worded by the current group.
    struct Blank
    {
        bool mainKv;
        const char* text;
    };
    // No startRename() is needed between the rounds, since each refusal leaves the editor open for
    // the next one.
    for (const Blank& c : {Blank{false, "预案名称为空"}, Blank{true, "主KV名称为空"}}) {
        // The hook refers to the loop variable, so it is set anew in each round and cleared after
        // the loop.
        mediaLibServices().isMainKvGroupCurrent = [&] { return c.mainKv; };
        box = typeName(tile.get(), QStringLiteral("   "));
        EXPECT_EQ(box.second, QString::fromUtf8(c.text));
        EXPECT_TRUE(shown(tile.get(), "lineEditName"));
    }
    mediaLibServices().isMainKvGroupCurrent = nullptr;
    EXPECT_EQ(second->name(), QStringLiteral("结尾"));

    // Its own name is accepted and still renamed; the text goes as typed.
    box = typeName(tile.get(), QStringLiteral("结尾 "), false);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(shown(tile.get(), "lineEditName"));
    EXPECT_TRUE(shown(tile.get(), "label_filename_2"));
    // Trimmed, the text equals the plan's present name, so the check for duplicates must leave out
    // the plan itself. The stored name keeps the trailing blank.
    EXPECT_EQ(second->name(), QStringLiteral("结尾 "));
    // Still renaming for a second after the edit.
    EXPECT_TRUE(tile->isRenaming());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tile->isRenaming(); }, 3000));
    // The tile points at a plan that the manager holds, so it has to go before the library is
    // cleared.
    tile.reset();
    media->clear();
    // Handles what the clearing has posted, so that it does not run in the middle of a later test.
    QCoreApplication::processEvents();
}

TEST(MediaPlayerWidget, DeleteOfAnOpeningItemIsRefused)
{
    auto item = makeItem(0x1);
    item->setInitState(InitOpening);
    auto tile = makeTile(item.get());
    QSignalSpy released(tile.get(), &VMediaPlayerWidget::itemMouseReleaseSignal);
    tile->onBtnClicked_Delete();
    ASSERT_EQ(released.size(), 1);
    // The refused deletion is still reported through the signal, with false as its first argument.
    EXPECT_FALSE(released[0][0].toBool());

    // A tile whose item could not be bound (no longer alive) leaves its tile view.
    VMediaPlayContainer view;
    auto gone = makeItem(0x1);
    // Taking the item out of the registry makes it count as gone while the object itself still
    // exists, so the pointer passed to the view remains valid. The view still adds a tile, but one
    // with no item.
    VSafeObjectRegistry::instance().remove(gone->guid(), gone.get());
    ASSERT_TRUE(view.addItem(gone.get(), true));
    ASSERT_EQ(view.itemWidgets().size(), 1);
    auto* empty = static_cast<VMediaPlayerWidget*>(view.itemWidgets().first());
    ASSERT_EQ(empty->mediaItem(), nullptr);
    // The tile leaves the view during this call, so the pointer is not used again afterwards.
    empty->onBtnClicked_Delete();
    EXPECT_TRUE(view.itemWidgets().isEmpty());
}

TEST(MediaPlayerWidget, DragCarriesOnlyPlaceableItems)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/clip.mp4";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Case
    {
        const char* state;
        int source;
        bool placeable;
    };
    for (const Case& c : {Case{"present", SourcePresent, true}, Case{"missing", SourceMissing, false}}) {
        SCOPED_TRACE(c.state);
        auto video = makeItem(0x1);
        video->setPath(path);
        // The file exists on disk in both cases; only the recorded source state differs.
        video->setSourceState(c.source);
        auto tile = makeTile(video.get());
        // The press sets the point from which the drag distance is measured.
        QTest::mousePress(tile.get(), Qt::LeftButton, {}, QPoint(30, 30));
        // The drag needs the left button held, a move of the start distance and a pointer inside.
        const int far = 30 + QApplication::startDragDistance();
        EXPECT_FALSE(tile->dragWanted(QPoint(31, 31), Qt::LeftButton));
        EXPECT_FALSE(tile->dragWanted(QPoint(far, far), Qt::RightButton));
        EXPECT_FALSE(tile->dragWanted(QPoint(400, far), Qt::LeftButton));
        EXPECT_TRUE(tile->dragWanted(QPoint(far, far), Qt::LeftButton));
        QTest::mouseRelease(tile.get(), Qt::LeftButton, {}, QPoint(30, 30));
        const MediaDrag::Package package = VMediaPlayerWidget::dragPackage(video.get());
        // An item that may not be placed can be refused in two ways: with no mime data at all, or
        // with data that holds neither guids nor a canvas format. Both are accepted, but only for
        // the missing file.
        if (!package.mimeData) {
            EXPECT_FALSE(c.placeable) << "a present video may be dragged";
            continue;  // refused outright
        }
        EXPECT_EQ(!MediaDrag::mediaGuids(package.mimeData.get()).isEmpty(), c.placeable);
        EXPECT_EQ(MediaDrag::canvasEnterFormat(package.mimeData.get()).isEmpty(), !c.placeable);
    }
}

TEST(MediaPlayerWidget, SeekOnAFileThatCannotOpenLeavesTheThumbnail)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/broken.mp4";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a video");
    file.close();
    auto video = makeItem(0x1);
    video->setPath(path);
    // A value that playback would not produce, so the check below can tell that the failed seek
    // left the position untouched.
    video->setPreviewPosition(-7);
    auto tile = makeTile(video.get());
    QSignalSpy played(tile.get(), &VMediaPlayerWidget::playSignal);
    const QImage before = playAreaPicture(tile.get());
    tile->onProgressSeeked(1000);
    EXPECT_FALSE(tile->isOpened());
    EXPECT_EQ(played.size(), 0);
    EXPECT_EQ(video->previewPosition(), -7);
    // A running preview switches the play area's updates off. After a failed opening they must
    // still be on, or the thumbnail could no longer repaint.
    EXPECT_TRUE(tile->playArea()->updatesEnabled());
    EXPECT_EQ(before, playAreaPicture(tile.get()));
}

// The preview on the real engine: the tile of a library video plays it into
// a window over its play area once seeked (the play area stays without one);
// stop closes it again.
TEST(MediaPlayerWidget, SeekPlaysThePreviewInTheTile)
{
    ASSERT_NE(enginetest::installRealEngine(), nullptr);
    QTemporaryDir dir;
    const QString clip = dir.path() + "/pattern.mp4";
    // Generates 8 seconds of a moving test pattern at 25 frames a second, 200 frames in all. The
    // motion is what lets the test tell a playing preview from a still one.
    ASSERT_TRUE(enginetest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=8", "-pix_fmt",
                                    "yuv420p", clip}));
    VMediaItemBase* video = enginetest::addLibraryFile(clip);
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(video->initState(), InitReady);

    auto tile = makeTile(video);
    tile->resize(300, 240);
    QTest::qWait(50);
    auto* bar = part<VPlayProgressBar>(tile.get(), "progressbar");
    ASSERT_TRUE(bar->isVisible());
    QSignalSpy played(tile.get(), &VMediaPlayerWidget::playSignal);

    // Goes through the bar's own signal, so the connection from bar to tile is tested too; the
    // test of the broken file calls the handler directly.
    emit bar->seeked(1000);
    ASSERT_TRUE(tile->isOpened());
    EXPECT_EQ(played.size(), 1);
    EXPECT_FALSE(tile->playArea()->updatesEnabled());
    EXPECT_GE(video->previewPosition(), 0);

    QScreen* screen = tile->screen();
    const WId window = tile->playArea()->videoWindow();
    EXPECT_NE(window, WId(0));
    // internalWinId() only reports an existing native window. winId() would create one and so
    // cause the very thing this line rules out.
    EXPECT_EQ(tile->playArea()->internalWinId(), WId(0)) << "the play area became a window of its own";
    auto grab = [&] { return screen->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32); };
    // Samples every fourth pixel in both directions and wants more than half of them lit. An image
    // of 280 by 160 gives 70 x 40 = 2800 samples, so more than 1400 must be brighter than grey 40.
    auto notBlack = [](const QImage& image) {
        int lit = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                lit += qGray(image.pixel(x, y)) > 40;
        return lit > (image.width() / 4) * (image.height() / 4) / 2;
    };
    QImage first;
    // The grab is stored inside the condition, so first holds the very frame that passed and
    // serves as the reference for the motion check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notBlack(first = grab()); }, 15000)) << "the preview draws nothing";
    QImage second;
    const auto differs = [&] {
        second = grab();
        int changed = 0;
        // Both images are read over the size of the first one, so the video window must not be
        // resized between the two grabs.
        for (int y = 0; y < first.height(); y += 2)
            for (int x = 0; x < first.width(); x += 2)
                changed += first.pixel(x, y) != second.pixel(x, y);
        return changed > 20;
    };
    ASSERT_TRUE(QTest::qWaitFor(differs, 5000)) << "the preview does not move on";
    EXPECT_TRUE(notBlack(second));
    saveScreenshot(second, QStringLiteral("medialib_preview.png"));
    // The bar polls where the preview stands.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tile->previewPosition() > 1000; }, 5000));

    // Stop closes the preview; the next seek opens it again.
    tile->onBtnClicked_Stop();
    EXPECT_FALSE(tile->isOpened());
    EXPECT_TRUE(tile->playArea()->updatesEnabled());
    EXPECT_EQ(tile->previewPosition(), 0);
    // A seek to the very start opens the preview as well. The play signal comes once for each
    // opening, which makes two by now.
    emit bar->seeked(0);
    EXPECT_TRUE(tile->isOpened());
    EXPECT_EQ(played.size(), 2);
    tile.reset();  // releases the open player
}
