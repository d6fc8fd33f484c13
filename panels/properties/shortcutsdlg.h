#pragma once
// The one-key shortcut field of the preplan page: a read-only line edit that
// shows the shortcut in force, with a text editor laid over it that is shown
// only while a key is captured. A press on the field opens the capture; the
// first key pressed ends it ("0"-"9" or "A"-"Z" from the key code alone,
// anything else, a modifier key pressed alone included, the empty text);
// losing the focus cancels it. The field never changes its own text: the
// owner shows the shortcut it accepted with setShortcutText.

#include <QLineEdit>
#include <QTextEdit>

class VShortcutsEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit VShortcutsEdit(QWidget* parent = nullptr);
    ~VShortcutsEdit() override;

    // The shortcut text of a key code: "0"-"9", "A"-"Z", else "".
    static QString keyText(int key);

signals:
    void currentTextSignals(QString text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class VShortcutsDlg : public QLineEdit
{
    Q_OBJECT

public:
    explicit VShortcutsDlg(QWidget* parent = nullptr);
    ~VShortcutsDlg() override;

    // Shows the text on the field and on the overlay.
    void setShortcutText(const QString& text);
    VShortcutsEdit* editor() const { return m_editor; }
    bool isCapturing() const;

signals:
    // A capture ended on a text other than the one shown ("" clears).
    void shortcutEditChanged(QString text);

public slots:
    // Ends a capture with the overlay's text (the argument is not read).
    void setTextSlots(QString text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showEditor();

    VShortcutsEdit* m_editor = nullptr;
};
