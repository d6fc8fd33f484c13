// The browser's saved state: its bytes field by field, and what reading a
// state back gives for good, maximised, damaged, oversized and hostile states.
#include "browserfixture.h"

#include <QScreen>
#include <QtEndian>

#include <memory>

using namespace BrowserTest;

namespace {

// Checks how a browser's state is written and read back, by building the expected bytes by hand
// instead of trusting the browser's own writer. The helpers stack up: be32() feeds text() and
// head(), and state() joins them into a whole state that tests compare with saveState() or pass to
// VBrowser::fromState(). tabAddresses() then shows which addresses survived the reading. The later
// tests feed in repeated, damaged and excessive input and expect either the usable tabs or a
// default browser with the start page.
class BrowserState : public Fixture
{
};

// The state's fields written by hand, big-endian, as the stored format lays them out.
QByteArray be32(quint32 value)
{
    // The four bytes must exist before the next line, because qToBigEndian writes into the buffer
    // and does not grow it.
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray text(const QString& value)
{
    // The prefix counts bytes, not characters, at two for each UTF-16 unit. "a" gives 00 00 00 02
    // 00 61; an empty string gives just four zero bytes.
    QByteArray bytes = be32(quint32(value.size() * 2));
    for (const QChar c : value)
        bytes += be32(c.unicode()).right(2);
    return bytes;
}

// The version's size is passed explicitly because its zero bytes would end a plain C string. The
// literal is split after \4 since "\41" would be read as a single octal escape.
QByteArray head(bool maximized, const QRect& geometry, const QByteArray& version = QByteArray("\0\0\0\4" "1.2\0", 8))
{
    // QRect's right and bottom are inclusive, so QRect(10, 20, 800, 500) is written as 10, 20,
    // 809, 519. With the default version the head is 8 + 1 + 16 = 25 bytes.
    return version + char(maximized ? 1 : 0) + be32(quint32(geometry.left())) + be32(quint32(geometry.top())) +
           be32(quint32(geometry.right())) + be32(quint32(geometry.bottom()));
}

QByteArray state(bool maximized, const QRect& geometry, const QStringList& urls)
{
    QByteArray bytes = head(maximized, geometry) + be32(quint32(urls.size()));
    for (const QString& url : urls)
        bytes += text(url);
    return bytes;
}

// The addresses the browser's tabs were pointed at, in tab order.
QStringList tabAddresses(VBrowser* browser)
{
    QStringList urls;
    // Reads the address stored with each tab rather than the view's own URL, so callers need not
    // wait for a page to load.
    for (int i = 0; i < browser->tabWidget()->count(); ++i)
        urls << browser->tabWidget()->tabBar()->tabData(i).toUrl().toString();
    return urls;
}

}  // namespace

TEST_F(BrowserState, SavedStateHasTheStoredByteLayoutWithoutUserInfo)
{
    const QString plain = server.page(QStringLiteral("plain"), kRed, kBlue);
    QUrl withUser(server.page(QStringLiteral("login"), kGreen, kYellow));
    // The user info goes into the address given to the browser, while the expected bytes use a
    // copy with it removed; the query has to survive.
    withUser.setUserInfo(QStringLiteral("operator:secret"));
    withUser.setQuery(QStringLiteral("q=1"));
    QUrl withoutUser = withUser.adjusted(QUrl::RemoveUserInfo);

    auto* browser = keep(new VBrowser(QRect(10, 20, 800, 500), false, {plain, withUser.toString()}, plain));
    ASSERT_EQ(browser->tabWidget()->count(), 2);
    const QByteArray saved = browser->saveState();
    EXPECT_EQ(saved, state(false, QRect(10, 20, 800, 500), {plain, withoutUser.toString()}));
    EXPECT_EQ(saved.left(8), QByteArray("\0\0\0\4" "1.2\0", 8));
    // mid(4) drops the length prefix, so the search finds the word's UTF-16 bytes anywhere inside
    // a longer address, not just as a whole field.
    EXPECT_FALSE(saved.contains(text(QStringLiteral("secret")).mid(4)));
    EXPECT_FALSE(saved.contains(text(QStringLiteral("operator")).mid(4)));
}

TEST_F(BrowserState, MaximisedStateOpensAtTheScreenSizeAndSavesTheSameGeometry)
{
    const QString page = server.page(QStringLiteral("max"), kRed, kBlue);
    const QRect geometry(30, 40, 700, 400);
    const QByteArray written = state(true, geometry, {page});
    VBrowser* browser = keep(VBrowser::fromState(written, page));
    QScreen* screen = QGuiApplication::screenAt(QPoint(1, 1));
    ASSERT_NE(screen, nullptr);
    // The window fills the screen while savedGeometry() still gives the 700 by 400 rectangle. The
    // two must be kept apart, or the next save would store the screen's size as the normal one.
    EXPECT_EQ(browser->size(), screen->geometry().size());
    EXPECT_TRUE(browser->isMaximizeChecked());
    EXPECT_EQ(browser->savedGeometry(), geometry);
    EXPECT_EQ(browser->saveState(), written);

    // Made maximised inside a parent widget: the parent is left as it was.
    QWidget parent;
    parent.resize(500, 300);
    parent.show();
    auto* inside = new VBrowser(geometry, true, {page}, page, &parent);
    EXPECT_TRUE(inside->isMaximizeChecked());
    EXPECT_EQ(inside->savedGeometry(), geometry);
    EXPECT_FALSE(parent.isMaximized());
    EXPECT_EQ(parent.size(), QSize(500, 300));

    // Not maximised: the saved size, the button unchecked.
    VBrowser* plain = keep(VBrowser::fromState(state(false, geometry, {page}), page));
    EXPECT_EQ(plain->size(), geometry.size());
    EXPECT_FALSE(plain->isMaximizeChecked());
}

TEST_F(BrowserState, CurrentTabIsTheFirstWithTheCallersAddressElseTheLast)
{
    // The first and third entries are made from the same page, so asking for that address shows
    // which of two equal tabs is chosen: index 0, not 2. An unknown or null address selects the
    // last tab, index 2.
    const QStringList urls = {server.page(QStringLiteral("a"), kRed, kBlue),
                              server.page(QStringLiteral("b"), kGreen, kYellow),
                              server.page(QStringLiteral("a"), kRed, kBlue)};
    const QByteArray written = state(false, QRect(0, 0, 640, 400), urls);
    const struct
    {
        QString current;
        int index;
    } cases[] = {{urls.at(1), 1}, {urls.at(0), 0}, {server.page(QStringLiteral("none"), kRed, kRed), 2},
                 {QString(), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current.toStdString());
        // The case owns its browser, so it is destroyed before the next case makes another.
        std::unique_ptr<VBrowser> browser(VBrowser::fromState(written, c.current));
        EXPECT_EQ(tabAddresses(browser.get()), urls);
        EXPECT_EQ(browser->tabWidget()->currentIndex(), c.index);
        EXPECT_EQ(browser->currentView(), browser->tabWidget()->webView(c.index));
    }
}

TEST_F(BrowserState, ReadingKeepsOnlyWebAddressesWithinTheBoundsElseGivesTheDefaultBrowser)
{
    const QString a = server.page(QStringLiteral("a"), kRed, kBlue);
    const QString b = QStringLiteral("https://127.0.0.1:1/b");
    const QRect geometry(5, 6, 640, 400);
    const QString start = VBrowser::defaultStartPage();
    const QSize defaultSize(960, 570);

    QStringList many;
    // The count has to stay above VBrowser::kMaxTabs, otherwise mid(0, kMaxTabs) returns the whole
    // list and the case no longer shows any cut.
    for (int i = 0; i < 40; ++i)
        many << QStringLiteral("http://127.0.0.1:1/%1").arg(i);
    QByteArray oversized = state(false, geometry, {a});
    // Adding kMaxStateSize bytes to a valid state puts the total over the limit however long the
    // valid part is.
    oversized += QByteArray(VBrowser::kMaxStateSize, 'x');
    QByteArray truncated = state(false, geometry, {a, a});
    // Six bytes are three UTF-16 units, so the second address ends short of its stated length. The
    // intact first address is not rescued: the whole state gives way to the default browser.
    truncated.chop(6);
    // The version here is UTF-16, the same bytes text() gives for "1.1". No count or address
    // follows the rectangle, so the tab's address comes from the caller; if that is refused, the
    // start page opens but the stored size still holds.
    QByteArray oldForm = head(false, geometry, QByteArray("\0\0\0\6\0" "1\0.\0" "1", 10));

    const struct
    {
        const char* name;
        QByteArray state;
        QString current;
        QStringList tabs;
        QSize size;
    } cases[] = {
        {"empty", QByteArray(), a, {start}, defaultSize},
        {"nine bytes", QByteArray(9, '\1'), a, {start}, defaultSize},
        {"too large", oversized, a, {start}, defaultSize},
        {"no web address", state(false, geometry, {"file:///etc/passwd", "javascript:alert(1)"}), a, {start},
         defaultSize},
        {"mixed", state(false, geometry, {a, "file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", b}), b,
         {a, b}, geometry.size()},
        {"address without a scheme", state(false, geometry, {"127.0.0.1:1/plain"}), QString(),
         {"http://127.0.0.1:1/plain"}, geometry.size()},
        {"more than the tab bound", state(false, geometry, many), QString(), many.mid(0, VBrowser::kMaxTabs),
         geometry.size()},
        {"huge count", head(false, geometry) + be32(0xffffffffu), a, {start}, defaultSize},
        {"truncated list", truncated, a, {start}, defaultSize},
        {"older single-address form", oldForm, a, {a}, geometry.size()},
        {"older form with a file address", oldForm, "file:///etc/passwd", {start}, geometry.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<VBrowser> browser(VBrowser::fromState(c.state, c.current));
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(tabAddresses(browser.get()), c.tabs);
        EXPECT_EQ(browser->size(), c.size);
        EXPECT_NE(browser->currentView(), nullptr);
        // Holds for the fallback browsers too: whatever the bytes were, the result is marked as
        // off screen.
        EXPECT_TRUE(browser->property("offscreen").toBool());
    }
}
