#pragma once
// The subtitle editor: the text of a subtitle with its font, colours,
// alignment, display area and scrolling, and a live preview drawn by the same
// text image the subtitle item uses, scrolling as it will scroll on the
// output. Every change that can make the text larger is checked first: a text
// beyond the size limits, or whose text image would not fit the memory, is
// refused with a warning and the change is undone.
//
// The page edits a copy; getParam writes the edited settings into the
// caller's record. Apply (onApply) hands them to the item given by setData at
// once; the opener runs the setting command after Ok.

#include "media/subtitleinfo.h"
#include "ui/dialogcontentbase.h"

#include <QPixmap>
#include <QSize>
#include <QTextCharFormat>

#include <functional>

class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QTextEdit;
class QTimeEdit;
class VComboBox;
class VSubtitleMediaItem;
class VTextImage;

namespace VUILIB {
class VColorSelectBtn;
class VToolButton;
}  // namespace VUILIB

class VSubtitle final : public VDialogContentBase
{
    Q_OBJECT

public:
    using SubtitleProp = st_SubtitleMediaStru::_SubtitleProp;

    VSubtitle();
    ~VSubtitle() override;

    // item: the VSubtitleMediaItem to edit; the page shows its settings.
    void setData(void* item) override;
    // record: SubtitleProp*, filled with the edited settings.
    void getParam(void* record) override;
    // The edited settings go to the item from setData (looked up again: it
    // may have gone meanwhile), and its change is announced.
    void onApply() override;

    // The size of the text in the measuring font "宋体" at 10 points (one
    // line, no drawing): how the editors tell whether a text's size changed.
    static void measureText(const QString& text, int& width, int& height);

    // The largest text a still subtitle may have: the engine's largest
    // texture when it is known, else 16300 x 16300.
    QSize staticLimits() const { return m_staticLimits; }
    // The text image the preview shows.
    const VTextImage* previewImage() const { return m_preview; }
    // Where the size check learns the memory available now (bytes, negative
    // when unknown); the system's figure unless replaced.
    void setMemoryProbe(std::function<qint64()> probe);

public slots:
    void on_cbFontSize_editTextChanged(const QString& text);
    void on_fontComboBox_currentFontChanged(const QFont& font);
    void on_btn_clicked();
    void on_textEdit_textChanged();
    void on_width_textChanged(const QString& text);
    void on_height_textChanged(const QString& text);
    void on_cbScroll_currentIndexChanged(int index);
    void on_cbScrollSpeed_currentIndexChanged(int index);
    void on_edtWidth_textChanged(const QString& text);
    void on_edtHeight_textChanged(const QString& text);
    void on_fontSize_focusOut();
    void on_setArea_toggled();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildForm();
    void connectControls();
    void fillLists();
    void readStaticLimits();

    // Whether the text box's text in the candidate's font may be shown in
    // that scroll mode; shows the mode's warning when it may not.
    bool checkSize(const QTextCharFormat& candidate, int scrollDirection);
    // Whether the text images of a text of that size fit, with the area the
    // item takes (set by hand or the text's own) and the area the preview
    // shows (the boxes).
    bool imagesFit(QSize text, QSize boxes) const;
    // The area the preview and the tip show: the boxes while an area is set,
    // else the text's measured size.
    QSize shownArea(QSize text, QSize boxes) const;
    void warnTooLarge(int scrollDirection);
    // An area box changed to value: within its limit and with images that
    // fit it is kept, otherwise the box gets its last accepted value back.
    void areaBoxChanged(QLineEdit* box, int value, int limit, int& lastAccepted);

    SubtitleProp readForm() const;
    void refreshPreview();
    void refreshAndRepaint();
    void restartPreviewTimer();
    void setBoxNumber(QLineEdit* box, int value);
    VSubtitleMediaItem* editedItem() const;

    QTextCharFormat m_format;
    QTextCharFormat m_candidate;
    QString m_lastText;
    int m_lastFontSize = 40;
    int m_lastAreaWidth = 584;
    int m_lastAreaHeight = 68;
    int m_align = 1;
    int m_valign = 128;
    int m_scrollDirection = 0;
    int m_scrollSpeed = 1;
    QSize m_staticLimits{16300, 16300};
    QString m_itemGuid;
    VTextImage* m_preview = nullptr;
    QPixmap m_background;
    bool m_refreshSuppressed = true;
    bool m_areaSuppressed = true;
    bool m_checksOn = false;
    bool m_busy = false;
    int m_timerId = 0;
    std::function<qint64()> m_memoryProbe;

    QFontComboBox* m_fontBox = nullptr;
    VComboBox* m_fontSize = nullptr;
    VUILIB::VColorSelectBtn* m_textColour = nullptr;
    VUILIB::VToolButton* m_bold = nullptr;
    VUILIB::VToolButton* m_italic = nullptr;
    VUILIB::VToolButton* m_underline = nullptr;
    VUILIB::VToolButton* m_left = nullptr;
    VUILIB::VToolButton* m_middle = nullptr;
    VUILIB::VToolButton* m_right = nullptr;
    VUILIB::VToolButton* m_top = nullptr;
    VUILIB::VToolButton* m_vmiddle = nullptr;
    VUILIB::VToolButton* m_bottom = nullptr;
    VUILIB::VColorSelectBtn* m_backColour = nullptr;
    VUILIB::VToolButton* m_transparent = nullptr;
    QTimeEdit* m_playTime = nullptr;
    QComboBox* m_scroll = nullptr;
    QLabel* m_speedLabel = nullptr;
    QComboBox* m_speed = nullptr;
    VUILIB::VToolButton* m_setArea = nullptr;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    QTextEdit* m_text = nullptr;
    QLabel* m_info = nullptr;
    QLabel* m_previewLabel = nullptr;
};
