#pragma once
// The first free name of a numbered series ("Prize 1", "Prize 2", or
// "一等奖", "二等奖"). It knows nothing about where the names live: the owner
// says through a callback whether a candidate is taken. Main thread only.

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class VUniqueName : public QObject
{
public:
    using Exists = std::function<bool(const QString&)>;
    using TakenNames = std::function<QSet<QString>()>;
    using NumberText = std::function<QString(int)>;

    // format: "%1" receives base, the other placeholder the number text, by
    // the rules of QString::arg (the lowest-numbered placeholder first).
    VUniqueName(const QString& base, Exists exists, const QString& format, QObject* parent = nullptr);
    // A candidate is taken when the set the provider returns at that moment holds it.
    VUniqueName(const QString& base, TakenNames takenNames, const QString& format, QObject* parent = nullptr);

    // Starts at 1 on every call; the bare base is never returned.
    QString uniqueName() const;
    // Numbers as Chinese numerals ("一" to "九十九", "一百"; digits above 100).
    void useChineseNumerals();

    static QString chineseNumeral(int n);

private:
    QString m_base;
    QString m_format;
    NumberText m_numberText;
    Exists m_exists;
};
