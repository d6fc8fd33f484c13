#pragma once
// The page that asks for the address of a network medium; run in the frame
// dialog by the media library, which checks the address it hands back.

#include "ui/dialogcontentbase.h"

class QLineEdit;

class VAddHttpMediaDlg : public VDialogContentBase
{
    Q_OBJECT

public:
    VAddHttpMediaDlg();

    QLineEdit* urlEdit() const { return m_url; }

public slots:
    void getDialogSize(int& width, int& height) override;
    // Fills a QString with the address, trimmed.
    void getParam(void* record) override;

private:
    QLineEdit* m_url = nullptr;
    int m_height = 80;
};
