#pragma once
// The web page's commands: a new web page in a group of the library, and a
// web page's browser after the operator browsed in it. Both carry the
// browser's address and saved state, so that a LAN peer that replays them
// builds a browser of its own from them; the issuing host uses the browser it
// already has and never builds one.
//
// Addresses travel without user-info, and a peer's pack is taken only with an
// http or https address (or none) and a state of at most
// WebAddress::kMaxStateBytes.

#include "commands/commandpattern.h"

#include <QByteArray>

class VBrowserMediaItem;
class VBrowserView;
class VMediaGroup;
class VMediaItemBase;

namespace CmdImpl::Media {

// A web page around a browser (argument 0 the new item's resource id, 1 the
// group, 2 the browser's address, 3 its saved state). The result is empty;
// the item is found by its resource id.
class AddWebBrowser final : public VCommand
{
public:
    enum { Type = 211 };
    // Takes the browser: the new item gets it, or it goes when none is made.
    AddWebBrowser(const QString& resourceId, VMediaGroup* group, VBrowserView* browser);
    explicit AddWebBrowser(VDataPack pack);
    ~AddWebBrowser() override;
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Text}, {ArgKind::Bytes}}; }
    static QString checkValues(const VDataPack& pack);
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VMediaItemBase* m_created = nullptr;
    QString m_resourceId;
    VMediaGroup* m_group = nullptr;
    VBrowserView* m_browser = nullptr;  // the issuer's, until the item takes it
    QString m_url;
    QByteArray m_state;
};

// A web page's browser after browsing (argument 0 the item, 1 the browser's
// address, 2 its saved state): a peer puts a browser made from them in place
// of the item's; then the browser goes off screen again and the thumbnail is
// rendered anew.
class BrowserSetting final : public VCommand
{
public:
    enum { Type = 230 };
    BrowserSetting(VBrowserMediaItem* item, VBrowserView* browser);
    explicit BrowserSetting(VDataPack pack);
    static PackLayout layout() { return {{ArgKind::Text}, {ArgKind::Text}, {ArgKind::Bytes}}; }
    static QString checkValues(const VDataPack& pack);
    void redo() override;
    VCMD::VOperationNote operationNote() const override;
    void undo() override {}
    int typeId() const override { return Type; }

private:
    VBrowserMediaItem* m_item = nullptr;
    QString m_url;
    QByteArray m_state;
};

}  // namespace CmdImpl::Media
