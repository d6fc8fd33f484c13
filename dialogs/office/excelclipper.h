#pragma once
// The workbook's settings page: on the left the page size (landscape,
// portrait or custom), the four margins, centring, page order and the
// auto-play interval; on the right a preview of the pages these settings cut
// from the chosen sheet, one at a time, with previous/next, a page number,
// zoom and a margin overlay. The page works on a copy of the item's sheets;
// whoever opens it reads the settings back after Ok and runs the command.

#include "media/office/excelpages.h"
#include "ui/dialogcontentbase.h"

class QButtonGroup;
class QComboBox;
class QIntValidator;
class QLabel;
class QLineEdit;
class QSpinBox;
class VImageViewer;
class VOfficeMedia;
class VSimpleButtonGroup;
namespace VUILIB {
class VToolButton;
}

class VExcelClipper : public VDialogContentBase
{
    Q_OBJECT
public:
    explicit VExcelClipper(const QVector<st_ExcelSheetStru>& sheets, QWidget* parent = nullptr);
    ~VExcelClipper() override;

    void loadClipSettings(const st_ExcelClipStru& clip);
    st_ExcelClipStru clipSettings() const;
    void loadAutoPlay(const VOfficeMedia* item);
    bool autoPlayChecked() const;
    int intervalMs() const;

    void getDialogSize(int& width, int& height) override;
    // Ok takes the settings only when every field is one its validator
    // accepts and the page keeps content between its margins; otherwise the
    // page's message is shown over the dialog and the field is selected.
    bool onOk() override;

    // The preview as it stands (for the operator's keyboard and for tests).
    int previewPageCount() const { return m_previewPages.size(); }
    VImageViewer* viewer() const { return m_viewer; }
    VUILIB::VToolButton* previousButton() const { return m_prev; }
    VUILIB::VToolButton* nextButton() const { return m_next; }
    VUILIB::VToolButton* marginButton() const { return m_showMargin; }
    VSimpleButtonGroup* previewButtons() const { return m_buttonGroup; }

public slots:
    void on_pageBox_currentIndexChanged(int index);
    void slot_parameters_changed();
    void slot_parameters_changed(bool);
    void refreshPreview();
    // p: the 0-based page; outside the preview's pages nothing happens.
    void changedPage(int p);
    void slot_prev_clicked();
    void slot_next_clicked();
    void slot_zoomin_clicked();
    void slot_zoomout_clicked();
    void slot_showMargin_toggled(bool on);

protected:
    // Return in a field finishes its edit and refreshes the preview; it does
    // not close the frame (the frame's Ok does).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildForm();
    QMargins marginsShown() const;
    // Each margin at most what the page size and the opposite margin leave
    // for the least content.
    void updateMarginBounds(const st_ExcelClipStru& clip);

    QVector<std::shared_ptr<const st_ExcelSheetStru>> m_sheetList;
    QVector<VExcelPageProducer> m_previewPages;

    QComboBox* m_pageBox = nullptr;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    QLineEdit* m_topMargin = nullptr;
    QLineEdit* m_bottomMargin = nullptr;
    QLineEdit* m_leftMargin = nullptr;
    QLineEdit* m_rightMargin = nullptr;
    VUILIB::VToolButton* m_checkVert = nullptr;
    VUILIB::VToolButton* m_checkHori = nullptr;
    VUILIB::VToolButton* m_columnFirst = nullptr;
    VUILIB::VToolButton* m_rowFirst = nullptr;
    VUILIB::VToolButton* m_checkPlay = nullptr;
    QSpinBox* m_space = nullptr;
    VImageViewer* m_viewer = nullptr;
    QComboBox* m_sheets = nullptr;
    QLineEdit* m_currentPage = nullptr;
    QLabel* m_totalPage = nullptr;

    VSimpleButtonGroup* m_buttonGroup = nullptr;
    VUILIB::VToolButton* m_zoomIn = nullptr;
    VUILIB::VToolButton* m_zoomOut = nullptr;
    VUILIB::VToolButton* m_prev = nullptr;
    VUILIB::VToolButton* m_next = nullptr;
    VUILIB::VToolButton* m_showMargin = nullptr;

    QIntValidator* m_pageValidator = nullptr;
    QIntValidator* m_leftValidator = nullptr;
    QIntValidator* m_rightValidator = nullptr;
    QIntValidator* m_topValidator = nullptr;
    QIntValidator* m_bottomValidator = nullptr;
    QIntValidator* m_widthValidator = nullptr;
    QIntValidator* m_heightValidator = nullptr;
};
