#pragma once
// The file item of an office document (presentation, text document or
// workbook): it follows the page its document shows, names it in the frame
// title of its first render rect ("page/pages") and can make the document
// start at a chosen page when the item is shown.

#include "media/office/officemedia.h"
#include "model/programfileitemkinds.h"

class VProgramOfficeFileItem final : public VProgramSingleFileItem, public VOfficePageUser
{
    Q_OBJECT
public:
    // The frame title's colours (ARGB).
    static constexpr quint32 kLabelTextColor = 0xffffffffu;
    static constexpr quint32 kLabelBackColor = 0xc0667788u;
    // Change bits of the start page and of its switch.
    static constexpr int kStartPageChanged = 0x800;
    static constexpr int kSpecifyStartPageChanged = 0x1000;
    // The notice posted when the shown page changed.
    static constexpr int kPageShownNotice = 8192;

    VProgramOfficeFileItem(const QString& guid, VMediaItemBase* media, VProgramItem* program,
                           VExpiredObjContainer* container = nullptr);

    // The page shown, from 1.
    int currentPage() const { return m_currentPage; }
    int startPage() const { return record().startPage; }
    QString pageLabel() const { return m_pageLabel; }

    // The document reports the page (from 1) it shows.
    void setCurrentPage(int page) override;
    // Stores the start page; viaCommand: the document turns to it through the
    // page command (so that peers follow) and the label shows it.
    void setStartPage(int page, bool viaCommand);
    void setSpecifyStartPage(bool on);
    // Writes "page/pages" into the frame title of the first render rect; -1
    // takes the document's current page.
    void updatePageLabel(int page);
    // Run when the item is shown: turns the document to the start page where
    // this item decides the page, else follows the page the document shows.
    void applyStartPage();

    void notifyChanged(int mask) override;
    void setFileInfo(const st_ProgramFileStru& record, bool applyTimes) override;

private:
    VOfficeMedia* officeMedia() const;
    // Other office items of this program that show the same engine media.
    QList<VProgramOfficeFileItem*> siblings() const;
    void followDocumentPage();

    int m_currentPage = 1;
    QString m_pageLabel;
};
