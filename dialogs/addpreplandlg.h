#pragma once
// The page that asks for the name under which the shown program is saved as
// a new preplan or main key visual. Its name box offers the names of the media
// placed on the working canvas; the page only collects and checks the name.

#include "ui/dialogcontentbase.h"

#include <QAbstractListModel>
#include <QStringList>

#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QRadioButton;

// What the opener hands to getParam: the name as typed and whether the
// preplan stores its start time.
struct st_PrePlanNameStru
{
    QString name;
    bool bSaveStartTime = true;
};

// The media-name list of the name box.
class VAddPrePlanCmbBoxModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit VAddPrePlanCmbBoxModel(const QStringList& names, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QStringList m_names;
};

// What the page asks of the preplan-group list, set by whoever provides it.
// Unset, the page logs and words its messages for preplans.
struct VAddPrePlanServices
{
    std::function<bool()> isMainKvGroupCurrent;
};

class VAddPrePlanDlg : public VDialogContentBase
{
    Q_OBJECT

public:
    VAddPrePlanDlg();

    static VAddPrePlanServices& services();
    // Names of the media on the working canvas's current program, each cut at
    // its first full stop, without repeats.
    static QStringList mediaNames();

    void setNameLabel(const QString& text);
    QComboBox* nameBox() const { return m_nameBox; }

public slots:
    void setData(void* record) override;
    void getParam(void* record) override;
    bool onOk() override;

private:
    QFrame* m_firstRow = nullptr;
    QFrame* m_secondRow = nullptr;
    QLabel* m_label = nullptr;
    QComboBox* m_nameBox = nullptr;
    QLabel* m_startTimeLabel = nullptr;
    QRadioButton* m_save = nullptr;
    QRadioButton* m_notSave = nullptr;
};
