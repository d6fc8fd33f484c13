#pragma once
// Helpers for driving modal dialogs on the test X server: run something once
// the dialog's window is up, find its buttons, save screenshots.

#include "core/configer.h"
#include "ui/framedialog.h"
#include "ui/programlook.h"
#include "ui/tipdlg.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace UiTest {

// The wrapper dialog of the frame that is running modally now.
inline QDialog* runningWrapper()
{
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

inline VFrameDialog* runningFrame()
{
    QDialog* wrapper = runningWrapper();
    return wrapper ? wrapper->findChild<VFrameDialog*>() : nullptr;
}

// Runs the step once the modal wrapper is shown and exposed; the step may
// close the dialog. A step that leaves it open must be followed by another.
inline void whenShown(std::function<void(QDialog* wrapper, VFrameDialog* frame)> step)
{
    QTimer::singleShot(0, [step] {
        QDialog* wrapper = nullptr;
        for (int i = 0; i < 200 && !(wrapper = runningWrapper()); ++i)
            QTest::qWait(10);
        if (!wrapper)
            return;
        (void)QTest::qWaitForWindowExposed(wrapper);
        step(wrapper, wrapper->findChild<VFrameDialog*>());
    });
}

inline QAbstractButton* buttonWithCode(VFrameDialog* frame, int code)
{
    for (QAbstractButton* b : frame->findChildren<QAbstractButton*>()) {
        if (b->isVisible() && VFrameDialog::standardButtonOf(b) == code && b->objectName() != QLatin1String("close"))
            return b;
    }
    return nullptr;
}

inline QAbstractButton* closeButton(VFrameDialog* frame)
{
    return frame->findChild<QAbstractButton*>(QStringLiteral("close"));
}

// Runs the step once a modal dialog of the kind (or holding one) is up.
template <class Dialog>
void whenRunning(std::function<void(Dialog*)> step)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        Dialog* dialog = nullptr;
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialog = qobject_cast<Dialog*>(modal);
            if (!dialog)
                dialog = modal->findChild<Dialog*>();
        }
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        step(dialog);
    });
    timer->start(20);
}

// Answers every message box that comes up while it lives with the button of
// the code, and keeps "title|text" of each in the order they came.
class TipAnswers
{
public:
    explicit TipAnswers(int code = VFrameDialog::Ok)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, code] {
            QWidget* modal = QApplication::activeModalWidget();
            VTipDlg* box = qobject_cast<VTipDlg*>(modal);
            if (!box && modal)
                box = modal->findChild<VTipDlg*>();
            if (!box || !box->isVisible())
                return;
            QAbstractButton* button = buttonWithCode(box, code);
            if (!button)
                return;
            seen << box->windowTitle() + QLatin1Char('|') + box->textLabel()->text();
            button->click();
        });
        m_timer.start(20);
    }
    QStringList seen;

private:
    QTimer m_timer;
};

// Sets the language setting for the scope and puts the old value back.
class LanguageScope
{
public:
    explicit LanguageScope(int language) : m_old(readRegistryValue(QStringLiteral("Language"), 0))
    {
        writeRegistryValue(QStringLiteral("Language"), language);
    }
    ~LanguageScope() { writeRegistryValue(QStringLiteral("Language"), m_old); }

private:
    QVariant m_old;
};

// The program's look (style, palette, application style sheet) for the
// scope; the application's own are put back afterwards.
class ProgramLookScope
{
public:
    ProgramLookScope()
        : m_styleName(QApplication::style()->objectName()), m_palette(QApplication::palette()),
          m_sheet(qApp->styleSheet())
    {
        installProgramLook(qApp);
    }
    ~ProgramLookScope()
    {
        qApp->setStyleSheet(m_sheet);
        if (QStyle* style = QStyleFactory::create(m_styleName))
            QApplication::setStyle(style);
        QApplication::setPalette(m_palette);
    }

private:
    QString m_styleName;
    QPalette m_palette;
    QString m_sheet;
};

// Opens the drop-down list of a shown combo box with its last entry current
// (where a list placed around its current entry lies furthest from the
// field), saves the screen around it and closes it again. The list's frame on
// the screen, and the combo box's.
struct DropDown
{
    QRect field;
    QRect list;
    // Under its field: beginning at the field's bottom edge, left-aligned.
    bool opensUnderItsField() const
    {
        return list.isValid() && qAbs(list.top() - field.bottom() - 1) <= 2 && qAbs(list.left() - field.left()) <= 2;
    }
};
inline DropDown openDropDown(QComboBox* combo, const QString& shot)
{
    DropDown seen;
    combo->setCurrentIndex(combo->count() - 1);
    combo->showPopup();
    QWidget* list = combo->view() ? combo->view()->window() : nullptr;
    if (!list || !QTest::qWaitForWindowExposed(list))
        return seen;
    seen.field = QRect(combo->mapToGlobal(QPoint(0, 0)), combo->size());
    seen.list = list->frameGeometry();
    if (QScreen* screen = combo->screen())
        screen->grabWindow(0, seen.field.x() - 40, seen.field.y() - 200, seen.field.width() + 80, 420).save(shot);
    combo->hidePopup();
    return seen;
}

inline QString screenshotPath(const char* name)
{
    return QStringLiteral(OST_SCREENSHOT_DIR "/") + QLatin1String(name);
}

}  // namespace UiTest
