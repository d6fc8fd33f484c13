#pragma once
// The description record of a media item: what the library knows about a
// medium (identity, name, file, kind, size, duration) and the key/value form in
// which it is written to and read from a pack node. Kind records derive from it,
// call the base save/load first and then write or read their own keys.
//
// Records are created inside a shared pointer made for their concrete type (the
// media-info factories of the start-up registry), which destroys them as that
// type; the record itself has no virtual destructor.

#include "core/datapack.h"
#include "core/pointrect.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

struct st_MediaInfoStru
{
    QString resourceid;
    QString splitParentId;  // not saved
    QString name;
    QString path;
    QString referPath;
    int type = 1;
    QString excp = storedDefaultReason();
    int width = 1920;
    int height = 1080;
    PointRect region;
    float aspect = 1.0f;
    QString videoCodec = QStringLiteral("Unknown");  // not saved
    qint64 size = 0;
    qint64 duration = 60000;
    bool bAlwaysOpen = false;

    // The reason a new record holds (and a file keeps) until a failure names
    // its own; never shown to the operator as a reason (see shownReason).
    static QString storedDefaultReason() { return QStringLiteral("Unkown Exception"); }
    // Why the medium failed, in the operator's words: the reason it learnt,
    // or "原因未知" (translated) while it holds none of its own.
    QString shownReason() const;

    // Merges the thirteen saved keys into the node: a key the node holds keeps its
    // place, a new one goes to the end.
    virtual void save(VDataPack node) const;
    // Reads the thirteen keys (absent or unreadable: empty, 0, false; an absent
    // "resourceid" gives a new guid) and resolves both paths.
    virtual void load(const VDataPack& node);

protected:
    ~st_MediaInfoStru() = default;
};

// The record of kinds that add nothing to the base record.
struct st_PlainMediaInfoStru final : st_MediaInfoStru
{
};

// A new description record for a media-type flag: the registered factory's
// record, else a plain one.
std::shared_ptr<st_MediaInfoStru> createMediaInfo(int mediaType);

// A saved path that begins with "_" is relative to the folder of the open
// project file: gives the canonical path inside that folder when the file
// exists, else where it would be (so a missing file keeps its place and can
// be found or copied there later); an empty text when no project folder is
// known. Any other text is returned unchanged.
QString resolveProjectRelativePath(const QString& text);
// Where a saved "_" path points inside the folder of the open project,
// whether or not the file is there (a clean absolute path); empty when no
// project folder is known. Any other text is returned unchanged.
QString projectRelativeLocation(const QString& text);

// The project manager tells where the open project file lies (its absolute
// folder; empty when none). Until it is installed no project is open.
void setProjectFolderProvider(std::function<QString()> provider);
// The one installed (tests put it back after replacing it).
std::function<QString()> projectFolderProvider();

// "%1,%2,%3,%4" red, green, blue, alpha. Fewer than four parts give opaque
// black; a component that is no number or lies outside 0..255 gives the
// invalid colour (components as opaque black, valid false), as the toolkit's
// colour does.
struct VColorRecord
{
    int alpha = 255;
    int red = 0;
    int green = 0;
    int blue = 0;
    bool valid = true;
    static VColorRecord invalid() { return VColorRecord{255, 0, 0, 0, false}; }
    bool isValid() const { return valid; }
    friend bool operator==(const VColorRecord&, const VColorRecord&) = default;
};
VColorRecord colorFromText(const QString& text);
QString colorToText(const VColorRecord& color);
