#pragma once
// The question service of core/questionservice.h, filled with the program's
// message box (VTipDlg) over the active window. Installed when the program's
// widget framework loads, so every program and test holding it asks the
// operator in the program's own box; tests that answer for the operator
// replace the service for their duration and put this one back.

void installQuestionService();
