#include "dialogs/addhttpmediadlg.h"

#include "media/httpmediaitem.h"

#include <QLabel>
#include <QLineEdit>

VAddHttpMediaDlg::VAddHttpMediaDlg()
{
    setObjectName(QStringLiteral("VAddHttpMediaDlg"));
    setFixedSize(375, 80);
    auto* label = new QLabel(tr("输入互联网媒体文件地址或局域网媒体地址"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setStyleSheet(QStringLiteral("color:rgb(255,255,255);"));
    label->setGeometry(0, 0, 351, 16);
    m_url = new QLineEdit(this);
    m_url->setObjectName(QStringLiteral("urlEdit"));
    m_url->setMinimumSize(368, 22);
    m_url->setGeometry(0, 27, 368, 22);
    // The schemes the media library takes, as the address check knows them.
    auto* note = new QLabel(streamSchemesNote(), this);
    note->setObjectName(QStringLiteral("label_2"));
    note->setStyleSheet(QStringLiteral("color:rgb(143,148,160);"));
    note->setGeometry(0, 59, 341, 16);
    m_url->setFocus();
}

void VAddHttpMediaDlg::getDialogSize(int& width, int& height)
{
    width = 375;
    height = 80;
}

void VAddHttpMediaDlg::getParam(void* record)
{
    if (auto* address = static_cast<QString*>(record))
        *address = m_url->text().trimmed();
}
