#pragma once
// The help menu's information pages, each run in a dialog frame: the about
// page (picture, version, company and copyright lines, the update check
// button), the contact page (hotline, web address, public-account id and its
// QR code) and the feedback page (where problem reports go and a button that
// opens the crash-dump folder). The maker's texts and pictures are built in;
// the branding lookup (VFileIniManager) may replace each with a non-empty
// value.

#include "ui/dialogcontentbase.h"

#include <functional>

class QLabel;
class QPushButton;
namespace VUILIB {
class VToolButton;
}

// The maker's built-in data.
namespace MakerInfo {
QString companyName();  // translated
QString copyrightLine();
QString hotline();
QString siteAddress();
QString publicAccount();
QString feedbackAddress();
}  // namespace MakerInfo

// Rich text of a link whose target and text are both the value, the value
// escaped; underlined in the link colour of the pages.
QString helpPageLinkHtml(const QString& value);

// The update check the about page starts, provided by the updater.
struct VAboutPageServices
{
    // Starts a check asked for by the operator; the updater shows its own
    // result and posts bus message 2204 when the check ends.
    std::function<void()> checkForUpdate;
};

class VAboutDialog : public VDialogContentBase
{
    Q_OBJECT
public:
    explicit VAboutDialog(QWidget* parent = nullptr);

    static VAboutPageServices& services();

    QLabel* pictureLabel() const { return m_picture; }
    QLabel* versionLabel() const { return m_version; }
    QLabel* companyLabel() const { return m_company; }
    QLabel* copyrightLabel() const { return m_copyright; }
    QPushButton* updateButton() const { return m_update; }
    VUILIB::VToolButton* okButton() const { return m_ok; }

public slots:
    void ok();
    void update();

protected:
    void customEvent(QEvent* event) override;

private:
    QLabel* m_picture = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_company = nullptr;
    QLabel* m_copyright = nullptr;
    QPushButton* m_update = nullptr;
    VUILIB::VToolButton* m_ok = nullptr;
};

class VContactDialog : public VDialogContentBase
{
    Q_OBJECT
public:
    explicit VContactDialog(QWidget* parent = nullptr);

    QLabel* hotlineLabel() const { return m_hotline; }
    QLabel* siteLabel() const { return m_site; }
    QLabel* accountLabel() const { return m_account; }
    QLabel* barCodeLabel() const { return m_barCode; }

private:
    QLabel* m_hotline = nullptr;
    QLabel* m_site = nullptr;
    QLabel* m_account = nullptr;
    QLabel* m_barCode = nullptr;
};

class VFeedback : public VDialogContentBase
{
    Q_OBJECT
public:
    explicit VFeedback(QWidget* parent = nullptr);

    QLabel* addressLabel() const { return m_address; }
    QPushButton* dumpButton() const { return m_dumpButton; }

public slots:
    void openDumpDir();

private:
    QLabel* m_address = nullptr;
    QPushButton* m_dumpButton = nullptr;
};
