#pragma once
// The question service: how the floors below the widgets (media items, the
// program model, the commands) show the operator a message and read the
// answer without including a widget. A question is its kind (the icon), a
// title, a text, the buttons and the default button; the answer is the code
// of the button chosen. The widget framework fills the service at start-up
// with the program's message box over the main window (ui/questionbox.cpp).
// Unset, or in a program without widgets, a question is logged and the
// answer is No.
//
// Questions are asked on the main thread; the call returns when the operator
// has answered.

#include <QString>

#include <functional>

struct VQuestion
{
    // The icon beside the text (the message box's icon kinds).
    enum Kind { Question = 1, Information = 2, Warning = 3, Critical = 4 };
    // The button codes (the toolkit's dialog button box codes); buttons is
    // an or of several.
    enum Button {
        NoButton = 0x0,
        Ok = 0x400,
        Save = 0x800,
        Yes = 0x4000,
        No = 0x10000,
        Abort = 0x40000,
        Retry = 0x80000,
        Ignore = 0x100000,
        Close = 0x200000,
        Cancel = 0x400000,
        Discard = 0x800000,
    };

    Kind kind = Information;
    QString title;
    QString text;
    int buttons = Ok;
    // NoButton: neither Enter nor Space answers a box of several buttons.
    int defaultButton = NoButton;
};

struct VQuestionServices
{
    // Shows the question and returns the code of the button chosen (closing
    // the box answers as its close button does).
    std::function<int(const VQuestion& question)> ask;
};

VQuestionServices& questionServices();

// Asks through the service; unset: the question goes to the log and the
// answer is No.
int askOperator(const VQuestion& question);
// An information or warning box with Ok, whose answer nobody needs.
void tellOperator(VQuestion::Kind kind, const QString& title, const QString& text);
