/*
 * Builds numbered names and returns the first one the owner's callback does not report as taken.
 * Both constructors end in one such callback, and the number text is a replaceable function,
 * either plain digits or Chinese numerals.
 */
#include "ui/uniquename.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

struct Numerals
{
    QStringList tens;    // 1 to 10 tens
    QStringList digits;  // 0 to 9
};

const Numerals& numerals()
{
    // Translated once, on first use, so a translator installed later has no effect on these words.
    static const Numerals n = [] {
        Numerals out;
        for (const char* w : {"十", "二十", "三十", "四十", "五十", "六十", "七十", "八十", "九十", "一百"})
            out.tens << QCoreApplication::translate("VUniqueName", w);
        for (const char* w : {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"})
            out.digits << QCoreApplication::translate("VUniqueName", w);
        return out;
    }();
    return n;
}

}  // namespace

VUniqueName::VUniqueName(const QString& base, Exists exists, const QString& format, QObject* parent)
    : QObject(parent), m_base(base), m_format(format), m_numberText([](int n) { return QString::number(n); }),
      m_exists(std::move(exists))
{
}

// Wraps the provider in a yes-or-no callback; the set is fetched again for each candidate tried.
VUniqueName::VUniqueName(const QString& base, TakenNames takenNames, const QString& format, QObject* parent)
    : VUniqueName(
          base, [takenNames = std::move(takenNames)](const QString& name) { return takenNames().contains(name); },
          format, parent)
{
}

QString VUniqueName::uniqueName() const
{
    auto candidate = [this](int n) { return m_format.arg(m_base).arg(m_numberText(n)); };
    int n = 1;
    QString name = candidate(n);
    // Ends only at a free name, so the format must contain the number's placeholder. With no
    // callback the first candidate is returned.
    while (m_exists && m_exists(name))
        name = candidate(++n);
    return name;
}

void VUniqueName::useChineseNumerals()
{
    m_numberText = &VUniqueName::chineseNumeral;
}

QString VUniqueName::chineseNumeral(int n)
{
    if (n > 100 || n < 0)
        return QString::number(n);
    const Numerals& words = numerals();
    if (n >= 10) {
        // 42 takes tens[3] and digits[2], "四十二"; 100 takes tens[9] alone.
        QString text = words.tens[n / 10 - 1];
        if (n % 10 != 0)
            text += words.digits[n % 10];
        return text;
    }
    return words.digits[n];
}
