#include "ui/dialogkeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

namespace {

// Sees the Enter press on its way from the focus widget up to its window: a
// line edit or spin box handles Enter and passes it on to its parents, and the
// dialog at the top would press its default button.
class DialogKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow())
            return false;
        // The dialog's own focus child, not the application's focus widget:
        // the latter follows the active window, which the window manager may
        // hand over later than the key arrives.
        QWidget* focus = dialog->focusWidget();
        if (!focus || !dialog->isAncestorOf(focus) || !VDialogKeys::isNumberField(focus))
            return false;
        key->accept();
        return true;
    }
};

}  // namespace

namespace VDialogKeys {

void install(QApplication* app)
{
    static const char* const kInstalled = "ostDialogKeysInstalled";
    if (!app || app->property(kInstalled).toBool())
        return;
    app->setProperty(kInstalled, true);
    app->installEventFilter(new DialogKeyFilter(app));
}

bool isNumberField(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    const auto* line = qobject_cast<const QLineEdit*>(widget);
    if (!line)
        return false;
    if (qobject_cast<const QAbstractSpinBox*>(line->parentWidget()))
        return true;
    const QValidator* validator = line->validator();
    if (!validator)
        return false;
    if (qobject_cast<const QIntValidator*>(validator) || qobject_cast<const QDoubleValidator*>(validator))
        return true;
    // Some digit may begin its text (a range from 10 refuses a lone 0), a letter may not.
    bool takesDigit = false;
    for (char c = '0'; c <= '9' && !takesDigit; ++c) {
        QString digit(QLatin1Char{c});
        int position = 1;
        takesDigit = validator->validate(digit, position) != QValidator::Invalid;
    }
    QString letter = QStringLiteral("a");
    int position = 1;
    return takesDigit && validator->validate(letter, position) == QValidator::Invalid;
}

}  // namespace VDialogKeys
