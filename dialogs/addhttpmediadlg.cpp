#include "dialogs/addhttpmediadlg.h"

#include "media/httpmediaitem.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 375;
// Room for the frame's own font, which the page takes only once framed.
constexpr int kFontSlack = 8;

}  // namespace

VAddHttpMediaDlg::VAddHttpMediaDlg()
{
    setObjectName(QStringLiteral("VAddHttpMediaDlg"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* label = new QLabel(tr("输入互联网媒体文件地址或局域网媒体地址"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("color:rgb(255,255,255);"));
    label->setWordWrap(true);
    column->addWidget(label);
    m_url = new QLineEdit(this);
    m_url->setObjectName(QStringLiteral("urlEdit"));
    m_url->setFixedHeight(22);
    column->addWidget(m_url);
    // The schemes the media library takes, as the address check knows them:
    // the whole line, wrapped where it is longer than the page is wide.
    auto* note = new QLabel(streamSchemesNote(), this);
    note->setObjectName(QStringLiteral("label_2"));
    note->setStyleSheet(QStringLiteral("color:rgb(143,148,160);"));
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);
    m_height = column->totalHeightForWidth(kWidth) + kFontSlack;
    setFixedSize(kWidth, m_height);
    m_url->setFocus();
}

void VAddHttpMediaDlg::getDialogSize(int& width, int& height)
{
    width = kWidth;
    height = m_height;
}

void VAddHttpMediaDlg::getParam(void* record)
{
    if (auto* address = static_cast<QString*>(record))
        *address = m_url->text().trimmed();
}
