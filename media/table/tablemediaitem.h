#pragma once
// The table (media kind 0x80000): a table made in the table editor, shown by
// the engine as a picture. The item keeps the table as the bytes of a table
// file and the picture rendered from them; new data arrives through the table
// setting command, and the data travels with the project through its
// serialization map (bus ids 1626 and 1627), not in the item's own node.
//
// Rendering a table builds the editor's widgets, which live above the media
// layer: the panels fill the renderer hook below at start-up.

#include "media/corebases.h"

#include <QByteArray>
#include <QImage>

#include <chrono>
#include <functional>
#include <mutex>

// What the table editor provides to the item; filled at start-up.
struct VTableMediaServices
{
    // The picture of table data (the bytes of a table file; empty bytes give
    // the editor's default table). A null picture when the data does not read
    // as a table. Main thread only.
    std::function<QImage(const QByteArray& data)> renderTable;
};
VTableMediaServices& tableMediaServices();

class VTableMediaItem final : public VCoreImageMediaItemBase
{
    Q_OBJECT
public:
    static constexpr int kMediaType = 0x80000;
    // The engine gets a changed picture at most once in this time.
    static constexpr std::chrono::milliseconds kHandOutInterval{100};
    // The most table data the item takes (bytes).
    static constexpr int kMaxTableDataBytes = 16 << 20;

    explicit VTableMediaItem(const QString& guid);
    ~VTableMediaItem() override;

    // Renders the data and takes it with its picture; the record's size
    // becomes the picture's and the users are told. Data that is too large or
    // does not read as a table is refused (false, logged) and the item keeps
    // its table.
    bool setTableData(const QByteArray& data);
    QByteArray tableData() const;
    // The picture last rendered from the table data.
    QImage renderedImage() const;

    // The rendered picture when it differs from the one handed out last, or
    // when force is set; otherwise a null image (the engine keeps its frame).
    // Without force a picture is handed out at most once per kHandOutInterval:
    // a request inside it gets a null image at once, never a wait, since it
    // runs on the engine's thread.
    QImage currentImage(bool force) const override;

protected:
    void customEvent(QEvent* event) override;

private:
    // Renders data; a null picture when it cannot be rendered.
    static QImage render(const QByteArray& data);
    void take(const QByteArray& data, const QImage& picture);

    mutable std::mutex m_mutex;  // the engine's thread reads the pictures
    QByteArray m_data;
    QImage m_rendered;
    mutable QImage m_handedOut;
    mutable std::chrono::steady_clock::time_point m_lastHandOut;
    mutable bool m_handedOnce = false;
};

// The creator registered for 0x80000: a saved library node ("resourceid",
// "name") becomes a table with the default table; its data arrives on 1627.
VMediaItemBase* createTableMediaItem(VDataPack node);
