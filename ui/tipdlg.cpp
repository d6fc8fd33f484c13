#include "ui/tipdlg.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QMutex>
#include <QPushButton>
#include <QTimer>
#include <QVariant>

#include <algorithm>

VTipDlg::VTipDlg(QWidget* parent) : VFrameDialog(parent)
{
    QFont f = font();
    f.setFamily(QCoreApplication::translate("VTipDlg", "微软雅黑"));
    f.setPixelSize(12);
    setFont(f);

    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_icon = new QLabel(content);
    m_icon->setFixedSize(36, 36);
    m_text = new QLabel(content);
    m_text->setFixedHeight(36);
    m_text->setWordWrap(true);
    // The dialog style sheet would draw the text at 13 px; the box is sized
    // for its own 12 px font, so the label keeps that size.
    m_text->setStyleSheet(QStringLiteral("color:white; font-size: 12px;"));
    layout->addWidget(m_icon);
    layout->addWidget(m_text);
    setContentWidget(content, false);
    setResizeBorder(0);
}

VTipDlg::VTipDlg(int iconKind, const QString& title, const QString& text, int buttons, QWidget* parent)
    : VTipDlg(parent)
{
    m_icon->setProperty("__icon__", QVariant(iconKind));
    m_icon->setPixmap(QPixmap(iconPath(iconKind)));
    setWindowTitle(title);
    setText(text);
    createButtons(buttons);
}

void VTipDlg::setText(const QString& text)
{
    m_text->setText(text);
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QFontMetrics metrics(font());
    int width = 150;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const int height = int(lines.size()) * (metrics.height() + 8);
    // The label holds every line (36 pixels at least): a taller text would be cut.
    m_text->setFixedHeight(std::max(36, int(lines.size()) * metrics.lineSpacing()));
    resize(width + 92, height < 39 ? 135 : height + 97);
}

QString VTipDlg::iconPath(int kind)
{
    static QMutex lock;
    static QMap<int, QString> paths = {
        {Question, QStringLiteral(":/dialog/Resources/dialog/icon_xunwen.png")},
        {Information, QStringLiteral(":/dialog/Resources/dialog/icon_info.png")},
        {Warning, QStringLiteral(":/dialog/Resources/dialog/icon_jinggao.png")},
        {Critical, QStringLiteral(":/dialog/Resources/dialog/icon_cuowu.png")},
        {NoIcon, QString()},
    };
    QMutexLocker guard(&lock);
    return paths[kind];
}

int VTipDlg::run(int kind, QWidget* parent, const QString& title, const QString& text, int buttons,
                 int defaultButton)
{
    VTipDlg box(kind, title, text, buttons, parent);
    box.setDefaultButton(defaultButton, true);
    // A choice without a default button takes no answer from the keyboard
    // until the operator moves to a button: a focused button would become the
    // default for Enter, and Space would press it. The text keeps the focus.
    if (!box.defaultButton() && box.buttons().size() > 1) {
        for (QAbstractButton* b : box.buttons()) {
            if (auto* push = qobject_cast<QPushButton*>(b))
                push->setAutoDefault(false);
        }
        box.m_text->setFocusPolicy(Qt::StrongFocus);
        QTimer::singleShot(0, box.m_text, [text = box.m_text] { text->setFocus(Qt::OtherFocusReason); });
    }
    return box.exec(nullptr, false);
}

int VTipDlg::question(QWidget* parent, const QString& title, const QString& text, int buttons, int defaultButton)
{
    return run(Question, parent, title, text, buttons, defaultButton);
}

int VTipDlg::information(QWidget* parent, const QString& title, const QString& text, int buttons,
                         int defaultButton)
{
    return run(Information, parent, title, text, buttons, defaultButton);
}

int VTipDlg::warning(QWidget* parent, const QString& title, const QString& text, int buttons, int defaultButton)
{
    return run(Warning, parent, title, text, buttons, defaultButton);
}

int VTipDlg::critical(QWidget* parent, const QString& title, const QString& text, int buttons, int defaultButton)
{
    return run(Critical, parent, title, text, buttons, defaultButton);
}
