#pragma once
// The start page's recent-project entries: a row (VFileItemWidget) and a
// thumbnail tile (VFileThumbItemWidget). Each holds its own copy of the
// record, opens the project when clicked, shows the project file in the file
// manager and asks its owner to remove the entry (it removes nothing itself).

#include "core/configloader.h"

#include <QImage>
#include <QMetaType>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;

using StartInfo = RecentProject;
Q_DECLARE_METATYPE(StartInfo)

namespace VUILIB {
class VToolButton;
}

class VFileItemWidget : public QWidget
{
    Q_OBJECT

public:
    VFileItemWidget(const StartInfo& info, int index, QWidget* parent = nullptr);

    QLabel* label_name;
    QLabel* label_time;
    VUILIB::VToolButton* btnViewPath;
    VUILIB::VToolButton* btnDelete;

signals:
    void openProject(const StartInfo& info);
    void enterWidget(const StartInfo& info);
    void deleteWidget(int index);

public slots:
    void onDeleteOldProject();
    void onOpenProjectFilePath();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFrame* m_frame;
    StartInfo m_info;
    int m_index;
};

class VFileThumbItemWidget : public QWidget
{
    Q_OBJECT

public:
    VFileThumbItemWidget(const StartInfo& info, int index, QWidget* parent = nullptr);

    // The thumbnail file cached for a project file, or an empty text; set by
    // the media side's thumbnail manager.
    static std::function<QString(const QString& projectPath)> cachedThumbnail;

    QLabel* label_image;
    QLabel* label_name;
    QLabel* label_time;
    VUILIB::VToolButton* pushButton_open;
    VUILIB::VToolButton* pushButton_delete;
    QImage thumbnail() const { return m_thumbnail; }
    QColor borderColor() const { return m_borderColor; }

signals:
    void openProject(const StartInfo& info);
    void deleteWidget(int index);

public slots:
    void onDeleteProject();
    void onOpenProject();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    StartInfo m_info;
    int m_index;
    QImage m_thumbnail;
    QColor m_borderColor = Qt::black;
};

// Shows the project file in the file manager, or warns that it is gone.
void showProjectFile(QWidget* parent, const QString& path);
