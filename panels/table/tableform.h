#pragma once
// The table editor: formatting controls above the table grid. It is built
// from table data (the bytes of a table file; empty data gives the default
// table of 10 x 8 cells) and gives the table back in the same form. Every
// cell control acts on the selected cells as one undo step; moving the
// current cell shows its font and alignment in the controls without changing
// any cell. The same form renders table data to a picture for the table
// media item (renderTableImage). Main thread only.

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QModelIndex>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPushButton;
class VCheckButton;
class VColorButton;
class VMenu;
class VTableModel;
class VTableView;
namespace VUILIB {
class VToolButton;
}

class VTableForm : public QWidget
{
    Q_OBJECT

public:
    explicit VTableForm(const QByteArray& data, QWidget* parent = nullptr);
    ~VTableForm() override;

    // The table in its byte form.
    QByteArray saveData() const;
    // The whole table as a picture: (sum of column widths + 1) x (sum of row
    // heights + 1), grid lines in the grid colour.
    QImage renderImage() const;
    // False when the data given to the constructor did not read as a table
    // (the form then shows the default table).
    bool dataAccepted() const { return m_dataAccepted; }
    VTableView* tableView() const { return m_tableView; }

    // Asks for a file to open (save false) or to write (save true); an empty
    // path when the user cancelled. Qt's file dialog by default; tests
    // replace it for their duration.
    using FileChooser = std::function<QString(QWidget* parent, const QString& title, const QString& filter, bool save)>;
    static void setFileChooser(FileChooser chooser);

private slots:
    void on_tableView_currentIndexChanged(const QModelIndex& current, const QModelIndex& previous);
    void on_tableView_rowCountChanged_s(int oldCount, int newCount);
    void on_tableView_columnCountChanged_s(int oldCount, int newCount);
    void on_font_currentTextChanged(const QString& text);
    void on_fontSize_currentTextChanged(const QString& text);
    void on_bold_toggled(bool checked);
    void on_italic_toggled(bool checked);
    void on_underline_toggled(bool checked);
    void on_autoLine_toggled(bool checked);
    void on_backColor_clicked();
    void on_fontColor_clicked();
    void on_bordColor_clicked();
    void on_alignLeft_toggled(bool checked);
    void on_alignHCenter_toggled(bool checked);
    void on_alignRight_toggled(bool checked);
    void on_alignTop_toggled(bool checked);
    void on_alignVCenter_toggled(bool checked);
    void on_alignBottom_toggled(bool checked);
    void on_rowCount_editingFinished();
    void on_columnCount_editingFinished();
    void on_rowHeight_editingFinished();
    void on_columnWidth_editingFinished();
    void on_merge_clicked();
    void on_scan_clicked();
    void on_load_clicked();
    void on_save_clicked();

private:
    void buildForm();
    void showState();
    // Runs change on every selected cell as one undo step, unless the
    // controls are being set from the current cell.
    void applyToCells(const std::function<void(VTableModel*, const QModelIndex&)>& change);
    void changeFont(const std::function<void(QFont&)>& change);
    // Replaces the alignment bits of mask with bit.
    void changeAlignment(int mask, int bit);
    void onInsertMenu(const QString& entry);
    void onEraseMenu(const QString& entry);

    // The generated form.
    QFontComboBox* m_font = nullptr;
    QComboBox* m_fontSize = nullptr;
    VUILIB::VToolButton* m_bold = nullptr;
    VUILIB::VToolButton* m_italic = nullptr;
    VUILIB::VToolButton* m_underline = nullptr;
    VCheckButton* m_autoLine = nullptr;
    VColorButton* m_backColor = nullptr;
    VColorButton* m_fontColor = nullptr;
    VColorButton* m_bordColor = nullptr;
    VUILIB::VToolButton* m_alignTop = nullptr;
    VUILIB::VToolButton* m_alignVCenter = nullptr;
    VUILIB::VToolButton* m_alignBottom = nullptr;
    VUILIB::VToolButton* m_alignLeft = nullptr;
    VUILIB::VToolButton* m_alignHCenter = nullptr;
    VUILIB::VToolButton* m_alignRight = nullptr;
    QLineEdit* m_rowCount = nullptr;
    QLineEdit* m_rowHeight = nullptr;
    QLineEdit* m_columnCount = nullptr;
    QLineEdit* m_columnWidth = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_erase = nullptr;
    QPushButton* m_merge = nullptr;
    QPushButton* m_scan = nullptr;
    QPushButton* m_load = nullptr;
    QPushButton* m_save = nullptr;
    VTableView* m_tableView = nullptr;

    QFont m_defaultFont;
    bool m_updating = false;
    bool m_dataAccepted = true;
    QButtonGroup* m_horizontalGroup = nullptr;
    QButtonGroup* m_verticalGroup = nullptr;
    VMenu* m_insertMenu = nullptr;
    VMenu* m_eraseMenu = nullptr;
};

// The picture of table data, through a form built for it and let go at once;
// a null picture when the data does not read as a table. Main thread only
// (it builds widgets).
QImage renderTableImage(const QByteArray& data);
