// The shortcut field on the X server: a click opens the capture, the first
// key pressed (from the key code alone) ends it, and only a text other than
// the one shown is reported; losing the focus cancels.

#include "tests/ui/guitestkit.h"

#include "panels/properties/shortcutsdlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class ShortcutField : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("window"));
        window->setStyleSheet(QStringLiteral("QWidget#window{background:#1D1D1D;}"));
        window->resize(300, 80);
        field = new VShortcutsDlg(window.get());
        field->setGeometry(10, 10, 223, 22);
        field->setStyleSheet(QStringLiteral("background:#0B0B0B;color:#FFFFFF;"));
        field->setTextMargins(8, 0, 0, 0);
        other = new QLineEdit(window.get());
        other->setGeometry(10, 44, 223, 22);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void open(Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(field, button, Qt::NoModifier, QPoint(40, 10));
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    VShortcutsDlg* field = nullptr;
    QLineEdit* other = nullptr;
};

}  // namespace

TEST_F(ShortcutField, TheFirstKeyEndsTheCaptureAndOnlyAChangeIsReported)
{
    using Press = std::function<void(QWidget*)>;
    const Press letterA = [](QWidget* w) { QTest::keyClick(w, Qt::Key_A); };
    // Shift held while "a" is pressed: the key code is still A.
    const Press shiftedA = [](QWidget* w) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
        QApplication::sendEvent(w, &press);
    };
    struct Case
    {
        const char* name;
        QString shown;
        Press press;
        QStringList reported;
    };
    const Case cases[] = {
        {"a", "", letterA, {"A"}},
        {"Shift+a", "7", shiftedA, {"A"}},
        {"the key shown", "A", letterA, {}},
        {"9", "A", [](QWidget* w) { QTest::keyClick(w, Qt::Key_9); }, {"9"}},
        // QTest presses the modifier first, as a hand on the keyboard does.
        {"Ctrl+5", "5", [](QWidget* w) { QTest::keyClick(w, Qt::Key_5, Qt::ControlModifier); }, {""}},
        {"Alt+1", "B", [](QWidget* w) { QTest::keyClick(w, Qt::Key_1, Qt::AltModifier); }, {""}},
        {"Shift alone", "C", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Shift); }, {""}},
        {"Ctrl alone without a key shown", "", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Control); }, {}},
        {"F1", "D", [](QWidget* w) { QTest::keyClick(w, Qt::Key_F1); }, {""}},
        {"Escape", "E", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, {""}},
        {"Delete", "F", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Delete); }, {""}},
        {"space", "G", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Space); }, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->setShortcutText(c.shown);
        QSignalSpy reported(field, &VShortcutsDlg::shortcutEditChanged);
        open();
        ASSERT_TRUE(field->isCapturing());
        // The keys go to the overlay, which has the focus.
        ASSERT_EQ(QApplication::focusWidget(), field->editor());
        c.press(QApplication::focusWidget());
        QApplication::processEvents();
        QStringList texts;
        for (const QList<QVariant>& args : reported)
            texts << args.at(0).toString();
        EXPECT_EQ(texts, c.reported);
        EXPECT_FALSE(field->isCapturing());
        // The field keeps what its owner showed until the owner shows another.
        EXPECT_EQ(field->text(), c.shown);
    }
}

TEST_F(ShortcutField, ClickingElsewhereCancelsAndARightClickOpensWithoutAMenu)
{
    field->setShortcutText(QStringLiteral("K"));
    QSignalSpy reported(field, &VShortcutsDlg::shortcutEditChanged);
    open(Qt::RightButton);
    ASSERT_TRUE(field->isCapturing());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(field->editor()->toPlainText(), QStringLiteral("K"));
    window->grab().save(UiTest::screenshotPath("shortcutfield_capturing.png"));

    QTest::mouseClick(other, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(field->isCapturing());
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(field->text(), QStringLiteral("K"));

    // A double click opens a capture as well; the owner's text shows on both parts.
    QTest::mouseDClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    QApplication::processEvents();
    EXPECT_TRUE(field->isCapturing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first().at(0).toString(), QStringLiteral("M"));
    field->setShortcutText(QStringLiteral("M"));
    EXPECT_EQ(field->text(), QStringLiteral("M"));
    EXPECT_EQ(field->editor()->toPlainText(), QStringLiteral("M"));
    window->grab().save(UiTest::screenshotPath("shortcutfield_idle.png"));

    // A resize lays the overlay over the whole field and ends a capture.
    open();
    ASSERT_TRUE(field->isCapturing());
    field->resize(200, 24);
    QApplication::processEvents();
    EXPECT_FALSE(field->isCapturing());
    EXPECT_EQ(field->editor()->geometry(), QRect(0, 0, 200, 24));
}
