// The address line and the toolbar: the completer's visited addresses, the
// address put back after the line was emptied, the clear button, back and
// forward, and where the toolbar's parts sit.
#include "browserfixture.h"

#include <QAbstractItemModel>
#include <QCompleter>
#include <QLineEdit>

using namespace BrowserTest;

namespace {

// Exercises the address line and the toolbar around it with real key presses, clicks and focus
// changes. type() enters an address as an operator would, and encoded() gives the form in which
// the line shows a page's address. Some tests use a whole browser, where views, history and line
// act on each other; the others put a bare UrlLineEdit in a small setting to look at its clear
// button and progress bar. Focus matters throughout, as it decides when the address returns and
// whether the bar is painted.
class AddressLine : public Fixture
{
protected:
    void type(VBrowser* browser, const QString& address)
    {
        // The text is replaced as a whole, and Return then goes to the outer widget rather than
        // the inner line edit, so the path from one to the other is covered too.
        browser->urlLineEdit()->lineEdit()->setText(address);
        QTest::keyClick(browser->urlLineEdit(), Qt::Key_Return);
    }
};

QString encoded(const QString& address)
{
    return QString::fromUtf8(QUrl(address).toEncoded());
}

}  // namespace

TEST_F(AddressLine, VisitedAddressesCompleteOnceEachAndBackAndForwardFollowThem)
{
    const QString a = server.page(QStringLiteral("a"), kRed, kBlue);
    const QString b = server.page(QStringLiteral("b"), kGreen, kYellow);
    VBrowser* browser = shownBrowser({a}, a);
    ASSERT_TRUE(waitLoaded(browser->currentView(), QStringLiteral("a")));
    type(browser, b);
    ASSERT_TRUE(waitLoaded(browser->currentView(), QStringLiteral("b")));
    type(browser, a);
    ASSERT_TRUE(waitLoaded(browser->currentView(), QStringLiteral("a")));

    // The visits were a, b, a. The list holds each address once, in the order of the first visit,
    // so the completer offers two rows.
    EXPECT_EQ(browser->visitedUrls(), QStringList({a, b}));
    QCompleter* completer = browser->urlLineEdit()->lineEdit()->completer();
    ASSERT_NE(completer, nullptr);
    EXPECT_EQ(completer->model()->rowCount(), 2);
    EXPECT_EQ(completer->filterMode(), Qt::MatchContains);
    EXPECT_EQ(completer->parent(), browser);

    auto* back = browser->findChild<QAbstractButton*>(QStringLiteral("back"));
    auto* forward = browser->findChild<QAbstractButton*>(QStringLiteral("forward"));
    ASSERT_TRUE(back && forward);
    // The page history still has all three steps, unlike the visited list: back from the second a
    // leads to b, and forward returns to a.
    back->click();
    EXPECT_TRUE(BrowserTest::waitUntil([&] { return browser->url() == QUrl(b); }, kLoadDeadline));
    EXPECT_TRUE(BrowserTest::waitUntil([&] { return browser->urlLineEdit()->lineEdit()->text() == encoded(b); }, 5000));
    forward->click();
    EXPECT_TRUE(BrowserTest::waitUntil([&] { return browser->url() == QUrl(a); }, kLoadDeadline));
    // Moving through the history adds nothing to the visited addresses.
    EXPECT_EQ(browser->visitedUrls().size(), 2);
}

TEST_F(AddressLine, EmptiedLineGetsTheAddressBackWhenLeft)
{
    const QString a = server.page(QStringLiteral("a"), kRed, kBlue);
    VBrowser* browser = shownBrowser({a}, a);
    browser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
    // The view must already have its address before the line is emptied, or there would be nothing
    // to put back.
    ASSERT_TRUE(BrowserTest::waitUntil([&] { return browser->url() == QUrl(a); }, kLoadDeadline));
    UrlLineEdit* line = browser->urlLineEdit();
    line->setFocus();
    ASSERT_TRUE(BrowserTest::waitUntil([&] { return line->hasFocus(); }, 5000));
    line->lineEdit()->clear();
    // Moving the focus to the page is what makes the line restore its text; clearing alone does
    // not end the editing.
    browser->currentView()->setFocus();
    EXPECT_TRUE(BrowserTest::waitUntil([&] { return !line->hasFocus(); }, 5000));
    EXPECT_EQ(line->lineEdit()->text(), encoded(a));

    // A line that is not empty keeps what was typed.
    line->setFocus();
    ASSERT_TRUE(BrowserTest::waitUntil([&] { return line->hasFocus(); }, 5000));
    line->lineEdit()->setText(QStringLiteral("half typed"));
    browser->currentView()->setFocus();
    EXPECT_TRUE(BrowserTest::waitUntil([&] { return !line->hasFocus(); }, 5000));
    EXPECT_EQ(line->lineEdit()->text(), QStringLiteral("half typed"));
}

TEST_F(AddressLine, ClearButtonShowsWhileThereIsText)
{
    auto* line = keep(new UrlLineEdit);
    // At this size the square checked below is QRect(372, 0, 28, 28): 400 less the height of 28,
    // and as wide as it is high.
    line->resize(400, 28);
    line->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(line));
    ClearButton* clear = line->clearButton();
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(clear->toolTip(), QStringLiteral("清除"));
    EXPECT_EQ(clear->focusPolicy(), Qt::NoFocus);

    // The key is sent to the outer widget, yet the text has to arrive in the inner line edit.
    QTest::keyClick(line, Qt::Key_A);
    EXPECT_EQ(line->lineEdit()->text(), QStringLiteral("a"));
    EXPECT_TRUE(clear->isVisible());
    QTest::keyClick(line, Qt::Key_Backspace);
    EXPECT_TRUE(line->lineEdit()->text().isEmpty());
    EXPECT_FALSE(clear->isVisible());

    QTest::keyClicks(line, QStringLiteral("abc"));
    ASSERT_TRUE(clear->isVisible());
    // The clear button sits in the square at the right end.
    EXPECT_EQ(clear->geometry(), QRect(line->width() - line->height(), 0, line->height(), line->height()));
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(line->lineEdit()->text().isEmpty());
    EXPECT_FALSE(clear->isVisible());
}

TEST_F(AddressLine, ToolbarHoldsItsPartsInOrderAboveTheTabs)
{
    const QString a = server.page(QStringLiteral("a"), kRed, kBlue);
    VBrowser* browser = shownBrowser({a}, a);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
    QList<QWidget*> row;
    // The list is in the expected order from left to right, which the loop below relies on when it
    // compares neighbours.
    for (const char* name : {"back", "forward", "reload", "max"})
        row << browser->findChild<QWidget*>(QLatin1String(name));
    row << browser->urlLineEdit() << browser->button(VFrameDialog::Ok) << browser->button(VFrameDialog::Cancel);
    for (int i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(i);
        // Ends the test on a part that was not found, before the following checks use the pointer.
        ASSERT_NE(row.at(i), nullptr);
        EXPECT_TRUE(row.at(i)->isVisible());
        if (i < 4)
            EXPECT_EQ(row.at(i)->size(), QSize(20, 20));
        // Positions are mapped to the browser because the parts may have different parents, whose
        // own coordinates could not be compared.
        if (i > 0)
            EXPECT_GT(row.at(i)->mapTo(browser, QPoint(0, 0)).x(), row.at(i - 1)->mapTo(browser, QPoint(0, 0)).x());
        EXPECT_LT(row.at(i)->mapTo(browser, QPoint(0, 0)).y(), browser->tabWidget()->mapTo(browser, QPoint(0, 0)).y());
    }
    EXPECT_EQ(browser->defaultButton(), browser->button(VFrameDialog::Ok));
    EXPECT_FALSE(browser->findChild<QWidget*>(QStringLiteral("header"))->isVisible());
    EXPECT_FALSE(browser->findChild<QWidget*>(QStringLiteral("buttonGroup"))->isVisible());
    EXPECT_EQ(browser->resizeBorder(), 15);
}

TEST_F(AddressLine, PaintsTheLoadProgressBehindTheTextWhileUnfocused)
{
    auto* tabs = keep(new TabWidget);
    WebView* view = tabs->createTab();
    auto* window = keep(new QWidget);
    auto* other = new QLineEdit(window);
    auto* line = new UrlLineEdit(window);
    // Appended to the existing style sheet so that the line keeps its look; the black background
    // makes the bar's colour stand out in the picture.
    line->setStyleSheet(line->styleSheet() + QStringLiteral("UrlLineEdit { background-color: black; }"));
    line->setGeometry(0, 40, 400, 28);
    window->resize(400, 80);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Another widget holds the focus, because the bar is painted only while the line is without
    // it.
    other->setFocus();
    ASSERT_TRUE(BrowserTest::waitUntil([&] { return other->hasFocus(); }, 5000));
    const QColor bar(0x2a, 0x2e, 0x3a);
    auto barAt = [&](double fraction) {
        // Grabbing paints the line anew, so each call sees the latest progress. In a picture 400
        // pixels wide, 0.25 samples column 100 and 0.75 column 300; at 50 percent the bar covers
        // the first but not the second.
        const QImage picture = line->grab().toImage();
        return near(picture.pixel(int(picture.width() * fraction), picture.height() / 2), bar);
    };

    // No view bound: no bar.
    line->setProgress(50);
    EXPECT_FALSE(barAt(0.25));
    line->setWebView(view);
    // Set again after binding the view, so the check does not depend on the value given while
    // there was none.
    line->setProgress(50);
    EXPECT_TRUE(barAt(0.25));
    EXPECT_FALSE(barAt(0.75));
    line->setProgress(100);
    EXPECT_TRUE(barAt(0.75));

    // While the operator types, the bar stays away.
    line->setFocus();
    ASSERT_TRUE(BrowserTest::waitUntil([&] { return line->hasFocus(); }, 5000));
    // Progress is still at 100, so the focus alone accounts for the missing bar.
    EXPECT_FALSE(barAt(0.25));
    line->grab().save(screenshotPath(QStringLiteral("browser_address_focused.png")));
}
