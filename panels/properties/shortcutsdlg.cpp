/*
 * Captures one key in an overlay editor and reports it to the owner of the field. A press runs
 * showEditor, which loads the field's text into the overlay and focuses it; the next key goes
 * through keyPressEvent and currentTextSignals to setTextSlots, which hides the overlay again. The
 * overlay's visibility is the whole capture state, so hiding it on focus loss or on a resize ends
 * the capture with nothing emitted.
 */
#include "panels/properties/shortcutsdlg.h"

#include <QDebug>
#include <QKeyEvent>
#include <QScrollBar>

// ---- VShortcutsEdit ------------------------------------------------------------------------------

VShortcutsEdit::VShortcutsEdit(QWidget* parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("VShortcutsEdit"));
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptRichText(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QTextEdit{background:#0B0B0B;color:#FFFFFF;border:1px solid #2687fe;padding-left:6px;}"));
    document()->setDocumentMargin(2);
}

VShortcutsEdit::~VShortcutsEdit() = default;

QString VShortcutsEdit::keyText(int key)
{
    // Qt numbers these keys by their ASCII codes, so Qt::Key_A (0x41) turns directly into "A",
    // with or without Shift.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return QString(QChar(key));
    return QString();
}

void VShortcutsEdit::keyPressEvent(QKeyEvent* event)
{
    // The key code alone decides; the editor's own typing never runs.
    const QString text = keyText(event->key());
    // The text must be set before the signal goes out, because setTextSlots reads it back from the
    // editor.
    setPlainText(text);
    emit currentTextSignals(text);
    moveCursor(QTextCursor::End);
    event->accept();
}

void VShortcutsEdit::focusOutEvent(QFocusEvent* event)
{
    hide();
    QTextEdit::focusOutEvent(event);
}

// ---- VShortcutsDlg -------------------------------------------------------------------------------

VShortcutsDlg::VShortcutsDlg(QWidget* parent) : QLineEdit(parent), m_editor(new VShortcutsEdit(this))
{
    setReadOnly(true);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    m_editor->hide();
    connect(m_editor, &VShortcutsEdit::currentTextSignals, this, &VShortcutsDlg::setTextSlots);
}

VShortcutsDlg::~VShortcutsDlg() = default;

void VShortcutsDlg::setShortcutText(const QString& text)
{
    setText(text);
    m_editor->setPlainText(text);
}

bool VShortcutsDlg::isCapturing() const
{
    return m_editor->isVisible();
}

void VShortcutsDlg::setTextSlots(QString)
{
    if (!m_editor->isVisible())
        return;
    const QString captured = m_editor->toPlainText();
    // With "A" shown, pressing A ends the capture silently, while B emits "B".
    if (text() != captured)
        emit shortcutEditChanged(captured);
    m_editor->hide();
    m_editor->setAttribute(Qt::WA_InputMethodEnabled, true);
}

void VShortcutsDlg::showEditor()
{
    m_editor->setPlainText(text());
    m_editor->show();
    // An input method would take the keys before the editor sees them.
    m_editor->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_editor->verticalScrollBar()->hide();
    m_editor->setFocus(Qt::MouseFocusReason);
    m_editor->moveCursor(QTextCursor::End);
}

void VShortcutsDlg::mousePressEvent(QMouseEvent*)
{
    showEditor();
}

void VShortcutsDlg::mouseDoubleClickEvent(QMouseEvent*)
{
    qDebug() << "mouseDoubleClickEvent------------------->>>";
    showEditor();
}

// The base handler is left out, so moving the focus to the overlay does not emit editingFinished.
void VShortcutsDlg::focusOutEvent(QFocusEvent*)
{
}

void VShortcutsDlg::resizeEvent(QResizeEvent* event)
{
    // No layout manages the overlay, so it is fitted to the field by hand.
    m_editor->setGeometry(0, 0, width(), height());
    m_editor->hide();
    QLineEdit::resizeEvent(event);
}
