#pragma once
// Tables built before the main function: the user-interface languages, the
// file extensions of the media kinds and the registry root of the settings.
// Each is reached through a function so that code running at start-up (in
// any order of source files) always finds it built.

#include <QMap>
#include <QString>

// Language index (the "Language" setting) -> language name: 0 "zh_CN", 1 "en".
// Lookups through languageName (core/appfolders.h) may add empty rows.
QMap<int, QString>& languageNames();

// Media-type flag -> comma-separated, lower-case file extensions of that kind.
// Six rows: video 1, audio 2, picture 4, PowerPoint 64, Word 8192, Excel 0x8000.
const QMap<int, QString>& mediaTypeExtensions();

// "HKEY_CURRENT_USER\SOFTWARE\Ostrevane M7": the key of every persistent setting.
const QString& settingsRegistryPath();

// Product name with its edition, and the key of the crash-dump level.
inline constexpr const char kProductName[] = "Ostrevane";
inline constexpr const char kProductNameAndEdition[] = "Ostrevane M7";
inline constexpr const char kDumpRegistryPath[] = "HKEY_CURRENT_USER\\SOFTWARE\\Ostrevane";
