/*
 * Connects the core's question service to the message box. installQuestionService() stores
 * askInMessageBox as the ask function, which picks the VTipDlg call for the question's kind and
 * hands back its result. Codes cross between the two sides as plain integers, which the assertions
 * below make possible.
 */
#include "ui/questionbox.h"

#include "core/questionservice.h"
#include "ui/tipdlg.h"

#include <QApplication>
#include <QDebug>

// The question's codes are the message box's own.
static_assert(int(VQuestion::Question) == int(VTipDlg::Question) &&
              int(VQuestion::Information) == int(VTipDlg::Information) &&
              int(VQuestion::Warning) == int(VTipDlg::Warning) && int(VQuestion::Critical) == int(VTipDlg::Critical));
// Buttons are passed on and answered by number, so a code changed on one side only would stand for
// a different button; the build stops instead.
static_assert(int(VQuestion::NoButton) == int(VFrameDialog::NoButton) && int(VQuestion::Ok) == int(VFrameDialog::Ok) &&
              int(VQuestion::Save) == int(VFrameDialog::Save) && int(VQuestion::Yes) == int(VFrameDialog::Yes) &&
              int(VQuestion::No) == int(VFrameDialog::No) && int(VQuestion::Abort) == int(VFrameDialog::Abort) &&
              int(VQuestion::Retry) == int(VFrameDialog::Retry) && int(VQuestion::Ignore) == int(VFrameDialog::Ignore) &&
              int(VQuestion::Close) == int(VFrameDialog::Close) && int(VQuestion::Cancel) == int(VFrameDialog::Cancel) &&
              int(VQuestion::Discard) == int(VFrameDialog::Discard));

namespace {

int askInMessageBox(const VQuestion& q)
{
    // With no application object, or one without widgets, the question is logged and answered No,
    // whichever buttons it offered.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning().noquote() << "No window to ask in:" << q.title << q.text;
        return VQuestion::No;
    }
    QWidget* parent = QApplication::activeWindow();
    switch (q.kind) {
    case VQuestion::Question:
        return VTipDlg::question(parent, q.title, q.text, q.buttons, q.defaultButton);
    case VQuestion::Warning:
        return VTipDlg::warning(parent, q.title, q.text, q.buttons, q.defaultButton);
    case VQuestion::Critical:
        return VTipDlg::critical(parent, q.title, q.text, q.buttons, q.defaultButton);
    // Information leaves the switch for the last return, which also serves a kind outside the
    // listed values.
    case VQuestion::Information:
        break;
    }
    return VTipDlg::information(parent, q.title, q.text, q.buttons, q.defaultButton);
}

}  // namespace

void installQuestionService()
{
    questionServices().ask = askInMessageBox;
}
