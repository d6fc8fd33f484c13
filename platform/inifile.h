#pragma once
// A settings file in the INI layout the Qt settings class writes ("[General]"
// and named sections, percent-escaped keys, backslash-escaped values), read
// and written as plain text. Values come back as text (or a list of texts when
// the file holds an unquoted comma list); typed forms such as "@Variant(...)"
// are never deserialised: such a value is dropped and logged, so a hostile or
// damaged line costs that one value and nothing else.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace OstPlatform {

class IniFile
{
public:
    // The section holding keys written without a group.
    static constexpr const char* kGeneral = "General";
    // Largest file read; a bigger one is refused as a whole.
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

    // Reads the file; a missing file gives an empty store and true. False when
    // the file exists but cannot be read or is too big (the store stays empty).
    bool load(const QString& path);
    // Parses text already in memory (what load() does after reading).
    void parse(const QByteArray& text);
    // Writes every section atomically, readable by the user alone.
    bool save(const QString& path) const;

    QStringList sections() const;
    QStringList keys(const QString& section) const;
    // The value as text or text list; nothing when missing or dropped.
    std::optional<QVariant> value(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QVariant& value);
    void clear()
    {
        m_sections.clear();
        m_index.clear();
    }

    // The value as written to the file (exposed for the tests).
    static QByteArray encodeValue(const QVariant& value);
    static std::optional<QVariant> decodeValue(const QByteArray& raw);

private:
    struct Entry
    {
        QString key;
        QVariant value;
    };
    struct Section
    {
        QString name;
        std::vector<Entry> entries;
    };
    Section* find(const QString& name);
    const Section* find(const QString& name) const;
    std::vector<Section> m_sections;
    QHash<QString, size_t> m_index;  // section name -> position in m_sections
};

}  // namespace OstPlatform
