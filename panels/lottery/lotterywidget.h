#pragma once
// The settings page of a prize draw: the draw's name, the folder of
// participant pictures with the participants made from it, and the prizes
// with their places. It edits a copy of the settings, which the host applies
// to the item after Ok. The one change it makes to the item itself: when the
// operator agrees to an edit that voids draws already made, the item's draw
// is reset at once through the reset command, and that stays after Cancel.

#include "media/lottery/lotterysettings.h"

#include <QImage>
#include <QVector>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QTableView;
class VLotteryMediaItem;
class VLotteryPersonModel;
class VLotteryWardModel;
class VTableWidget;
namespace VUILIB {
class VToolButton;
}

class VLotteryWidget : public QWidget
{
    Q_OBJECT

public:
    // settings: the item's record as the item's prize summary leaves it when
    // asked to count a running draw.
    VLotteryWidget(VLotteryMediaItem* item, const st_LotterySettingStru& settings, QWidget* parent = nullptr);

    // The edited copy, its name taken from the name field.
    st_LotterySettingStru& settings();
    // True, after telling the operator and focusing the field, when the name is empty.
    bool checkNameNotEmpty();
    // Makes the folder's pictures the participants (after asking, when the draw has started).
    void importPersons(const QString& folder);

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void on_personTable_currentRowChanged(int current, int previous);

private:
    void buildForm();
    void setUpTabs();
    void setUpPersons();
    void setUpPrizes();
    void setUpTable(QTableView* table);
    // Shows the participants' parts of the page, or the prizes' parts.
    void showTab(bool persons);
    void addAward();
    void addDeleteButton(int row);
    void deleteAward(VUILIB::VToolButton* button);
    // Asks the Yes/No question; true only for Yes.
    bool confirm(const QString& text);
    // Resets the item's draw now and zeroes the drawn counts of the copy.
    void resetDraw();
    void paintPreview();
    // The item while it is still registered (a LAN peer may remove it while the page is open).
    VLotteryMediaItem* liveItem() const;

    // The form.
    QLineEdit* m_name = nullptr;
    VUILIB::VToolButton* m_personTab = nullptr;
    VUILIB::VToolButton* m_awardTab = nullptr;
    QButtonGroup* m_tabGroup = nullptr;
    VUILIB::VToolButton* m_loadPerson = nullptr;
    VUILIB::VToolButton* m_refreshPerson = nullptr;
    VUILIB::VToolButton* m_addAward = nullptr;
    QWidget* m_personWidget = nullptr;
    QWidget* m_awardWidget = nullptr;
    VTableWidget* m_personTable = nullptr;
    QLabel* m_totalLabel = nullptr;
    QTableView* m_awardTable = nullptr;
    QWidget* m_previewTitle = nullptr;
    QWidget* m_picture = nullptr;
    QLabel* m_hintPictures = nullptr;
    QLabel* m_hintStarted = nullptr;
    QLabel* m_hintPrizes = nullptr;

    VLotteryMediaItem* m_item = nullptr;
    QString m_guid;
    st_LotterySettingStru m_settings;
    QImage m_preview;
    VLotteryPersonModel* m_personModel = nullptr;
    VLotteryWardModel* m_wardModel = nullptr;
    QVector<VUILIB::VToolButton*> m_deleteButtons;
};
