/*
 * Asks for the name of a preplan or main key visual, suggests names taken from the current
 * program's media, and refuses a blank or used one. The suggestions are collected once, during
 * construction; setData() may then put a name in the box, onOk() checks it and getParam() copies
 * it out. Whether the messages speak of a main key visual depends on a hook in the shared
 * services() object, which has to be set from outside this code.
 */
#include "dialogs/addpreplandlg.h"

#include "core/configer.h"
#include "core/hookledger.h"
#include "media/mediamanager.h"
#include "model/canvasitem.h"
#include "model/canvasmanager.h"
#include "model/programfileitem.h"
#include "model/programitem.h"
#include "ui/tipdlg.h"

#include <QComboBox>
#include <QCompleter>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Preplans and main key visuals alike.
constexpr int kPrePlanKind = 0x20000;

// An unset hook counts as "not current", so the dialog still works and uses the preplan wording.
bool mainKvGroupCurrent()
{
    const VAddPrePlanServices& s = VAddPrePlanDlg::services();
    if (!s.isMainKvGroupCurrent) {
        qWarning() << "VAddPrePlanDlg: no preplan-group list tells whether the main key-visual group is current";
        return false;
    }
    return s.isMainKvGroupCurrent();
}

}  // namespace

// Holds its own list of names, which no method here changes afterwards, so the model never has to
// announce a change.
VAddPrePlanCmbBoxModel::VAddPrePlanCmbBoxModel(const QStringList& names, QObject* parent)
    : QAbstractListModel(parent), m_names(names)
{
}

QModelIndex VAddPrePlanCmbBoxModel::index(int row, int column, const QModelIndex&) const
{
    // Rows are not checked here; data() answers an out-of-range row with an empty value.
    return createIndex(row, column);
}

QModelIndex VAddPrePlanCmbBoxModel::parent(const QModelIndex&) const
{
    return {};
}

int VAddPrePlanCmbBoxModel::rowCount(const QModelIndex&) const
{
    return int(m_names.size());
}

int VAddPrePlanCmbBoxModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant VAddPrePlanCmbBoxModel::data(const QModelIndex& index, int role) const
{
    // The edit role is answered as well as the display role because QCompleter matches against it
    // by default.
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid() || index.row() < 0 ||
        index.row() >= m_names.size())
        return {};
    return m_names.at(index.row());
}

// One object serves all callers and is created on first use. The reference matters: a hook
// assigned through it is seen by later calls.
VAddPrePlanServices& VAddPrePlanDlg::services()
{
    static VAddPrePlanServices s;
    return s;
}

// Reads the output canvas in real mode and the edit canvas otherwise. Without a canvas or a
// current program the list is empty, and the operator can still type a name.
QStringList VAddPrePlanDlg::mediaNames()
{
    const bool real = VConfiger::instance()->getBool(QStringLiteral("RealMode"));
    VCanvasItem* canvas =
        VCanvasManager::instance()->canvasByName(real ? QStringLiteral("OutputCanvas") : QStringLiteral("EditCanvas"));
    VProgramItem* program = canvas ? canvas->currentProgram() : nullptr;
    QStringList names;
    if (!program)
        return names;
    for (VProgramFileItemBase* item : program->fileItems(-1)) {
        const QString name = item->fileInfo().name;
        // The name is cut at its first dot, so "clip.v2.mp4" and "clip.mp4" both give "clip",
        // which is listed once at its first place.
        const int dot = int(name.indexOf(QLatin1Char('.')));
        const QString base = dot < 0 ? name : name.left(dot);
        if (!names.contains(base))
            names << base;
    }
    return names;
}

VAddPrePlanDlg::VAddPrePlanDlg()
{
    setObjectName(QStringLiteral("VAddPrePlanDlg"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_firstRow = new QFrame(this);
    m_firstRow->setObjectName(QStringLiteral("frame_2"));
    auto* first = new QHBoxLayout(m_firstRow);
    first->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(QStringLiteral("预案名称："), m_firstRow);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setFixedWidth(71);
    m_nameBox = new QComboBox(m_firstRow);
    m_nameBox->setObjectName(QStringLiteral("cmb_prePlanName"));
    m_nameBox->setFixedSize(223, 22);
    m_nameBox->setEditable(true);
    // Typed text must not be inserted as a new row, since the model set below does not support
    // insertion.
    m_nameBox->setInsertPolicy(QComboBox::NoInsert);
    first->addWidget(m_label);
    first->addWidget(m_nameBox);
    layout->addWidget(m_firstRow);

    m_secondRow = new QFrame(this);
    m_secondRow->setObjectName(QStringLiteral("frame"));
    auto* second = new QHBoxLayout(m_secondRow);
    second->setContentsMargins(0, 0, 0, 0);
    m_startTimeLabel = new QLabel(QStringLiteral("开播时间："), m_secondRow);
    m_startTimeLabel->setObjectName(QStringLiteral("label_startTime"));
    m_startTimeLabel->setFixedSize(71, 22);
    m_save = new QRadioButton(QStringLiteral("保存"), m_secondRow);
    m_save->setObjectName(QStringLiteral("radioButton_save"));
    // Checked from the start because the row is hidden below; while the choice is left untouched,
    // getParam() reports true.
    m_save->setChecked(true);
    m_notSave = new QRadioButton(QStringLiteral("不保存"), m_secondRow);
    m_notSave->setObjectName(QStringLiteral("radioButton_notSave"));
    second->addWidget(m_startTimeLabel);
    second->addWidget(m_save);
    second->addWidget(m_notSave);
    layout->addWidget(m_secondRow);
    m_secondRow->hide();

    auto* model = new VAddPrePlanCmbBoxModel(mediaNames(), this);
    m_nameBox->setModel(model);
    // The completer shares the box's model, so the list and the completions offer the same names.
    m_nameBox->setCompleter(new QCompleter(model, m_nameBox));
    // Setting a model can select its first row; -1 clears that, so a suggestion is not taken as
    // the name unless the operator picks it.
    m_nameBox->setCurrentIndex(-1);

    setFixedWidth(326);
    setFixedHeight(30);
    resize(326, 30);
}

void VAddPrePlanDlg::setNameLabel(const QString& text)
{
    m_label->setText(text);
}

void VAddPrePlanDlg::setData(void* record)
{
    // The box is editable, so a name missing from the suggestions is shown too. The record must
    // point to a QString, as the cast cannot check it.
    if (record)
        m_nameBox->setCurrentText(*static_cast<const QString*>(record));
}

void VAddPrePlanDlg::getParam(void* record)
{
    if (!record)
        return;
    auto* out = static_cast<st_PrePlanNameStru*>(record);
    // Copied as typed, blanks at the ends included; the trimming in onOk() serves its own checks.
    out->name = m_nameBox->currentText();
    out->bSaveStartTime = m_save->isChecked();
}

// False means the name was refused and the operator has been told why. The hook's answer affects
// the wording alone; the search for an equal name is the same in both cases.
bool VAddPrePlanDlg::onOk()
{
    const QString name = m_nameBox->currentText().trimmed();
    const bool mainKv = mainKvGroupCurrent();
    const QString title = mainKv ? QStringLiteral("另存为主KV") : QStringLiteral("另存为播放预案");
    if (name.isEmpty()) {
        VTipDlg::information(this, title, mainKv ? QStringLiteral("主KV名称为空") : QStringLiteral("预案名称为空"));
        return false;
    }
    QList<VMediaItemBase*> preplans;
    VMediaManager::instance()->getMediaItemsByType(kPrePlanKind, preplans);
    for (VMediaItemBase* item : preplans) {
        // The comparison is exact and case-sensitive, so "Intro" and "intro" count as different
        // names.
        if (item && item->name() == name) {
            VTipDlg::information(this, title,
                                 mainKv ? QStringLiteral("与其他名称相同") : QStringLiteral("与其他播放预案名称相同"));
            return false;
        }
    }
    return true;
}


// The hooks above, in the hook ledger.
namespace {

// Registered during static initialization. decltype(auto) keeps the reference returned by
// services(), where plain auto would yield a copy of the hooks; the object is created on first
// use, so the order of initialization between source files does not matter to it.
const VHookGroup kDialogsAddPrePlanHooks(
    "dialogs.addPrePlan",
    []() -> decltype(auto) { return VAddPrePlanDlg::services(); },
    OST_HOOK(VAddPrePlanServices, isMainKvGroupCurrent));

}  // namespace
