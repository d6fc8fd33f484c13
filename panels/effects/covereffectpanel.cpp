/*
 * Turns a choice of cover shape into a mask picture. Combo box changes and edits of a custom mask
 * go through applyCoverMode, the reverse button through onReverseClicked. Both make a picture,
 * keep it in m_coverPicture, put its address in the parameter list, update the cover description
 * in the file item's record and emit paramChanged, on which the hosting frame hands the list to
 * the item. setParams runs the other way, with the controls' signals blocked. The file item is
 * found through the parent widget, so no description is stored until the body sits in a
 * VEffectPanelBase that has one.
 */
#include "panels/effects/covereffectpanel.h"

#include "model/programfileitem.h"
#include "panels/effects/effectpanelbase.h"
#include "panels/effects/effectpanelsinstall.h"
#include "panels/effects/maskeffecteditwidget.h"
#include "ui/smallcontrols.h"
#include "ui/uilib/toolbutton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Kinds are positions in the combo box: 0 to 9 are the built-in shapes, 10 and 11 its last two
// entries. 12 lies past the end, so it can't come from the box.
constexpr int kPolygonKind = 10;
constexpr int kPictureFileKind = 11;
constexpr int kNoCoverKind = 12;

} // namespace

VCoverEffectPanelBody::VCoverEffectPanelBody(QWidget* parent) : VEffectPanelBody(parent)
{
    // The form comes before the connections because the first entry added to an empty combo box
    // becomes the current one. With the signal connected, that would run applyCoverMode during
    // construction.
    buildForm();
    connect(m_mode, qOverload<int>(&QComboBox::currentIndexChanged), this, &VCoverEffectPanelBody::onCoverModeChanged);
    connect(m_reverse, &QAbstractButton::clicked, this, [this] { onReverseClicked(); });
    connect(m_editor, &MaskEffectEditWidget_::VMaskEffectEditWidget::maskDataChangedSignal, this,
            [this] { onMaskDataChanged(); });
    // Entry 0, a built-in shape, is current at the start and needs no mask editor.
    m_editor->hide();
}

VCoverEffectPanelBody::~VCoverEffectPanelBody() = default;

void VCoverEffectPanelBody::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VCoverEffectPanelBody"));
    resize(679, 249);
    setWhatsThis(QString());
    setWindowTitle(tr("VCoverEffectPanelBody"));

    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(1);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    m_frame->setMinimumHeight(24);
    auto* row = new QHBoxLayout(m_frame);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(6);
    row->setContentsMargins(20, 0, 0, 0);

    auto* label = new QLabel(tr("选择："), m_frame);
    label->setObjectName(QStringLiteral("label_2"));
    label->setFixedWidth(75);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_mode = new VComboBox(m_frame);
    m_mode->setObjectName(QStringLiteral("cmbCoverMode"));
    const QString icons = QStringLiteral(":/settingPanel/Resources/settingPanel/");
    // The order matters: the index is stored as cover.kind, so a new entry above the last two
    // would shift the polygon and picture file kinds.
    const std::pair<const char*, QString> items[] = {
        {"icon_brandlogo.png", tr("Tamsivo")}, {"icon_hua.png", tr("花")},
        {"icon_lengxin.png", tr("菱形")},      {"icon_sanxiaoxin.png", tr("三角形")},
        {"icon_liubianxin.png", tr("六边形")}, {"icon_tuoyuan.png", tr("椭圆形")},
        {"icon_wujiaoxin.png", tr("五角星")},  {"icon_xinxing.png", tr("心形")},
        {"icon_yuanjiao.png", tr("圆角矩形")}, {"icon_yuan.png", tr("圆形")},
        {nullptr, tr("自定义形状")},           {nullptr, tr("自定义图层")},
    };
    for (const auto& [icon, text] : items) {
        if (icon)
            m_mode->addItem(QIcon(icons + QLatin1String(icon)), text);
        else
            m_mode->addItem(text);
    }
    m_mode->setMinimumHeight(22);
    m_mode->setMaximumWidth(120);
    m_mode->setFocusPolicy(Qt::ClickFocus);
    m_mode->setStyleSheet(QStringLiteral(".VComboBox{min-width:120px; max-width:120px;}"));
    m_mode->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLength);
    m_mode->setMinimumContentsLength(180);

    m_reverse = new VUILIB::VToolButton(m_frame);
    m_reverse->setObjectName(QStringLiteral("checkBox_coverReverse"));
    m_reverse->setText(tr("反向"));
    m_reverse->setCheckBoxD();
    m_reverse->setFixedSize(80, 22);

    row->addWidget(label);
    row->addWidget(m_mode);
    row->addWidget(m_reverse);
    row->addItem(new QSpacerItem(364, 17, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_verticalLayout->addWidget(m_frame);

    m_editor = new MaskEffectEditWidget_::VMaskEffectEditWidget(this);
    m_editor->setObjectName(QStringLiteral("maskCustomWidget"));
    // The editor's own width hint is ignored, so it follows the width of the panel while its
    // height stays at 220.
    m_editor->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_editor->setMinimumHeight(220);
    m_editor->setMaximumHeight(220);
    m_verticalLayout->addWidget(m_editor);
}

VProgramFileItemBase* VCoverEffectPanelBody::fileItem() const
{
    // Gives null while the body has no parent, as in its constructor, or sits directly in some
    // other widget.
    auto* frame = qobject_cast<VEffectPanelBase*>(parentWidget());
    return frame ? frame->fileItem() : nullptr;
}

void VCoverEffectPanelBody::applyCoverMode()
{
    // Starts from a fresh description, so only the fields of the chosen kind are filled: going
    // from a polygon to a built-in shape drops the stored points.
    CoverShapeInfo cover;
    cover.kind = m_mode->currentIndex();
    const bool reversed = m_reverse->isChecked();
    cover.reverse = reversed;
    QImage picture;
    if (cover.kind == kPolygonKind) {
        // The points are stored together with the size they refer to; onReverseClicked and
        // setParams need both to show the polygon again.
        cover.points = m_editor->renderArea()->referencePoints();
        cover.size = QSize(1920, 1080);
        picture = renderCoverPolygon(cover.size, cover.points);
    } else if (cover.kind == kPictureFileKind) {
        cover.imagePath = m_editor->maskFilePath();
        if (!cover.imagePath.isEmpty())
            picture = loadCoverImageFile(cover.imagePath);
    } else {
        picture = loadCoverShapeImage(cover.kind);
    }
    // A source that gives no picture keeps the previous value and the previous mask.
    if (!picture.isNull()) {
        m_coverPicture.setPicture(picture);
        setEffectParamValue(m_params, QStringLiteral("coverImage"), m_coverPicture.addressText());
    }
    if (VProgramFileItemBase* item = fileItem()) {
        // Written before the signal, so the record is in place when the frame calls modifyEffect
        // from inside the emit. This happens even without a picture, for instance for kind 11 with
        // no file chosen yet.
        item->fileInfo().coverShape = cover;
        emit paramChanged();
    }
}

void VCoverEffectPanelBody::onCoverModeChanged()
{
    const int kind = m_mode->currentIndex();
    if (kind == kPolygonKind || kind == kPictureFileKind) {
        m_editor->show();
        // The editor gets its mode before applyCoverMode reads the points or the file path from
        // it.
        m_editor->setImageMode(kind == kPictureFileKind);
    } else {
        m_editor->hide();
    }
    applyCoverMode();
}

void VCoverEffectPanelBody::onMaskDataChanged()
{
    VProgramFileItemBase* item = fileItem();
    if (!item)
        return;
    // The kind comes from the record, not from the combo box, so edits count only once a custom
    // kind has been stored.
    const int kind = item->fileInfo().coverShape.kind;
    if (kind == kPolygonKind || kind == kPictureFileKind)
        applyCoverMode();
}

void VCoverEffectPanelBody::onReverseClicked()
{
    const bool checked = m_reverse->isChecked();
    // The parameter is the opposite of the button: checked stores false, unchecked stores true.
    // The record below keeps the button's own state.
    setEffectParamValue(m_params, QStringLiteral("reverse"), !checked);

    VProgramFileItemBase* item = fileItem();
    QVariant value = 0;
    if (item) {
        // The mask is made again from the record, not from the controls. Unlike applyCoverMode,
        // this path doesn't keep the old value: a picture that can't be loaded leaves "coverImage"
        // with an invalid QVariant.
        const CoverShapeInfo& stored = item->fileInfo().coverShape;
        if (stored.kind == kNoCoverKind) {
            value = 0;
        } else {
            QImage picture;
            if (stored.kind == kPolygonKind)
                picture = renderCoverPolygon(stored.size, stored.points);
            else if (stored.kind == kPictureFileKind)
                picture = stored.imagePath.isEmpty() ? QImage() : loadCoverImageFile(stored.imagePath);
            else
                picture = loadCoverShapeImage(stored.kind);
            if (picture.isNull()) {
                value = QVariant();
            } else {
                m_coverPicture.setPicture(picture);
                value = m_coverPicture.addressText();
            }
        }
    }
    setEffectParamValue(m_params, QStringLiteral("coverImage"), value);

    if (item) {
        item->fileInfo().coverShape.reverse = checked;
        emit paramChanged();
    }
}

void VCoverEffectPanelBody::setParams(const EffectParams& params)
{
    bool reverse = false;
    for (const EffectParam& p : params) {
        if (p.name == QLatin1String("reverse")) {
            reverse = p.value.toBool();
            break;
        }
    }
    {
        const QSignalBlocker blocker(m_reverse);
        // Undoes the inversion of onReverseClicked: a stored true shows the button unchecked.
        m_reverse->setChecked(!reverse);
    }
    // Comes before the item test, so the list is taken over even when there is no file item to
    // read a cover from.
    VEffectPanelBody::setParams(params);

    VProgramFileItemBase* item = fileItem();
    if (!item)
        return;
    // Both blockers last to the end of the function. Without this one, setCurrentIndex would run
    // onCoverModeChanged and overwrite the record being shown.
    const QSignalBlocker modeBlocker(m_mode);
    const QSignalBlocker editorBlocker(m_editor);
    const CoverShapeInfo stored = item->fileInfo().coverShape;
    m_editor->setVisible(stored.kind == kPolygonKind || stored.kind == kPictureFileKind);
    // A kind outside the list, such as 12, leaves the box with no current entry.
    m_mode->setCurrentIndex(stored.kind >= 0 && stored.kind < m_mode->count() ? stored.kind : -1);
    m_editor->renderArea()->setReversed(stored.reverse);
    m_editor->setImageMode(stored.kind == kPictureFileKind);
    if (stored.kind == kPolygonKind) {
        m_editor->setPointCount(stored.points.size());
        m_editor->renderArea()->setReferencePoints(stored.size, stored.points);
    } else if (stored.kind == kPictureFileKind) {
        m_editor->setMaskFilePath(stored.imagePath);
    }
}

void registerCoverEffectPanel()
{
    // The frame compares its effect id with the same constant to choose coverDefaults on a
    // restore.
    registerEffectPanelBody(kCoverEffectId, [] { return new VCoverEffectPanelBody; });
}
