#pragma once
// The page the main window shows while no project is open: buttons to create
// and open a project and the recent projects, as rows beside a large preview
// of the hovered project (view mode 0) or as a grid of thumbnail tiles (view
// mode 1). A click on an entry opens its project; an entry's delete button
// deletes the project file after a confirmation. Without recent projects the
// page shows the default picture.

#include "ui/uilib/fileitemwidgets.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <vector>

class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class StartPageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit StartPageWidget(QWidget* parent = nullptr);
    ~StartPageWidget() override;

    int viewMode() const { return m_viewMode; }
    const std::vector<VFileItemWidget*>& rows() const { return m_rows; }
    const QList<VFileThumbItemWidget*>& tiles() const { return m_tiles; }
    QImage defaultThumbnail() const { return m_defaultThumbnail; }
    QImage previewImage() const { return m_previewImage; }
    StartInfo hoveredEntry() const { return m_hovered; }
    // Columns of the tile grid for the current width of "frame_thumb"; at least 1.
    int tileColumns(int tileWidth) const;

public slots:
    // Rebuilds the entries, then shows the page.
    void show();
    void onNewProject();
    void onOpenProject();
    void onListModeClicked();
    void onThumbnailClicked();
    void onLoadProject(const StartInfo& info);
    void onEnterFileWidget(const StartInfo& info);
    void onDeleteFileWidget(int index);

protected:
    void customEvent(QEvent* event) override;
    void enterEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildForm();
    void rebuildEntries();
    void refreshPreview();

    QFrame* m_frame2 = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_thumbnailButton = nullptr;
    QPushButton* m_listButton = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_preview = nullptr;
    QScrollArea* m_rowArea = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
    QFrame* m_thumbFrame = nullptr;
    QScrollArea* m_thumbArea = nullptr;
    QWidget* m_thumbContents = nullptr;
    QGridLayout* m_grid = nullptr;
    QLabel* m_defaultImage = nullptr;

    std::vector<VFileItemWidget*> m_rows;
    QList<VFileThumbItemWidget*> m_tiles;
    int m_viewMode = 0;
    StartInfo m_hovered;
    QImage m_defaultThumbnail;
    QImage m_previewImage;
};
