#pragma once
// The office document commands: page turns (one page back or on, or to a
// given page) and the settings of the three document kinds. Peers replay
// them, so that every machine shows the same page with the same settings.
// Argument 0 is the office item (found again before the command runs).

#include "commands/commandpattern.h"
#include "media/office/excelpages.h"

class VOfficeMedia;

namespace CmdImpl::Media {

// One page back (argument 1 true) or on (false); both wrap round at the ends.
class OfficePrevNext final : public VCommand
{
public:
    enum { Type = 231 };
    OfficePrevNext(VOfficeMedia* item, bool previous);
    explicit OfficePrevNext(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Bool}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VOfficeMedia* m_item = nullptr;
    bool m_previous = false;
};

// To the page of argument 1 (counted from 0; the item keeps it within its pages).
class OfficeChanagePage final : public VCommand
{
public:
    enum { Type = 232 };
    OfficeChanagePage(VOfficeMedia* item, int page);
    explicit OfficeChanagePage(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Int}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VOfficeMedia* m_item = nullptr;
    int m_page = 0;
};

// Auto play (argument 1) and its interval in ms (argument 2) of a text document.
class WordSetting : public VCommand
{
public:
    enum { Type = 227 };
    WordSetting(VOfficeMedia* item, bool autoPlay, int intervalMs);
    explicit WordSetting(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Bool}, {ArgKind::Int, true, 0}}; }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

protected:
    VOfficeMedia* m_item = nullptr;
    bool m_autoPlay = false;
    int m_interval = 10000;
};

// As WordSetting for a presentation, then its picture mode (argument 3: 1
// pictures, 0 live slide show); the item reopens only when the mode changed.
class PptSetting final : public WordSetting
{
public:
    enum { Type = 226 };
    PptSetting(VOfficeMedia* item, bool autoPlay, int intervalMs, bool imageMode);
    explicit PptSetting(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text}, {ArgKind::Bool}, {ArgKind::Int, true, 0}, {ArgKind::Int, true, 0, 1}};
    }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    int typeId() const override { return Type; }

private:
    bool m_modeChanged = false;
    int m_imageMode = 1;
};

// The page clipping of a workbook (argument 3: a child holding the clip
// settings' own arguments), then its auto play and interval.
class ExcelSetting final : public WordSetting
{
public:
    enum { Type = 225 };
    ExcelSetting(VOfficeMedia* item, bool autoPlay, int intervalMs, const st_ExcelClipStru& clip);
    explicit ExcelSetting(VDataPack pack);
    static PackLayout layout()
    {
        return {{ArgKind::Text}, {ArgKind::Bool}, {ArgKind::Int, true, 0}, {ArgKind::Child}};
    }
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    int typeId() const override { return Type; }

    const st_ExcelClipStru& clipSettings() const { return m_clip; }

private:
    st_ExcelClipStru m_clip;
};

// Has the office items turn pages through OfficePrevNext and OfficeChanagePage
// (the items' own auto play among them), so that peers follow.
void installOfficeCommands();

}  // namespace CmdImpl::Media
