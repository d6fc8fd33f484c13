#pragma once
// The owner of every program of the open project. It builds programs from
// "Program" nodes with their layers and file items, keeps them in one ordered
// list (the order they are saved and counted in), removes them, saves and
// loads the "Programs" node, makes file items of the right class for a media
// kind and places them, finds programs and file items, keeps the selected file
// item or control item, and makes sure the output and edit canvases each hold
// a program ("OutputProgram" and "PreeditProgram" with their fixed ids).
//
// Everything runs on the main thread except programByEngineProgram, which the
// engine binding calls on engine threads.

#include "core/playcommand.h"
#include "core/pointrect.h"
#include "core/programrecords.h"
#include "model/programfileitem.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QRecursiveMutex>
#include <QStringList>

#include <functional>
#include <memory>

class VCanvasItem;
class VControlItem;
class VMediaItemBase;
class VProgramItem;
class VProgramLayerItem;
struct VEngineObject;

// The file-item class a media kind is shown with.
enum class E_FileItemClass : int {
    Single,     // every kind not named below
    Device,     // capture card
    Office,     // PowerPoint, Word, Excel
    PlayList,   // play list
    CountDown,  // count-down and count-up
    Lottery,    // lottery
    Virtual,    // screen: a single-file item that is always loaded
};
E_FileItemClass fileItemClassOf(int mediaType);

// What other parts of the program provide to the manager. Unset entries are
// said in the log when they are needed.
struct VProgramManagerServices
{
    // Constructs a file item of the class (the file-item kinds fill this).
    std::function<VProgramFileItemBase*(E_FileItemClass cls, const QString& guid, VMediaItemBase* media,
                                        VProgramItem* program, VExpiredObjContainer* container)>
        makeFileItem;
    // Constructs a program of a processor canvas (useFlag 4 or 8).
    std::function<VProgramItem*(const QString& guid, const QString& name)> makeProcessorProgram;
    // Switches the processor commands of a processor program on or off (the
    // copies of a canvas and the output switch hold them back while they build).
    std::function<void(VProgramItem* program, bool on)> setProcessorControl;
    // Copies the play settings of a replaced item into its replacement.
    std::function<void(VProgramFileItemBase* from, VProgramFileItemBase* to)> takeOverPlaySettings;
    // Waits for the LAN peers (kind, guids, timeout, first phase); the answer is not used.
    std::function<void(int kind, const QStringList& guids, int timeoutMs, bool firstPhase)> waitPeersReady;
};

// The commands the play control and the program output run (so that LAN peers
// repeat them); the command framework installs them at start-up. Unset, the
// operation is logged and left out.
struct VProgramOutputCommands
{
    // commandFlag goes to bit 1 of the command's second flag set; hostOnly
    // runs it as a host-only command.
    std::function<void(VProgramItem* program, bool play, qint64 time, bool commandFlag, bool hostOnly)> playPause;
    std::function<void(VProgramItem* program, qint64 time, bool commandFlag, bool hostOnly)> stop;
    std::function<void(const QStringList& programGuids, bool dropLayers)> clearProgram;
    // The output switch command (effect length and type, -100: the configured ones).
    std::function<void(int effectLength, int effectType)> preeditOutput;
    // The program-output datagram to the slaves.
    std::function<void()> sendProgramOutput;
    // Ends the black output with a switch of that length (ms).
    std::function<void(int switchMs)> endBlackOutput;
};
void setProgramOutputCommands(VProgramOutputCommands commands);
VProgramOutputCommands programOutputCommands();

class VProgramManager : public QObject, public VExpiredObjContainer
{
    Q_OBJECT
public:
    // Created on first use (on the main thread) and living until exit.
    static VProgramManager* instance();
    // Whether instance() has been called; engine threads look programs up only then.
    static bool exists();

    void setServices(VProgramManagerServices services);
    // Gives layers and file items the manager's services (done on creation).
    void installItemServices();
    VProgramManagerServices services() const;

    // ---- programs ----
    // Null for a useFlag of no canvas kind.
    VProgramItem* createProgram(const VDataPack& node, bool insert);
    void createPrograms(const VDataPack& node);
    static VDataPack buildProgramPack(const QString& guid, int useFlag, const QString& name,
                                      const QStringList& layerGuids);
    void ensureDefaultPrograms();
    bool removeProgram(VProgramItem* program);
    bool removeProgramByGuid(const QString& guid);
    bool clearCanvasPrograms(VCanvasItem* canvas);
    void clearAll();
    void swapPrograms(VProgramItem* a, VProgramItem* b);
    void selectCanvasOfProgram(VProgramItem* program);
    QList<VProgramItem*> programList() const;
    VProgramItem* programAt(int index) const;
    int programCount() const;
    // Any thread: the listed program of that engine program, or null.
    VProgramItem* programByEngineProgram(const void* engineProgram) const;
    VProgramItem* currentProgram() const;
    QList<VProgramItem*> outputCanvasPrograms() const;
    QList<VProgramItem*> editCanvasPrograms() const;

    // Switches the processor commands of a processor program (useFlag 4 or 8)
    // on or off; nothing for other programs, for null and without the hook.
    void setProcessorControl(VProgramItem* program, bool on) const;

    // ---- play control and program output ----
    // Plays (op 1), pauses (2) or stops (3) every program of the output canvas
    // (output true) or the edit canvas, each at its own aligned time n frames
    // ahead; with detach the edit items first get engine media of their own.
    void playControl(bool output, E_PlayCommand command, int framesAhead, bool detach, bool commandFlag, bool hostOnly);
    // Takes the edit canvas to the output with a switch effect (-100: configured).
    void outputProgram(int effectLength, int effectType);
    void outputProgramDefault() { outputProgram(-100, -100); }
    // The output switch itself: new output programs copied from the edit
    // programs under the mapped guids (fresh ones where the map has none), the
    // old output items retired, the old programs removed when the switch ends.
    void preeditOutput(const QMap<QString, QString>& guidMap);
    void refreshEditCanvasFiles();
    // Replaces the media a file item shows, at its placement; true when the
    // replacement ran.
    bool replaceFileItem(VProgramFileItemBase* oldItem, VMediaItemBase* media, bool option);

    // ---- persistence ----
    void saveToPack(VDataPack node, bool fullSave);
    // startup: the project opens by itself at start-up and every file takes up
    // the running state and position stored in the file.
    void loadFromPack(const VDataPack& node, bool startup);

    // ---- file items ----
    VProgramFileItemBase* createFileItem(const QString& guid, VMediaItemBase* media, VProgramItem* program,
                                         VEngineObject* shareMedia);
    VProgramFileItemBase* addFileItem(const QString& guid, VMediaItemBase* media, VEngineObject* shareMedia,
                                      VProgramLayerItem* layer, const PointRect& placement, bool insert, bool post,
                                      qint64 startOffset);
    VProgramFileItemBase* addFileItemFromRecord(const st_ProgramFileStru& record, VEngineObject* shareMedia,
                                                VProgramItem* program, bool insert);
    VProgramFileItemBase* addReplacementFileItem(const QString& guid, VProgramFileItemBase* oldItem,
                                                 VMediaItemBase* media, VProgramLayerItem* layer,
                                                 const PointRect& placement, bool insert);
    VProgramFileItemBase* fileItemByGuid(const QString& guid) const;
    VProgramFileItemBase* fileItemAt(int n) const;
    int fileItemCount() const;

    // ---- selection ----
    // The selection; null once the selected object is gone.
    VProgramFileItemBase* selectedFileItem() const;
    VControlItem* selectedControlItem() const;
    void setSelectedFileItem(VProgramFileItemBase* item);
    void setSelectedControlItem(VControlItem* item);

protected:
    void customEvent(QEvent* event) override;

private:
    VProgramManager();
    ~VProgramManager() override;
    void playAllAligned();
    VProgramFileItemBase* cloneFromRecord(VProgramFileItemBase* source, const st_ProgramFileStru& record,
                                          VProgramItem* program, bool insert);

    mutable QRecursiveMutex m_mutex;
    QList<std::shared_ptr<VProgramItem>> m_programs;
    VProgramFileItemBase* m_selectedFile = nullptr;
    VControlItem* m_selectedControl = nullptr;
    mutable QRecursiveMutex m_servicesMutex;
    VProgramManagerServices m_services;
};
