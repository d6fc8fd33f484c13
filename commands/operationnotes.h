#pragma once
// What the commands write into the operation log when they run as an act of
// this host: the log's module bits and the helpers that word a line. The
// lines are the program's own words (translated in the context
// "CmdImpl::Notes"); media, programs and layers are named as the operator
// sees them.

#include "core/command.h"

#include <QString>
#include <QStringList>

class VMediaItemBase;
class VProgramFileItemBase;
class VProgramItem;

namespace CmdImpl {

// The operation log's modules, as its viewer names them.
enum NoteModule : int {
    NoteGlobal = 1,       // "全局"
    NoteProject = 2,      // "工程"
    NoteMedia = 4,        // "媒体"
    NotePreplan = 8,      // "预案"
    NoteProgram = 16,     // "节目"
    NoteProgramFile = 32, // "节目文件"
    NoteCanvas = 64,      // "画布"
    NoteScreens = 128,    // "屏幕管理"
};

// The line text, translated; %1, %2 … are filled by the caller.
QString noteText(const char* text);
// A note of the module; foldSubject as VOperationNote's.
VCMD::VOperationNote note(int module, const QString& text, const QString& foldSubject = {});
// Names joined by "、": at most kMaxNamedInNote of them, then how many more.
constexpr int kMaxNamedInNote = 10;
QString namesText(const QStringList& names);
// A media item as the library shows it: its kind's word and its name
// ("视频 clip.mp4"); an empty text for none.
QString mediaText(const VMediaItemBase* item);
// The note of a media item added to the library ("添加视频：clip.mp4"); none
// for no item.
VCMD::VOperationNote addedNote(const VMediaItemBase* item);
// A file item by the name of what it shows.
QString fileItemText(const VProgramFileItemBase* item);
// A program: the output and edit programs by what they stand for, any other
// by its name.
QString programText(const VProgramItem* program);
// A network address as it may be written down: without a user name or password.
QString addressText(const QString& address);

}  // namespace CmdImpl
