/*
 * Puts a QLineEdit inside a widget that draws the frame and holds the keyboard focus, and builds
 * the address line on it. Because the outer widget has the focus, it passes key, focus and
 * input-method events on to the inner field, which edits and draws the text. The address line
 * takes address, icon and progress from one web view at a time and keeps the connections to it, so
 * that it can drop them when the view changes. Painting goes from back to front: frame, progress
 * bar, then the inner field with its transparent background.
 */
#include "shell/browser/urllineedit.h"

#include "shell/browser/webview.h"

#include <QApplication>
#include <QCompleter>
#include <QDrag>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>

namespace {
// The percent-encoded form, in which a space in the path reads %20.
QString encodedText(const QUrl& url)
{
    return QString::fromUtf8(url.toEncoded());
}
}  // namespace

// ---------------------------------------------------------------- ClearButton

ClearButton::ClearButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::ArrowCursor);
    setToolTip(tr("清除"));
    // Starts hidden like the empty field it belongs to; textChanged only arrives once the text
    // changes.
    setVisible(false);
    // A click on the button leaves the focus in the address line, so typing can go on at once.
    setFocusPolicy(Qt::NoFocus);
}

void ClearButton::textChanged(const QString& text)
{
    setVisible(!text.isEmpty());
}

void ClearButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // Everything is laid out in fifths of the width, and the button is kept square by
    // updateGeometries. At 20 x 20 a fifth is 4: the circle starts at 4, 4 with a diameter of 12,
    // and the cross runs between 8 and 12.
    const int fifth = w / 5;
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor face = palette().color(isDown() ? QPalette::Dark : QPalette::Mid);
    painter.setBrush(face);
    painter.setPen(face);
    painter.drawEllipse(fifth, fifth, w - 2 * fifth, w - 2 * fifth);
    painter.setPen(QColor(Qt::darkYellow));
    painter.drawLine(2 * fifth, 2 * fifth, w - 2 * fifth, h - 2 * fifth);
    painter.drawLine(2 * fifth, h - 2 * fifth, w - 2 * fifth, 2 * fifth);
}

// ----------------------------------------------------------------- ExLineEdit

ExLineEdit::ExLineEdit(QWidget* parent) : QWidget(parent), m_lineEdit(new QLineEdit(this))
{
    // Policies, palette and background role are copied from the inner field so that layouts and
    // focus handling treat this widget like a plain line edit.
    setFocusPolicy(m_lineEdit->focusPolicy());
    setAttribute(Qt::WA_InputMethodEnabled);
    setSizePolicy(m_lineEdit->sizePolicy());
    setBackgroundRole(m_lineEdit->backgroundRole());
    setMouseTracking(true);
    setAcceptDrops(true);
    setPalette(m_lineEdit->palette());

    // The inner field draws only its text: the frame and background are ours.
    m_lineEdit->setFrame(false);
    // Focus given to the inner field lands on this widget instead, which is why the event handlers
    // below must forward to the field.
    m_lineEdit->setFocusProxy(this);
    m_lineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette clearPalette = m_lineEdit->palette();
    clearPalette.setBrush(QPalette::Base, QBrush(Qt::transparent));
    m_lineEdit->setPalette(clearPalette);

    m_clearButton = new ClearButton(this);
    connect(m_clearButton, &QAbstractButton::clicked, m_lineEdit, &QLineEdit::clear);
    connect(m_lineEdit, &QLineEdit::textChanged, m_clearButton, &ClearButton::textChanged);
}

// The widget keeps its own size, so it must be sized before this call. It should be a child of
// this widget, since its position is computed in this widget's coordinates.
void ExLineEdit::setLeftWidget(QWidget* widget)
{
    m_leftWidget = widget;
    updateGeometries();
}

void ExLineEdit::resizeEvent(QResizeEvent* event)
{
    updateGeometries();
    QWidget::resizeEvent(event);
}

// Places icon, text field and clear button from left to right. With a height of 24, contents at 2,
// 2 of 296 x 20 and a 16 x 16 icon, the icon goes to 4, 4, the field starts at 20 and is 296 - 24
// - 16 = 256 wide, and it ends at 276, where the button of a 300 wide line begins.
void ExLineEdit::updateGeometries()
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    const int h = height();
    int leftRight = contents.x();
    int leftWidth = 0;
    if (m_leftWidget) {
        const QSize own = m_leftWidget->size();
        m_leftWidget->setGeometry(contents.x() + 2, contents.y() + (contents.height() - own.height()) / 2,
                                  own.width(), own.height());
        // QRect::right() is the last column inside the rectangle, so the next free one is one
        // further.
        leftRight = m_leftWidget->geometry().right() + 1;
        leftWidth = own.width();
    }
    m_lineEdit->setGeometry(leftRight, 0, contents.width() - h - leftWidth, h);
    m_clearButton->setGeometry(width() - h, 0, h, h);
}

// Shared by layout and painting, so that the contents rectangle used for placing the children
// matches the frame that is drawn.
void ExLineEdit::initStyleOption(QStyleOptionFrame* option) const
{
    option->initFrom(this);
    option->rect = contentsRect();
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken;
    if (m_lineEdit->isReadOnly())
        option->state |= QStyle::State_ReadOnly;
    option->features = QStyleOptionFrame::None;
}

QSize ExLineEdit::sizeHint() const
{
    // The frame is switched on just for the measurement, so that the hint has room for the frame
    // this widget draws. It must go off again, or the field would draw a second one.
    m_lineEdit->setFrame(true);
    const QSize size = m_lineEdit->sizeHint();
    m_lineEdit->setFrame(false);
    return size;
}

void ExLineEdit::focusInEvent(QFocusEvent* event)
{
    m_lineEdit->event(event);
    QWidget::focusInEvent(event);
}

void ExLineEdit::focusOutEvent(QFocusEvent* event)
{
    m_lineEdit->event(event);
    // The field drops its completer's connections when it loses the focus;
    // a choice from the completer's popup must still reach the field.
    if (QCompleter* completer = m_lineEdit->completer()) {
        // The string form of connect is needed because _q_completionHighlighted is a private slot
        // of QLineEdit. UniqueConnection keeps repeated focus losses from stacking up connections.
        connect(completer, SIGNAL(activated(QString)), m_lineEdit, SLOT(setText(QString)), Qt::UniqueConnection);
        connect(completer, SIGNAL(highlighted(QString)), m_lineEdit, SLOT(_q_completionHighlighted(QString)),
                Qt::UniqueConnection);
    }
    QWidget::focusOutEvent(event);
}

void ExLineEdit::keyPressEvent(QKeyEvent* event)
{
    // The field may ignore a key, but the accept below applies to every key, so an unused one such
    // as Escape does not travel on to the parent either.
    m_lineEdit->event(event);
    // Return stays here: it loads the address and must not press the dialog's default button.
    event->accept();
}

bool ExLineEdit::event(QEvent* event)
{
    // Lets the field claim its editing keys before a shortcut with the same keys takes them; the
    // request comes here because this widget has the focus.
    if (event->type() == QEvent::ShortcutOverride)
        return m_lineEdit->event(event);
    return QWidget::event(event);
}

void ExLineEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
}

QVariant ExLineEdit::inputMethodQuery(Qt::InputMethodQuery property) const
{
    return m_lineEdit->inputMethodQuery(property);
}

void ExLineEdit::inputMethodEvent(QInputMethodEvent* event)
{
    m_lineEdit->event(event);
}

// --------------------------------------------------------------- UrlIconLabel

UrlIconLabel::UrlIconLabel(QWidget* parent) : QLabel(parent)
{
    setMinimumWidth(16);
    setMinimumHeight(16);
}

void UrlIconLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragStartPos = event->pos();
    QLabel::mousePressEvent(event);
}

void UrlIconLabel::mouseMoveEvent(QMouseEvent* event)
{
    // A drag begins only beyond the platform's drag distance: with a distance of 10, a move of 6
    // across and 4 down is still a click, 6 and 5 starts it. The view pointer turns null when the
    // view is destroyed, and then nothing is dragged.
    if ((event->buttons() & Qt::LeftButton) &&
        (event->pos() - m_dragStartPos).manhattanLength() > QApplication::startDragDistance() && m_webView) {
        auto* drag = new QDrag(this);
        // Carries the address both as text and as a URL, so a target can take either; the drag
        // object owns the data once it is set.
        auto* data = new QMimeData;
        data->setText(encodedText(m_webView->url()));
        data->setUrls({m_webView->url()});
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction);
    }
}

// ---------------------------------------------------------------- UrlLineEdit

UrlLineEdit::UrlLineEdit(QWidget* parent) : ExLineEdit(parent), m_iconLabel(new UrlIconLabel(this))
{
    // The field carries the address colour; the frame behind it the faint face.
    setStyleSheet(QStringLiteral("UrlLineEdit { background-color: rgba(128, 128, 128, 40); border: none; }"
                                 "QLineEdit { background: transparent; color: rgb(200, 162, 47); border: none; }"));
    // Sized first, because setLeftWidget lays out the line from the icon's current size.
    m_iconLabel->resize(16, 16);
    setLeftWidget(m_iconLabel);
}

void UrlLineEdit::setWebView(WebView* view)
{
    // The old view is let go before the new one is read, so it can no longer write into the line.
    // Only the stored connections are cut; others between the two objects stay.
    for (const QMetaObject::Connection& c : qAsConst(m_viewConnections))
        disconnect(c);
    m_viewConnections.clear();
    m_webView = view;
    m_iconLabel->setWebView(view);
    if (!view) {
        m_iconLabel->clear();
        update();
        return;
    }
    // Address, progress and icon are read once here, as the signals report only later changes.
    lineEdit()->setText(view->url().toString());
    m_progress = qBound(0, view->loadProgress(), 100);
    m_iconLabel->setPixmap(view->icon().pixmap(16, 16));
    // The first connection stores the progress and the second asks for the repaint; setProgress
    // alone does not redraw the line.
    m_viewConnections << connect(view, &QWebEngineView::loadProgress, this, &UrlLineEdit::setProgress)
                      << connect(view, &QWebEngineView::loadProgress, this, qOverload<>(&QWidget::update))
                      << connect(view, &QWebEngineView::urlChanged, this, &UrlLineEdit::webViewUrlChanged)
                      << connect(view, &QWebEngineView::iconChanged, this, &UrlLineEdit::webViewIconChanged);
    update();
}

void UrlLineEdit::setProgress(int progress)
{
    m_progress = progress;
}

void UrlLineEdit::webViewUrlChanged(const QUrl& url)
{
    lineEdit()->setText(encodedText(url));
    // Shows the start of a long address, where the host stands, instead of its end.
    lineEdit()->setCursorPosition(0);
}

void UrlLineEdit::webViewIconChanged(const QIcon& icon)
{
    m_iconLabel->setPixmap(icon.pixmap(16, 16));
}

// A vertical band that fades into the base colour at both edges. At a height of 40 the stops lie
// at 0, 6, 20, 34 and 40, so it has to be built anew for the current height.
QLinearGradient UrlLineEdit::generateGradient(const QColor& colour) const
{
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, m_defaultBaseColor);
    gradient.setColorAt(0.15, colour.lighter(120));
    gradient.setColorAt(0.5, colour);
    gradient.setColorAt(0.85, colour.lighter(120));
    gradient.setColorAt(1, m_defaultBaseColor);
    return gradient;
}

void UrlLineEdit::focusOutEvent(QFocusEvent* event)
{
    // An emptied line gets the page's address back when the operator leaves it; without a view it
    // stays empty.
    if (lineEdit()->text().isEmpty() && m_webView)
        lineEdit()->setText(encodedText(m_webView->url()));
    ExLineEdit::focusOutEvent(event);
}

void UrlLineEdit::paintEvent(QPaintEvent* event)
{
    QPalette p = palette();
    if (m_webView && m_webView->url().scheme() == QLatin1String("https"))
        p.setBrush(QPalette::Base, generateGradient(QColor(Qt::darkCyan)));
    else
        p.setBrush(QPalette::Base, m_defaultBaseColor);
    setPalette(p);
    ExLineEdit::paintEvent(event);

    // While the operator edits, the progress bar is left out.
    if (!m_webView || hasFocus())
        return;
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    // Dividing by 100.0 keeps the fraction: 250 wide at 33 percent gives 82, where whole-number
    // division would give 66. After loading, the progress stays at 100 and the bar fills the whole
    // width.
    const int done = int(contents.width() / 100.0 * m_progress);
    painter.setPen(Qt::NoPen);
    painter.setBrush(generateGradient(QColor(QStringLiteral("#2A2E3A"))));
    painter.drawRect(QRect(contents.x(), contents.y(), done, contents.height()));
}
