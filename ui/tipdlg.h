#pragma once
// The program's message box: a dialog frame whose content is an icon beside a
// word-wrapped text, with standard buttons. The four static functions show it
// modally and return the code of the chosen button (the title-bar close button
// and Escape give the frame's close result). Without a default button, neither
// Enter nor Space answers a box of several buttons until a button is tabbed to.

#include "ui/framedialog.h"

class QLabel;

class VTipDlg : public VFrameDialog
{
    Q_OBJECT

public:
    enum IconKind { NoIcon = 0, Question = 1, Information = 2, Warning = 3, Critical = 4 };

    explicit VTipDlg(QWidget* parent = nullptr);
    VTipDlg(int iconKind, const QString& title, const QString& text, int buttons, QWidget* parent = nullptr);

    void setText(const QString& text);
    QLabel* iconLabel() const { return m_icon; }
    QLabel* textLabel() const { return m_text; }

    static QString iconPath(int kind);

    static int question(QWidget* parent, const QString& title, const QString& text, int buttons = Yes | No,
                        int defaultButton = NoButton);
    static int information(QWidget* parent, const QString& title, const QString& text, int buttons = Ok,
                           int defaultButton = NoButton);
    static int warning(QWidget* parent, const QString& title, const QString& text, int buttons = Ok,
                       int defaultButton = NoButton);
    static int critical(QWidget* parent, const QString& title, const QString& text, int buttons = Ok,
                        int defaultButton = NoButton);

private:
    static int run(int kind, QWidget* parent, const QString& title, const QString& text, int buttons,
                   int defaultButton);

    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
};
