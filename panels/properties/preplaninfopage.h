#pragma once
// The preplan page of the right-hand property area: the name, the one-key
// shortcut and one row per stored file of the preplan chosen in the media
// library. It follows the library and the preplan on the message bus (1271
// choice, 1708 content, 1625 source state, 1604 name, 1602 removal, 1158
// project closing); every edit it makes is a command. When the preplan it
// shows leaves the library it asks the property area for its first page
// (bus 1286 with 0).

#include "media/preplanmediaitem.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QVBoxLayout;
class VMediaInfoItem;
class VShortcutsDlg;

class VPrePlanInfoPage : public QWidget
{
    Q_OBJECT

public:
    explicit VPrePlanInfoPage(QWidget* parent = nullptr);
    ~VPrePlanInfoPage() override;

    // Shows the preplan (nothing more than an empty page when it is not in the library).
    void showPreplan(VPrePlanMediaItem* preplan);
    void clearPage();

    VPrePlanMediaItem* shownPreplan() const { return m_preplan; }
    const QList<VMediaInfoItem*>& rows() const { return m_rows; }
    QListWidget* listWidget() const { return m_list; }
    QLabel* nameLabel() const { return m_nameLabel; }
    QLineEdit* nameEdit() const { return m_nameEdit; }
    VShortcutsDlg* shortcutEdit() const { return m_shortcutEdit; }

public slots:
    void onProPlanNameEditingFinished();
    void onShortCutEditingFinished(QString key);
    void onShortCutUpdate(QString key);

protected:
    void customEvent(QEvent* event) override;

private:
    void buildForm();
    // The preplan the chosen library entry stands for; null for anything else.
    static VPrePlanMediaItem* preplanOfEntry(void* entry, bool& isPreplan);
    static bool isLivePreplan(VPrePlanMediaItem* preplan);

    QPointer<VPrePlanMediaItem> m_preplan;
    QList<VMediaInfoItem*> m_rows;
    QListWidget* m_list = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    VShortcutsDlg* m_shortcutEdit = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
};
