/*
 * Builds the dialog frame and its standard buttons, runs it modally or as a plain window, and
 * turns the way it was closed into a button code. A click goes to slot_button_clicked, where the
 * click filter may keep the dialog open; otherwise the code goes to the wrapping QDialog, and
 * closeResult replaces a 0 before exec returns it. Buttons live in a map by code, while a separate
 * list holds those that are sorted and laid out just before showing. Content and buttons should
 * therefore be set before exec or showWindow.
 */
#include "ui/framedialog.h"

#include "platform/processes.h"
#include "ui/dialogcontentbase.h"
#include "ui/formathelpers.h"
#include "ui/uilib/toolbutton.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Dynamic properties carried by the buttons: the role orders them in the bar, the code is what
// exec returns, and the major flag is read when a button paints itself.
const char* const kRole = "_button_role_";
const char* const kCode = "_standard_button_";
const char* const kMajor = "_major_";

// A null button or one without the property gives 0, which is also the role of Apply.
int roleOf(const QAbstractButton* button)
{
    return button ? button->property(kRole).toInt() : 0;
}

// The two expanding spacers share the spare width equally, which centres the row of buttons.
void defaultLayouter(QWidget* bar, const QList<QAbstractButton*>& buttons)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 15);
    layout->setSpacing(10);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (QAbstractButton* b : buttons)
        layout->addWidget(b);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // QWidget::setLayout does not replace an existing layout, so the old one must go first for the
    // bar to be laid out again. Deleting a layout leaves its widgets alive.
    delete bar->layout();
    bar->setLayout(layout);
}

}  // namespace

VFrameDialog::VFrameDialog(QWidget* parent) : QWidget(parent)
{
    buildTree();
    setStyleSheet(loadDialogStyleSheet());
    startMouseMachine();
    qApp->installNativeEventFilter(this);
}

// The order matters here: the button bar and the page must have their final sizes before
// setContentWidget, which computes the frame's size from both.
VFrameDialog::VFrameDialog(const QString& title, QWidget* page, StandardButtons mask, QWidget* parent,
                           bool resizable)
    : VFrameDialog(parent)
{
    setStyleSheet(loadDialogStyleSheet());
    setWindowTitle(title);
    createButtons(mask);
    if (mask == 0) {
        m_buttonBar->hide();
        // resizeAroundContent adds the bar's maximum height whether or not the bar is visible, so
        // hiding alone would leave 55 empty pixels.
        m_buttonBar->setFixedHeight(0);
    }
    if (mask & Ok)
        setDefaultButton(Ok, true);
    auto* contentPage = qobject_cast<VDialogContentBase*>(page);
    if (page) {
        int width = page->width();
        int height = page->height();
        if (contentPage)
            contentPage->getDialogSize(width, height);
        page->resize(width, height);
    }
    setContentWidget(page, true);
    // hitTest masks the edges under the pointer with this value, so 0 leaves no edge to drag.
    m_resizeBorder = resizable ? 15 : 0;
    // Guards against a page deleted before the frame. It is also null for a page that is not a
    // VDialogContentBase; clicks then close the dialog with no hook called.
    QPointer<VDialogContentBase> hooks = contentPage;
    // Returning true means the click is used up and the dialog stays open. So onOk returning false
    // keeps it open, Apply never closes it, and Cancel and Close run their hook and then close.
    // Codes without a case, such as Yes or No, close at once.
    setButtonHandler([hooks](StandardButton code) {
        if (!hooks)
            return false;
        switch (code) {
        case Ok:
            return !hooks->onOk();
        case Cancel:
            hooks->onCancel();
            return false;
        case Apply:
            hooks->onApply();
            return true;
        case Close:
            hooks->onClose();
            return false;
        default:
            return false;
        }
    });
}

VFrameDialog::VFrameDialog(const QString& title, QWidget* content, QWidget* parent, StandardButtons mask,
                           int defaultCode, int resizeBorderMask, bool showMaximize, const QMargins& margins)
    : VFrameDialog(parent)
{
    setContentWidget(content, true);
    createButtons(mask);
    setDefaultButton(defaultCode, true);
    setWindowTitle(title);
    m_resizeBorder = resizeBorderMask;
    // Runs after setContentWidget has switched on resizing to the content, so the frame's size is
    // computed again with these margins.
    setContentMargins(margins.left(), margins.top(), margins.right(), margins.bottom());
    if (showMaximize)
        showMaximizeButton();
}

// Creates the title bar, central area and button bar once. Their fixed heights and the layout
// margins feed the arithmetic in resizeAroundContent, so change them together.
void VFrameDialog::buildTree()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VFrameDialog"));
    resize(505, 369);
    setStyleSheet(QStringLiteral("font: 13px \"微软雅黑\";"));
    setMouseTracking(true);

    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(2, 2, 2, 2);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("header"));
    m_header->setMinimumSize(0, 28);
    m_header->setMaximumSize(16777215, 28);
    m_header->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
    m_header->setAttribute(Qt::WA_TranslucentBackground);
    m_header->setMouseTracking(true);
    auto* headerLayout = new QHBoxLayout(m_header);
    headerLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    headerLayout->setSpacing(8);
    headerLayout->setContentsMargins(16, 0, 10, 2);

    m_title = new QLabel(QStringLiteral("Titile"), m_header);
    m_title->setObjectName(QStringLiteral("label"));
    m_title->setAttribute(Qt::WA_TranslucentBackground);
    headerLayout->addWidget(m_title);
    headerLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_max = new VUILIB::VToolButton(m_header);
    // connectSlotsByName finds on_max_toggled through this object name; renaming it silently cuts
    // the button off from its slot.
    m_max->setObjectName(QStringLiteral("max"));
    m_max->setFixedSize(24, 24);
    m_max->setImage(QStringLiteral(":/dialog/Resources/dialog/btn_zuidahua_dis_nor_hot_pre.png"),
                    QStringLiteral(":/dialog/Resources/dialog/btn_huanyuan_dis_nor_hot_pre.png"));
    m_max->setFocusPolicy(Qt::NoFocus);
    // Push buttons in a QDialog are auto-default, so without this the Enter key could press a
    // title bar button.
    m_max->setAutoDefault(false);
    m_max->hide();
    headerLayout->addWidget(m_max);

    m_close = new VUILIB::VToolButton(m_header);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setFixedSize(24, 24);
    m_close->setImage(QStringLiteral(":/dialog/Resources/dialog/btn_close_dis_nor_hot_pre.png"));
    m_close->setFocusPolicy(Qt::NoFocus);
    m_close->setAutoDefault(false);
    m_close->setProperty(kRole, 6);
    // Code 0 marks a close without a chosen standard button; closeResult later picks the code that
    // stands for it.
    m_close->setProperty(kCode, 0);
    headerLayout->addWidget(m_close);

    m_central = new QFrame(this);
    m_central->setObjectName(QStringLiteral("centralFrame"));
    m_central->setStyleSheet(QString());
    m_central->setMouseTracking(true);
    auto* centralLayout = new QHBoxLayout(m_central);
    centralLayout->setContentsMargins(20, 26, 20, 26);

    m_buttonBar = new QFrame(this);
    m_buttonBar->setObjectName(QStringLiteral("buttonGroup"));
    m_buttonBar->setFixedHeight(55);
    m_buttonBar->setStyleSheet(QString());

    m_layout->addWidget(m_header);
    m_layout->addWidget(m_central);
    m_layout->addWidget(m_buttonBar);

    m_layouter = defaultLayouter;
    // Entering either area makes eventFilter post the none event to the mouse machine.
    m_central->installEventFilter(this);
    m_buttonBar->installEventFilter(this);

    // The max button's toggled signal reaches on_max_toggled by its name.
    QMetaObject::connectSlotsByName(this);
    connect(m_close, &QAbstractButton::clicked, this, &VFrameDialog::slot_button_clicked);
    // Connected by hand because the slot's name holds no child object name for connectSlotsByName
    // to match.
    connect(this, &QWidget::windowTitleChanged, this, &VFrameDialog::on_windowTitleChanged);
}

// Null when the frame has no parent or one that is not a QDialog; accept, reject and done then do
// nothing.
QDialog* VFrameDialog::wrapper() const
{
    return qobject_cast<QDialog*>(parentWidget());
}

QWidget* VFrameDialog::movingWindow()
{
    return parentWidget() ? parentWidget() : this;
}

// Returns a reference to the one stored function, so assigning to it changes the test for later
// exec calls. exec treats an empty function as if compositing were present.
std::function<bool()>& VFrameDialog::compositingProbe()
{
    static std::function<bool()> probe = [] {
        return QGuiApplication::platformName() != QLatin1String("xcb") || OstPlatform::compositingManagerRunning();
    };
    return probe;
}

// Puts the frame into a temporary QDialog, runs that and takes the frame out again, so the frame
// outlives the call. Without a parent argument the frame's own parent is used, which must be read
// before the layout moves the frame into the dialog.
int VFrameDialog::exec(QWidget* parent, bool noShadow)
{
    auto* dialog = new QDialog(nullptr);
    // The flags are passed along because setParent without them would turn the dialog into an
    // embedded child widget.
    dialog->setParent(parent ? parent : parentWidget(), dialog->windowFlags());
    // The shadow lies in a translucent margin; on an X screen without a
    // compositing manager that margin would show as a black band.
    if (!noShadow && compositingProbe() && !compositingProbe()())
        noShadow = true;
    if (noShadow)
        m_shadowWidth = 0;
    dialog->setWindowFlags(Qt::WindowFlags(0x803));
    if (!noShadow) {
        dialog->setAttribute(Qt::WA_TranslucentBackground);
        dialog->installEventFilter(this);
    }
    dialog->setWindowTitle(windowTitle());
    auto* layout = new QHBoxLayout(dialog);
    layout->setContentsMargins(m_shadowWidth, m_shadowWidth, m_shadowWidth, m_shadowWidth);
    layout->setSpacing(0);
    // Taken before the layout can change the frame's size. With the initial 505 by 369 and a
    // shadow of 18, the dialog becomes 541 by 405.
    const QSize frameSize = size();
    layout->addWidget(this);
    show();
    dialog->resize(frameSize.width() + 2 * m_shadowWidth, frameSize.height() + 2 * m_shadowWidth);
    sortButtons();
    layOutButtons();
    // QDialog stores its result before it emits finished, so this replaces it. Escape rejects the
    // dialog with 0 and does not pass the click filter; with Ok and Cancel buttons exec then
    // returns Cancel.
    connect(dialog, &QDialog::finished, dialog, [this, dialog](int code) { dialog->setResult(closeResult(code)); });
    dialog->exec();
    const int result = dialog->result();
    dialog->removeEventFilter(this);
    // The dialog deletes its children, so the frame must leave it first; execWidget even keeps its
    // frame on the stack.
    setParent(nullptr);
    delete dialog;
    return result;
}

void VFrameDialog::showWindow()
{
    setWindowFlags(Qt::FramelessWindowHint);
    sortButtons();
    layOutButtons();
    // Changing the window flags hides a widget, so showing has to come last.
    showNormal();
}

// Orders by role, then by code: Ok, Cancel and Apply have roles 3, 6 and 0 and end up as Apply,
// Ok, Cancel.
void VFrameDialog::sortButtons()
{
    std::stable_sort(m_buttons.begin(), m_buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        const int ra = roleOf(a);
        const int rb = roleOf(b);
        if (ra != rb)
            return ra < rb;
        return standardButtonOf(a) < standardButtonOf(b);
    });
}

void VFrameDialog::layOutButtons()
{
    // A button made for a code outside the list (a default set for an unused
    // code) is kept in the map but not shown loose over the frame.
    for (QAbstractButton* b : qAsConst(m_buttonMap)) {
        if (!m_buttons.contains(b))
            b->hide();
    }
    // isVisibleTo holds even before the frame itself is shown and fails just for a bar hidden on
    // purpose, as with an empty mask.
    if (m_layouter && m_buttonBar->isVisibleTo(this))
        m_layouter(m_buttonBar, m_buttons);
}

// Ends exec with QDialog::Accepted, which is 1 and passes closeResult unchanged, so the result is
// not the Ok code. The click filter is not asked.
void VFrameDialog::accept()
{
    if (QDialog* d = wrapper())
        d->accept();
}

void VFrameDialog::reject()
{
    if (QDialog* d = wrapper())
        d->reject();
}

void VFrameDialog::done(int code)
{
    if (QDialog* d = wrapper())
        d->done(code);
}

// Relies on sender(), so it does nothing when called directly. A filter result of true keeps the
// dialog open; without a wrapping dialog the frame just closes.
void VFrameDialog::slot_button_clicked()
{
    auto* clicked = qobject_cast<QAbstractButton*>(sender());
    if (!clicked)
        return;
    if (m_clickFilter && m_clickFilter(clicked))
        return;
    if (QDialog* d = wrapper())
        d->done(standardButtonOf(clicked));
    else
        close();
}

// Acts on the parent window, since the frame only fills it. The shadow margin is dropped while
// maximised so that the frame reaches the screen edges, and comes back on restoring.
void VFrameDialog::on_max_toggled(bool checked)
{
    QWidget* window = parentWidget();
    if (!window)
        return;
    if (checked) {
        if (window->layout())
            window->layout()->setContentsMargins(0, 0, 0, 0);
        m_savedGeometry = window->normalGeometry();
        window->showMaximized();
    } else {
        if (window->layout())
            window->layout()->setContentsMargins(m_shadowWidth, m_shadowWidth, m_shadowWidth, m_shadowWidth);
        window->showNormal();
        window->setGeometry(m_savedGeometry);
    }
}

void VFrameDialog::on_windowTitleChanged(const QString& title)
{
    m_title->setText(title);
}

// Uses the maximum heights of header and bar because these are fixed before any layout has run. A
// 260 by 40 page with the initial margins and an extra of 2 gives 20+260+20+4 = 304 wide and
// 26+2+55+28+40+26 = 177 high. The 4 is the outer layout's left and right margin.
void VFrameDialog::resizeAroundContent(int extra)
{
    if (!m_content)
        return;
    const QMargins m = m_central->layout()->contentsMargins();
    const int width = m.left() + m_content->width() + m.right() + 4;
    const int height = m.bottom() + extra + m_buttonBar->maximumHeight() + m_header->maximumHeight() +
                       m_content->height() + m.top();
    resize(width, height);
}

// The layout makes the page a child of the central area, so it is destroyed with the frame unless
// it is taken out first. The page needs its final size beforehand when resizeToContent is set.
void VFrameDialog::setContentWidget(QWidget* page, bool resizeToContent)
{
    m_content = page;
    m_resizeToContent = resizeToContent;
    if (!page)
        return;
    m_central->layout()->addWidget(page);
    if (resizeToContent)
        resizeAroundContent(2);
}

void VFrameDialog::setContentMargins(int left, int top, int right, int bottom)
{
    m_central->layout()->setContentsMargins(left, top, right, bottom);
    if (m_resizeToContent)
        resizeAroundContent(4);
}

// The record goes to the page untyped, so caller and page must agree on its type. Pages that are
// not a VDialogContentBase are skipped.
void VFrameDialog::setContentData(void* record)
{
    if (auto* page = qobject_cast<VDialogContentBase*>(m_content))
        page->setData(record);
}

void VFrameDialog::getContentData(void* record)
{
    if (auto* page = qobject_cast<VDialogContentBase*>(m_content))
        page->getParam(record);
}

// Maps a code to its role and caption. It is filled on the first call, so captions keep the
// translation in force at that moment. Open has no entry, so createButtons passes over it.
const QMap<int, QPair<int, QString>>& VFrameDialog::standardButtonTable()
{
    static const QMap<int, QPair<int, QString>> table = [] {
        auto tr = [](const char* text) { return QCoreApplication::translate("VFrameDialog", text); };
        QMap<int, QPair<int, QString>> t;
        t.insert(Ok, {3, tr("确认")});
        t.insert(Save, {3, tr("保存")});
        t.insert(SaveAll, {3, tr("全部保存")});
        t.insert(Yes, {2, tr("是")});
        t.insert(YesToAll, {2, tr("全是")});
        t.insert(No, {5, tr("否")});
        t.insert(NoToAll, {5, tr("全否")});
        t.insert(Abort, {6, tr("退出")});
        t.insert(Retry, {3, tr("重试")});
        t.insert(Ignore, {3, tr("忽略")});
        t.insert(Close, {6, tr("关闭")});
        t.insert(Cancel, {6, tr("取消")});
        t.insert(Discard, {4, tr("放弃")});
        t.insert(Help, {7, tr("帮助")});
        t.insert(Apply, {0, tr("应用")});
        t.insert(Reset, {1, tr("重置")});
        return t;
    }();
    return table;
}

int VFrameDialog::standardButtonOf(const QAbstractButton* button)
{
    return button ? button->property(kCode).toInt() : 0;
}

// Makes a button on first request and returns the same one afterwards, so each code has one button
// and one click connection. It does not join the laid-out list; addButton and createButtons do
// that.
QAbstractButton* VFrameDialog::button(int code)
{
    if (code == 0)
        return nullptr;
    if (QAbstractButton* existing = m_buttonMap.value(code))
        return existing;
    const QPair<int, QString> entry = standardButtonTable().value(code, {0, QString()});
    auto* b = new VUILIB::VToolButton(this);
    b->setText(entry.second);
    VUILIB::VToolButton* self = b;
    b->setPainter([self](QPainter& p, int state) {
        // Read at every paint, so setDefaultButton can mark a button after it was made.
        const bool major = self->property(kMajor).toBool();
        VUILIB::VToolButton::paintDlgButton(p, state, QRectF(p.viewport()), major);
        p.setPen(Qt::white);
        VUILIB::VToolButton::paintText(p, state, self->text(), {});
        if (state & VUILIB::VToolButton::Focus) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QColor(255, 255, 255, 182));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(p.viewport()).adjusted(1, 1, -1, -1), 2, 2);
        }
    });
    if (code == Yes || code == No)
        b->setFixedSize(48, 26);
    else
        b->setFixedSize(60, 26);
    b->setProperty(kRole, entry.first);
    b->setProperty(kCode, code);
    m_buttonMap.insert(code, b);
    connect(b, &QAbstractButton::clicked, this, &VFrameDialog::slot_button_clicked);
    return b;
}

// Call it after createButtons, which replaces the whole list.
QAbstractButton* VFrameDialog::addButton(int code)
{
    QAbstractButton* b = button(code);
    if (b)
        m_buttons.append(b);
    return b;
}

// Walks the table in ascending code order. Buttons from an earlier mask stay in the map and are
// hidden by layOutButtons if the new list lacks them.
QList<QAbstractButton*> VFrameDialog::createButtons(StandardButtons mask)
{
    QList<QAbstractButton*> list;
    const auto& table = standardButtonTable();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (mask & it.key())
            list.append(button(it.key()));
    }
    m_buttons = list;
    return list;
}

// Creates the button if the code has none yet; code 0 leaves the frame without a default.
void VFrameDialog::setDefaultButton(int code, bool major)
{
    if (auto* previous = qobject_cast<QPushButton*>(m_default))
        previous->setDefault(false);
    m_default = button(code);
    if (!m_default)
        return;
    m_default->setProperty(kMajor, major);
    if (auto* push = qobject_cast<QPushButton*>(m_default))
        push->setDefault(true);
}

// A hidden button stays in the list, so closeResult can still return its code.
void VFrameDialog::setButtonsVisible(StandardButtons mask)
{
    for (QAbstractButton* b : qAsConst(m_buttons))
        b->setVisible((mask & standardButtonOf(b)) != 0);
}

// Replaces any click filter. The title bar's close is translated first, so with Ok and Cancel the
// handler sees Cancel, and with Ok alone it sees Ok.
void VFrameDialog::setButtonHandler(ButtonHandler handler)
{
    m_clickFilter = [this, handler](QAbstractButton* b) {
        if (!handler)
            return false;
        return handler(StandardButton(closeResult(standardButtonOf(b))));
    };
}

void VFrameDialog::setClickFilter(ClickFilter filter)
{
    m_clickFilter = std::move(filter);
}

// Picks the code for a close that chose no button: a sole button wins, then Cancel, then the first
// with role 5 or 6. Yes and No give No; Ok and Apply give 0.
int VFrameDialog::closeResult(int code) const
{
    if (code != 0)
        return code;
    if (m_buttons.isEmpty())
        return 0;
    if (m_buttons.size() == 1)
        return standardButtonOf(m_buttons.first());
    for (QAbstractButton* b : m_buttons) {
        if (standardButtonOf(b) == Cancel)
            return Cancel;
    }
    for (QAbstractButton* b : m_buttons) {
        const int role = roleOf(b);
        if (role == 5 || role == 6)
            return standardButtonOf(b);
    }
    return 0;
}

void VFrameDialog::setResizeBorder(int mask)
{
    m_resizeBorder = mask;
}

void VFrameDialog::showMaximizeButton()
{
    m_max->show();
}

bool VFrameDialog::isMaximizeChecked() const
{
    return m_max->isChecked();
}

int VFrameDialog::execWidget(QWidget* parent, const QString& title, const QString& labelText, QWidget* editor,
                             std::function<bool(QWidget*)> check)
{
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setSpacing(10);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addItem(new QSpacerItem(60, 30, QSizePolicy::Maximum, QSizePolicy::Minimum));
    layout->addWidget(new QLabel(labelText, page));
    layout->addWidget(editor);
    layout->addItem(new QSpacerItem(60, 30, QSizePolicy::Maximum, QSizePolicy::Minimum));
    page->resize(260, 40);

    VFrameDialog frame(parent);
    frame.setContentWidget(page, true);
    frame.createButtons(Ok | Cancel);
    frame.setDefaultButton(Ok, true);
    frame.setWindowTitle(title);
    if (check) {
        // A check that returns true keeps the box open, so it must report a bad value, not a good
        // one. It runs for Ok alone; Cancel and the title bar's close go through unchecked.
        frame.setClickFilter([editor, check](QAbstractButton* b) {
            return standardButtonOf(b) == Ok && check(editor);
        });
    }
    const int result = frame.exec();
    // The editor became a child of the page; detaching it before the frame is destroyed leaves it
    // to the caller, and getText still reads its text.
    editor->setParent(nullptr);
    return result;
}

// Returns an empty string unless Ok closed the box, so isEmpty cannot tell a cancel from an
// accepted empty text. As in execWidget, check returns true to refuse the text. The validator
// stays the caller's.
QString VFrameDialog::getText(QWidget* parent, const QString& title, const QString& labelText, const QString& text,
                              std::function<bool(const QString&)> check, QValidator* validator)
{
    auto* edit = new QLineEdit(text);
    if (validator)
        edit->setValidator(validator);
    std::function<bool(QWidget*)> editorCheck;
    if (check)
        editorCheck = [check](QWidget* w) { return check(static_cast<QLineEdit*>(w)->text()); };
    const int result = execWidget(parent, title, labelText, edit, editorCheck);
    const QString value = edit->text();
    delete edit;
    return result == Ok ? value : QString();
}
