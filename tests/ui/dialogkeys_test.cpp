// Enter in a dialog's number field confirms the field and leaves the dialog
// open; in a text field it still answers the dialog with its default button.
#include "guitestkit.h"

#include "ui/dialogcontentbase.h"
#include "ui/dialogkeys.h"
#include "ui/uilib/orderlist.h"

#include <QDoubleValidator>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace UiTest;
using FD = VFrameDialog;

// A page with four number fields of different kinds (integer line, decimal line, spin box, time
// edit) and one free text field as the counterexample. It counts the calls of onOk(), so a test
// can tell an Enter kept by a field from one that answered the dialog.
class FieldsPage : public VDialogContentBase
{
public:
    FieldsPage()
    {
        auto* form = new QFormLayout(this);
        width = new QLineEdit(QStringLiteral("1920"), this);
        width->setValidator(new VUILIB::VIntValidator(0, 7680, width));
        scale = new QLineEdit(QStringLiteral("1.5"), this);
        scale->setValidator(new QDoubleValidator(0, 10, 2, scale));
        spin = new QSpinBox(this);
        spin->setRange(0, 100);
        time = new QTimeEdit(this);
        name = new QLineEdit(QStringLiteral("Monitor"), this);
        form->addRow(QStringLiteral("宽度"), width);
        form->addRow(QStringLiteral("比例"), scale);
        form->addRow(QStringLiteral("数量"), spin);
        form->addRow(QStringLiteral("时间"), time);
        form->addRow(QStringLiteral("名称"), name);
        resize(320, 200);
    }
    bool onOk() override
    {
        ++oks;
        return true;
    }
    QLineEdit* width;
    QLineEdit* scale;
    QSpinBox* spin;
    QTimeEdit* time;
    QLineEdit* name;
    int oks = 0;
};

TEST(DialogKeys, EnterInANumberFieldConfirmsTheFieldNotTheDialog)
{
    VDialogKeys::install(qApp);
    auto* page = new FieldsPage;
    FD frame(QStringLiteral("屏幕"), page, FD::Ok | FD::Cancel);
    // If Ok were not the default button, the Enter in the name field at the end would prove
    // nothing.
    ASSERT_EQ(FD::standardButtonOf(frame.defaultButton()), FD::Ok);
    QStringList stillOpen;
    int finished = 0;
    // Set up before exec(), which blocks until the dialog is answered; the keys are sent from
    // inside its modal loop. The captured locals outlive that loop.
    whenShown([&](QDialog* wrapper, VFrameDialog*) {
        const struct
        {
            const char* what;
            QWidget* field;
            // Empty means type nothing and send the Enter keys alone, as for the time field.
            QString typed;
        } cases[] = {
            {"a whole-number field", page->width, QStringLiteral("1280")},
            {"a decimal field", page->scale, QStringLiteral("2.25")},
            {"a spin box", page->spin->findChild<QLineEdit*>(), QStringLiteral("42")},
            {"a time field", page->time->findChild<QLineEdit*>(), QString()},
        };
        for (const auto& c : cases) {
            c.field->setFocus();
            // Spin box and time edit are entered through their inner QLineEdit, so the cast holds
            // for all four cases.
            auto* edit = qobject_cast<QLineEdit*>(c.field);
            QSignalSpy confirmed(edit, &QLineEdit::editingFinished);
            if (!c.typed.isEmpty()) {
                // Without the selection the digits would join the old text instead of replacing
                // it, and 1920 would not become 1280.
                edit->selectAll();
                QTest::keyClicks(c.field, c.typed);
            }
            // The main Enter and the keypad's are different key codes in Qt, so both have to be
            // kept from the default button.
            QTest::keyClick(c.field, Qt::Key_Return);
            QTest::keyClick(c.field, Qt::Key_Enter, Qt::KeypadModifier);
            // A field is listed only if the dialog survived both keys, visible and still the one
            // running.
            if (wrapper->isVisible() && runningWrapper() == wrapper)
                stillOpen << QString::fromLatin1(c.what);
            // At least one, because two Enter keys may each signal the end of editing; the sum
            // counts fields, not signals.
            if (confirmed.count() >= 1)
                ++finished;
        }
        QImage shot = wrapper->grab().toImage();
        shot.save(QStringLiteral(OST_SCREENSHOT_DIR "/dialogkeys-number-fields.png"));
        // Enter in the name field answers the dialog as always.
        page->name->setFocus();
        // This key ends the modal loop: the name field has no validator, so Enter reaches Ok,
        // onOk() returns true and exec() returns Ok.
        QTest::keyClick(page->name, Qt::Key_Return);
    });
    EXPECT_EQ(frame.exec(), FD::Ok);
    EXPECT_EQ(stillOpen, QStringList({"a whole-number field", "a decimal field", "a spin box", "a time field"}));
    EXPECT_EQ(finished, 4) << "each field took its value";
    // Exactly one: the eight Enter keys sent to the number fields (four fields, two keys) must not
    // have reached onOk().
    EXPECT_EQ(page->oks, 1);
    EXPECT_EQ(page->spin->value(), 42);
    EXPECT_EQ(page->width->text(), QStringLiteral("1280"));
}

// The same rule on a bare QDialog, to show that it does not depend on VFrameDialog.
TEST(DialogKeys, APlainDialogsDefaultButtonWaitsForTheNumberField)
{
    VDialogKeys::install(qApp);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* size = new QLineEdit(QStringLiteral("1080"), &dialog);
    // 1080 lies inside 1 to 8192, so the input is acceptable and the dialog stays open because of
    // the field's kind, not because of a rejected value.
    size->setValidator(new QIntValidator(1, 8192, size));
    auto* ok = new QPushButton(QStringLiteral("确定"), &dialog);
    ok->setDefault(true);
    layout->addWidget(size);
    layout->addWidget(ok);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::setActiveWindow(&dialog);
    ASSERT_EQ(QApplication::activeWindow(), &dialog);
    size->setFocus();
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // 0 is the result a QDialog starts with; accept() would have made it 1.
    EXPECT_EQ(dialog.result(), 0);
    // Escape still leaves the dialog from the field.
    QTest::keyClick(size, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(DialogKeys, NumberFieldsAreKnownByWhatTheyTake)
{
    QWidget parent;
    auto lineWith = [&parent](QValidator* validator) {
        auto* edit = new QLineEdit(&parent);
        edit->setValidator(validator);
        return edit;
    };
    // Declared after its parent, so it is destroyed first and leaves the parent's child list; the
    // other way round the parent would delete an object on the stack.
    QSpinBox spin(&parent);
    const struct
    {
        const char* what;
        const QWidget* widget;
        bool number;
    } cases[] = {
        {"no validator", lineWith(nullptr), false},
        {"integers", lineWith(new QIntValidator(1, 100, &parent)), true},
        {"integers from 10", lineWith(new VUILIB::VIntValidator(10, 100, &parent)), true},
        {"decimals", lineWith(new QDoubleValidator(&parent)), true},
        {"an angle pattern", lineWith(new QRegularExpressionValidator(QRegularExpression("-?\\d{0,3}"), &parent)), true},
        {"letters only", lineWith(new QRegularExpressionValidator(QRegularExpression("[A-Za-z]*"), &parent)), false},
        {"any text pattern", lineWith(new QRegularExpressionValidator(QRegularExpression(".{0,20}"), &parent)), false},
        {"a spin box", &spin, true},
        {"a spin box's own line", spin.findChild<QLineEdit*>(), true},
        {"a plain widget", &parent, false},
        {"nothing", nullptr, false},
    };
    // Pattern validators are judged by what they admit: an optional minus with up to three digits
    // counts as a number, letters or free text do not. A null widget has to answer false.
    for (const auto& c : cases)
        EXPECT_EQ(VDialogKeys::isNumberField(c.widget), c.number) << c.what;
}

}  // namespace
