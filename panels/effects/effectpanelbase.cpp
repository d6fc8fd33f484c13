/*
 * Puts a header of buttons above the editor of one effect and turns user actions into operations
 * on the file item. The constructor builds the header, asks the factory for the editor, connects
 * the two and adds the editor below. An edit arrives as the editor's paramChanged and goes on as
 * modifyEffect with the complete parameter list, while the header buttons call the item
 * themselves. With no item set, the header signals still go out but no operation runs.
 */
#include "panels/effects/effectpanelbase.h"

#include "commands/enginecommands.h"
#include "core/commandmanager.h"
#include "core/msgengine.h"
#include "core/msgids.h"
#include "model/programfileitem.h"
#include "panels/effects/effectpanelbody.h"
#include "ui/uilib/toolbutton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const QString kImages = QStringLiteral(":/settingPanel/Resources/settingPanel/");

// Square and without text, so the image that buildForm sets afterwards is its whole face.
VUILIB::VToolButton* headerButton(QWidget* parent, const char* name, int side)
{
    auto* button = new VUILIB::VToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(side, side);
    button->setText(QString());
    return button;
}

QSpacerItem* fixedSpacer(int width)
{
    return new QSpacerItem(width, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
}

} // namespace

VEffectPanelBase::VEffectPanelBase(int effectId, QWidget* parent) : QWidget(parent), m_effectId(effectId)
{
    buildForm();
    m_timeEdit->hide();
    // Usable only for effects with a type bit, because switchTimeEdit passes that bit to the
    // on/off command.
    m_timeEdit->setEnabled(effectTypeBitById.value(effectId, 0) != 0);
    // An id that has no registration yields an empty function; m_body then stays null and the
    // panel is a header alone.
    if (auto creator = effectPanelBodyFactory().value(effectId))
        m_body = creator();
    // Needs m_body to be set already: the fold and parameter connections are skipped without one.
    connectHeader();
    // The creator makes the editor without a parent. Adding it to the layout makes this panel its
    // parent, which deletes it later and lets the cover editor find the panel through
    // parentWidget().
    if (m_body)
        m_verticalLayout->addWidget(m_body);
}

VEffectPanelBase::~VEffectPanelBase() = default;

void VEffectPanelBase::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VEffectPanelBase"));
    setWindowTitle(QStringLiteral("VEffectPanelBase"));
    setWhatsThis(QString());
    resize(412, 24);

    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(1);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    auto* header = new QHBoxLayout(m_frame);
    header->setObjectName(QStringLiteral("horizontalLayout"));
    header->setSpacing(0);
    header->setContentsMargins(0, 0, 0, 0);

    m_fold = headerButton(m_frame, "btn_Fold", 18);
    m_fold->setImage(kImages + "btn_openfile_dis_nor_hot_pre.png", kImages + "btn_closefile_dis_nor_hot_pre.png");
    m_name = new QLabel(QStringLiteral("EffectName"), m_frame);
    m_name->setObjectName(QStringLiteral("label_EffName"));
    m_name->setMinimumWidth(90);
    m_name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_restore = headerButton(m_frame, "btn_Restore", 18);
    m_restore->setImage(kImages + "btn_revert_dis_nor_hot_press.png");
    m_restore->setToolTip(tr("还原"));
    m_delete = headerButton(m_frame, "btn_Delete", 18);
    m_delete->setImage(kImages + "btn_clear_dis_nor_hot_pre.png");
    m_delete->setToolTip(tr("关闭"));
    m_enabled = headerButton(m_frame, "chk_Enabled", 14);
    m_enabled->setImage(kImages + "btn_notcheck_dis_nor_hot_pre.png", kImages + "btn_check_dis_nor_hot_pre.png");
    m_enabled->setToolTip(tr("启用"));
    m_timeEdit = headerButton(m_frame, "btn_timeEdit", 18);
    m_timeEdit->setImage(kImages + "btn_openshijie_dis_nor_hot_pre.png",
                         kImages + "btn_selopenshijie_dis_nor_hot_pre.png");
    m_timeEdit->setToolTip(tr("时间线编辑"));

    header->addWidget(m_fold);
    header->addItem(fixedSpacer(2));
    header->addWidget(m_name);
    header->addItem(fixedSpacer(100));
    header->addWidget(m_restore);
    header->addItem(fixedSpacer(16));
    header->addWidget(m_delete);
    header->addItem(fixedSpacer(30));
    header->addWidget(m_enabled);
    header->addItem(fixedSpacer(30));
    header->addWidget(m_timeEdit);
    // Takes up the spare width, which keeps the buttons packed to the left.
    header->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_verticalLayout->addWidget(m_frame);
}

void VEffectPanelBase::connectHeader()
{
    connect(m_restore, &QAbstractButton::clicked, this, [this] { restoreDefaults(); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        emit deleteClicked();
        // Tested after the signal, so a slot that clears the item also stops the removal.
        if (m_fileItem)
            m_fileItem->removeEffect(m_effectId);
    });
    // toggled also fires when code changes the state, so setEffectEnabled reaches an item that is
    // already set just as a click does.
    connect(m_enabled, &QAbstractButton::toggled, this, [this](bool on) {
        emit enbaledChanged(on);
        if (m_fileItem)
            m_fileItem->enableEffect(m_effectId, m_enabled->isChecked());
    });
    connect(m_timeEdit, &QAbstractButton::toggled, this, [this] { switchTimeEdit(); });
    if (!m_body)
        return;
    connect(m_fold, &QAbstractButton::toggled, this, [this](bool folded) { m_body->setVisible(!folded); });
    // The whole list is sent, not only the value that changed.
    connect(m_body, &VEffectPanelBody::paramChanged, this, [this] {
        if (m_fileItem)
            m_fileItem->modifyEffect(m_effectId, m_body->params());
    });
}

void VEffectPanelBase::setFileItem(VProgramFileItemBase* item)
{
    m_fileItem = item;
}

VProgramFileItemBase* VEffectPanelBase::fileItem() const
{
    return m_fileItem;
}

void VEffectPanelBase::setParams(const EffectParams& params)
{
    QString name;
    QString key;
    getEffectNameAndKey(m_effectId, name, key);
    // The catalogue name replaces the label's text, so a name given with setEffectName lasts only
    // if it is set after this.
    m_name->setText(name);
    if (m_body)
        m_body->setParams(params);
}

void VEffectPanelBase::setEffectName(const QString& name)
{
    m_name->setText(name);
}

void VEffectPanelBase::setEffectEnabled(bool enabled)
{
    m_enabled->setChecked(enabled);
}

void VEffectPanelBase::setTimeEdit(bool on)
{
    // A change of state runs switchTimeEdit through the toggled signal; setting the state it
    // already has does nothing.
    m_timeEdit->setChecked(on);
}

void VEffectPanelBase::setHasParams(bool hasParams)
{
    if (hasParams) {
        m_fold->setChecked(false);
        return;
    }
    // With nothing to edit, the editor is folded away and the buttons that would open or reset it
    // are disabled.
    m_fold->setChecked(true);
    m_fold->setEnabled(false);
    m_restore->setEnabled(false);
}

void VEffectPanelBase::fold()
{
    m_fold->setChecked(true);
}

void VEffectPanelBase::restoreDefaults()
{
    emit restoreClicked();
    if (!m_fileItem)
        return;
    // Only the item gets the defaults here; the editor's controls are not touched by this method.
    const EffectParams defaults = m_effectId == kCoverEffectId ? coverDefaults() : getEffectParams(m_effectId);
    m_fileItem->modifyEffect(m_effectId, defaults);
}

EffectParams VEffectPanelBase::coverDefaults()
{
    EffectParams params = getEffectParams(kCoverEffectId);
    // The picture lives in a member because the parameter holds its address. A local would be gone
    // by the time the effect reads it.
    m_coverPicture.setPicture(loadCoverShapeImage(0));
    // Entries are written by position, hence the size test. The flag is true for a cover that is
    // not reversed, as the cover editor shows the opposite of the parameter. If the shape can't be
    // loaded, the catalogue's values stay.
    if (m_coverPicture.hasPicture() && params.size() >= 2) {
        params[0].value = true;
        params[1].value = m_coverPicture.addressText();
    }
    if (m_fileItem) {
        CoverShapeInfo& cover = m_fileItem->fileInfo().coverShape;
        // Only kind and reverse are reset; points and file path stay in the record, unused by kind
        // 0.
        cover.kind = 0;
        cover.reverse = false;
    }
    return params;
}

void VEffectPanelBase::switchTimeEdit()
{
    if (!m_fileItem)
        return;
    const bool checked = m_timeEdit->isChecked();
    m_fileItem->lineEditEffect(m_effectId, checked);
    // While the time-line edit is on, restore and the editor are disabled, so the parameters can't
    // be changed from this panel. Turning it off enables both again.
    m_restore->setEnabled(!checked);
    runEffectOnOff(m_fileItem, effectTypeBitById.value(m_effectId, 0), checked);
    if (m_body)
        m_body->setEnabled(!checked);
    // Only switching off announces the item as selected again.
    if (!checked)
        VMsgEngine::instance()->postData(MsgId::FileItemSelected, m_fileItem.data(), true);
}

Any runEffectOnOff(VProgramFileItemBase* item, int typeBit, bool on)
{
    return VCMD::runCommand(std::make_shared<CmdImpl::Effect::EffectOnOff>(item, typeBit, on));
}
