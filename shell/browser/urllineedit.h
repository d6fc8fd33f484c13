#pragma once

// The embedded browser's address line: a line edit with side widgets
// (ExLineEdit) whose clear button empties it, and on top of it the line that
// follows one web view (UrlLineEdit): it shows the page's address and icon,
// paints the load progress behind the text and lets the operator drag the
// address out by its icon (UrlIconLabel).
#include <QAbstractButton>
#include <QBrush>
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QStyleOptionFrame;
class WebView;

// The round clear button at the right end of an ExLineEdit.
class ClearButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ClearButton(QWidget* parent = nullptr);

public slots:
    // Shown while the text is not empty.
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class ExLineEdit : public QWidget
{
    Q_OBJECT
public:
    explicit ExLineEdit(QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_lineEdit; }
    ClearButton* clearButton() const { return m_clearButton; }
    void setLeftWidget(QWidget* widget);

    QSize sizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery property) const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool event(QEvent* event) override;

    void initStyleOption(QStyleOptionFrame* option) const;

private:
    void updateGeometries();

    QWidget* m_leftWidget = nullptr;
    QLineEdit* m_lineEdit = nullptr;
    ClearButton* m_clearButton = nullptr;
};

// The page icon at the left of the address line; dragging it carries the address.
class UrlIconLabel : public QLabel
{
    Q_OBJECT
public:
    explicit UrlIconLabel(QWidget* parent = nullptr);

    void setWebView(WebView* view) { m_webView = view; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPointer<WebView> m_webView;
    QPoint m_dragStartPos;
};

class UrlLineEdit : public ExLineEdit
{
    Q_OBJECT
public:
    explicit UrlLineEdit(QWidget* parent = nullptr);

    // Follows the view (none: follows nothing).
    void setWebView(WebView* view);
    WebView* webView() const { return m_webView; }
    int progress() const { return m_progress; }

public slots:
    void setProgress(int progress);
    void webViewUrlChanged(const QUrl& url);
    void webViewIconChanged(const QIcon& icon);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QLinearGradient generateGradient(const QColor& colour) const;

    QPointer<WebView> m_webView;
    UrlIconLabel* m_iconLabel = nullptr;
    int m_progress = 0;
    QColor m_defaultBaseColor = QColor(74, 78, 87);
    QList<QMetaObject::Connection> m_viewConnections;
};
