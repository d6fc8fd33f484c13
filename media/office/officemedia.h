#pragma once
// Office documents in the media library: a workbook (0x8000), a presentation
// (64) or a text document (8192). The office runner turns the document into
// page pictures (through the office server); the item hands the current page
// to the engine as one memory image, so the whole document is one picture
// that changes with the page. This base holds what the three kinds share:
// the record with the auto-play settings, the page index and its wrap-round,
// the 2 s page cross-fade window, the auto-play timer (running only while the
// item is in use), the opening and conversion states, saving with the kind's
// extra bytes ("excelStream") and creation by type flag.

#include "media/corebases.h"

#include <QByteArray>
#include <QDataStream>
#include <QElapsedTimer>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>

class QTimer;
class QWidget;
class VOfficeMedia;

// The record of the office kinds: the base record, then auto play and its
// interval ("autoPlay", "timeInterval").
struct st_OfficeMediaStru final : st_MediaInfoStru
{
    bool autoPlay = false;
    int timeInterval = 10000;  // ms

    void save(VDataPack node) const override;
    void load(const VDataPack& node) override;
};

// A user of an office item that shows its pages (the program's office file
// item): told the 1-based page it shows.
class VOfficePageUser
{
public:
    virtual ~VOfficePageUser() = default;
    virtual void setCurrentPage(int page) = 0;
};

// What the office items need from the layers above them; filled at start-up.
struct VOfficeMediaServices
{
    // Runs the page command for the item (previous or next); hostOnly: only
    // the host of the LAN group runs it (and forwards it to its peers).
    std::function<void(VOfficeMedia* item, bool previous, bool hostOnly)> runPrevNext;
    // Runs the command that shows the page (0-based) of the item, so that the
    // peers show it too (the program's office file items set their start page).
    std::function<void(VOfficeMedia* item, int page)> runChangePage;
    // The settings page of a presentation or text document (auto play,
    // interval, and for presentations the picture mode) in the "设置" frame;
    // on Ok it runs the kind's settings command.
    std::function<void(VOfficeMedia* item, QWidget* parent)> showOfficeSettings;
    // The page clipping dialog of a workbook in the "Excel设置" frame; on Ok it
    // runs the workbook's settings command.
    std::function<void(VOfficeMedia* item, QWidget* parent)> showExcelSettings;
};
VOfficeMediaServices& officeMediaServices();

class VOfficeMedia : public VCoreImageMediaItemBase
{
    Q_OBJECT
public:
    static constexpr int kTransitionMs = 2000;

    VOfficeMedia(int flag, const QString& resourceId, const QString& path, bool autoPlay, int intervalMs);
    ~VOfficeMedia() override;

    st_OfficeMediaStru& officeRecord() { return *m_officeRecord; }

    virtual bool openDocument();
    virtual void readExtra(QDataStream& stream);
    virtual void writeExtra(QDataStream& stream);
    // Conversion results, also called from the office server's worker thread.
    virtual bool onConvertFailed(const QString& reason);
    virtual bool onConvertDone(const QSize& pageSize);
    virtual int pageCount() const = 0;
    virtual void setPage(int page);
    virtual int currentPage() const { return m_page; }
    virtual void previousPage();
    virtual void nextPage();
    virtual void showSettings(QWidget* parent) = 0;
    virtual void setShown(bool shown);
    virtual void startPageTransition();

    // Office items become ready only through their conversion.
    bool initialize() override;
    using VMediaItemBase::acquireCore;
    using VMediaItemBase::releaseCore;
    VEngineObject* acquireCore(VCoreMediaUser* user) override;
    void releaseCore(VCoreMediaUser* user, VEngineObject* core) override;
    void save(VDataPack node) override;
    bool memoryImageFlag() const override { return false; }

    void setAutoPlay(bool on, int intervalMs);
    bool autoPlay() const { return m_autoPlay; }
    int autoPlayInterval() const { return m_autoPlayInterval; }
    bool isAutoPlayRunning() const;

    // Tells the program's office file items that show this item which page
    // (0-based; -1 the current page) to show.
    void refreshImage(int page = -1);
    // The document changed on disk or came back.
    void onFileChanged();

    bool isConverted() const { return m_converted; }
    // Milliseconds since the page transition started, or -1 outside it.
    qint64 transitionElapsed() const;

protected:
    // The start-up probe leaves the init state alone: it comes from the opening.
    ProbeFn makeProbe() override;

    int m_page = 0;

private:
    void autoPlayStep();

    st_OfficeMediaStru* m_officeRecord = nullptr;
    bool m_autoPlay = false;
    int m_autoPlayInterval = 10000;
    QTimer* m_autoPlayTimer = nullptr;
    bool m_converted = false;
    QElapsedTimer m_transitionStart;
    QTimer* m_transitionTimer = nullptr;
    // The transition's start on the monotonic clock (ms), -1 outside it: read
    // by the engine's thread while the main thread starts transitions.
    std::atomic<qint64> m_transitionStartMs{-1};
};

// Makes the kind for the flag (64, 8192 or 0x8000), reads the extra bytes
// when there are any and starts opening the document.
VOfficeMedia* createOfficeMediaItem(const QString& resourceId, int flag, const QString& path, bool autoPlay,
                                    int intervalMs, const QByteArray& extra);
// The creator registered for the three flags: a saved "file" node.
VMediaItemBase* createOfficeMediaItemFromNode(VDataPack node);
