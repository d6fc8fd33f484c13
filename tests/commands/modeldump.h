#pragma once
// One host's model as text, for comparing two hosts after a command was
// applied on one and replayed on the other: every program (layers, items and
// their settings) as the program manager saves them, the media library, and
// the show-level settings named.

#include "core/configer.h"
#include "core/datapack.h"
#include "media/mediamanager.h"
#include "model/programmanager.h"
#include "model/projectmanager.h"

#include <QStringList>
#include <QXmlStreamWriter>

inline QStringList modelDumpSettings()
{
    return {QStringLiteral("Mute"), QStringLiteral("Volume"), QStringLiteral("RT_BlackOutput"),
            QStringLiteral("RT_Locked")};
}

inline QString modelDump(const QStringList& settings = modelDumpSettings())
{
    VDataPack root;
    root.setName(QStringLiteral("Dump"));
    VDataPack programs;
    programs.setName(QStringLiteral("Programs"));
    VProgramManager::instance()->saveToPack(programs, true);
    root.appendChild(programs);
    VDataPack media;
    media.setName(QStringLiteral("Media"));
    VMediaManager::instance()->saveMedialibs(media);
    root.appendChild(media);
    VDataPack values;
    values.setName(QStringLiteral("Settings"));
    for (const QString& name : settings)
        values.setAttribute(name, VConfiger::instance()->getString(name));
    root.appendChild(values);
    QString text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    VProjectManager::writeXmlElement(root, writer);
    return text;
}
