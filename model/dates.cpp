/*
 * Recognises hand-written dates and derives display strings and ages from them. recognise is the
 * single parser: it normalises the text, removes a trailing age and white space, matches a year, a
 * month and an optional day, and then validates them. Every public function goes through it and
 * reports failure as an empty string or as the unchanged input.
 */
#include "model/dates.h"

#include <QRegularExpression>

namespace cadre {

namespace {

struct YearMonth
{
    // A year of 0 means not recognised; it cannot be a real result, since recognise rejects any
    // year below 1800.
    int year = 0;
    int month = 0;
    bool valid() const { return year != 0; }
    QDate firstDay() const { return QDate(year, month, 1); }
};

YearMonth recognise(const QString &text)
{
    static const QRegularExpression trailingAge(QStringLiteral("\\s+[0-9]{1,3}\\s*岁\\s*$"));
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    static const QRegularExpression date(
        QStringLiteral("^(\\d{4})(?:[.年/\\-]?(\\d{1,2}))(?:月)?(?:[.日/\\-]?(\\d{2})日?)?"
                       "(?:\\s*[（(]\\d+[^）)]*[）)]岁?)?$"));

    // NFKC turns full-width digits and punctuation into ASCII, so full-width input matches the
    // ASCII pattern.
    QString s = text.normalized(QString::NormalizationForm_KC).trimmed();
    if (s.isEmpty())
        return {};
    // The age is removed first, because its pattern needs the white space in front of the number.
    // Example: "1975.03 45岁" becomes "1975.03".
    s.remove(trailingAge);
    s.remove(whiteSpace);
    const QRegularExpressionMatch m = date.match(s);
    if (!m.hasMatch())
        return {};
    const int year = m.capturedRef(1).toInt();
    const int month = m.capturedRef(2).toInt();
    // Example: "1975年13月" gives month 13, which is not a valid date, so the result is empty.
    if (year < 1800 || year > 2200 || !QDate(year, month, 1).isValid())
        return {};
    // A captured day is checked too: "1975.02.30" is rejected.
    if (m.lastCapturedIndex() >= 3 && !QDate(year, month, m.capturedRef(3).toInt()).isValid())
        return {};
    return {year, month};
}

} // namespace

QString parseYearMonth(const QString &text)
{
    const YearMonth ym = recognise(text);
    if (!ym.valid())
        return {};
    // Zero-padded: year 1975 and month 3 give "197503".
    return QStringLiteral("%1%2").arg(ym.year, 4, 10, QLatin1Char('0')).arg(ym.month, 2, 10,
                                                                            QLatin1Char('0'));
}

QString formatYearMonth(const QString &text)
{
    const QString ym = parseYearMonth(text);
    if (ym.isEmpty())
        return text;
    return ym.left(4) + QLatin1Char('.') + ym.right(2);
}

QString ageAt(const QString &birthText, const QString &referenceText, const QDate &fallback)
{
    const YearMonth birth = recognise(birthText);
    if (!birth.valid())
        return {};
    QDate reference = fallback;
    if (!referenceText.trimmed().isEmpty()) {
        const YearMonth ref = recognise(referenceText);
        if (!ref.valid())
            return {};
        reference = ref.firstDay();
    }
    if (!reference.isValid())
        return {};
    int age = reference.year() - birth.year;
    // The birth month counts as completed. Example: birth 1975.03 with reference 2035.03 gives 60,
    // while reference 2035.02 gives 59.
    if (reference.month() < birth.month)
        --age;
    // A reference before the birth would give a negative age, so the result is empty instead.
    return age < 0 ? QString() : QString::number(age);
}

QString ageFromBirth(const CadreRecord &record, const QDate &reference)
{
    if (!reference.isValid())
        return {};
    return ageAt(record.field(QStringLiteral("ChuShengNianYue")), QString(), reference);
}

QString retirementMonthDisplay(const CadreRecord &record)
{
    const QString month = formatYearMonth(record.field(QStringLiteral("DaoLingNianYue")));
    // An unrecognised month is shown as it was written, with no age.
    if (parseYearMonth(month).isEmpty())
        return month;
    const QString age =
        ageAt(record.field(QStringLiteral("ChuShengNianYue")), month, QDate::currentDate());
    if (age.isEmpty())
        return month;
    return month + QStringLiteral("\n（") + age + QStringLiteral("岁）");
}

QString familyBirthCell(const CadreRecord &record, int memberIndex, const QDate &reference)
{
    if (memberIndex < 0 || memberIndex >= record.family.size())
        return {};
    const QString birth = record.family.at(memberIndex).value(QStringLiteral("ChuShengRiQi"));
    // The 3.0 form shows the birth month. The 4.0 form shows the age at reference, or the raw text
    // when no age can be told.
    if (record.extended != 1)
        return formatYearMonth(birth);
    const QString age = ageAt(birth, QString(), reference);
    return age.isEmpty() ? birth : age;
}

} // namespace cadre
