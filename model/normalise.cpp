/*
 * Checks a freshly read record and adds review warnings without changing any field value, and
 * rewrites resume text so that each period starts in one canonical form. normaliseRecord runs the
 * name check first, whose Error stops everything else, then the date, family and identity-number
 * checks, and last removes repeated warnings. On the resume side, normaliseResume splits the text
 * at any line break and passes each line to normaliseResumeLine. That function folds the first
 * characters to a canonical form only to find the period, and keeps the rest of the line as typed.
 */
#include "model/normalise.h"

#include "base/error.h"
#include "model/dates.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>

namespace cadre {

namespace {

// Matches the canonical start "1998.09--" that normaliseResumeLine writes; compiled once because
// it runs for every resume line.
const QRegularExpression &periodStart()
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{4}\\.[0-9]{2}--"));
    return re;
}

QString withoutWhiteSpace(QString text)
{
    // The ideographic space is listed beside \s so that spacing typed with a Chinese input method
    // is removed as well.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s|\\x{3000}"));
    return text.remove(whiteSpace);
}

QString canonicalPrefix(const QString &text)
{
    // NFKC folds full-width digits and full stops to ASCII ("１９９８．０９" becomes "1998.09"); em and
    // en dashes become '-' so the period pattern needs only one dash character.
    QString s = text.normalized(QString::NormalizationForm_KC);
    s.replace(QChar(0x2014), QLatin1Char('-'));
    s.replace(QChar(0x2013), QLatin1Char('-'));
    return s;
}

// The number of characters of line whose canonical form is the first length characters of the
// canonical form of line. Compatibility characters may expand ("⒈" is "1."), so the two
// lengths need not agree.
int originalLength(const QString &line, int length)
{
    // Canonicalises one character at a time, keeping a surrogate pair together, and stops at the
    // first character that reaches or passes length; for "2019.01—x" and length 8 it returns 8.
    int canonical = 0;
    int i = 0;
    while (i < line.size() && canonical < length) {
        const int width = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
        canonical += canonicalPrefix(line.mid(i, width)).size();
        i += width;
    }
    return i;
}

// Members of the other parties write their party where the joining date would stand.
const QSet<QString> &partyNames()
{
    // Compared after white space is removed, so "九三 学社" also counts.
    static const QSet<QString> names{
        QStringLiteral("民革"),   QStringLiteral("中国国民党革命委员会"),
        QStringLiteral("民盟"),   QStringLiteral("中国民主同盟"),
        QStringLiteral("民建"),   QStringLiteral("中国民主建国会"),
        QStringLiteral("民进"),   QStringLiteral("中国民主促进会"),
        QStringLiteral("农工党"), QStringLiteral("中国农工民主党"),
        QStringLiteral("致公党"), QStringLiteral("中国致公党"),
        QStringLiteral("九三学社"), QStringLiteral("台盟"),
        QStringLiteral("台湾民主自治同盟"), QStringLiteral("无党派"),
        QStringLiteral("无党派人士"), QStringLiteral("群众"),
    };
    return names;
}

void checkName(const CadreRecord &record)
{
    const QString name = record.field(QStringLiteral("XingMing"));
    // An empty name, or the form's own placeholder left in place, means the form was never filled
    // in.
    if (name.trimmed().isEmpty() || withoutWhiteSpace(name) == QStringLiteral("《姓名》"))
        throw Error(QStringLiteral("未识别到有效姓名，请确认文件是已填写的干部任免审批表"));
}

void checkDates(CadreRecord &record)
{
    static const QStringList dateKeys{
        QStringLiteral("ChuShengNianYue"),       QStringLiteral("RuDangShiJian"),
        QStringLiteral("CanJiaGongZuoShiJian"),  QStringLiteral("JiSuanNianLingShiJian"),
        QStringLiteral("TianBiaoShiJian"),       QStringLiteral("DaoLingNianYue"),
    };
    // An empty date field gives no warning here; only the birth month is reported when empty,
    // below.
    for (const QString &key : dateKeys) {
        const QString value = record.field(key);
        if (value.isEmpty())
            continue;
        if (key == QLatin1String("RuDangShiJian") && partyNames().contains(withoutWhiteSpace(value)))
            continue;
        // The value is kept as typed; only a review note is added.
        if (parseYearMonth(value).isEmpty())
            record.warnings << key + QStringLiteral(" 日期无法识别，保留原值");
    }
    if (record.field(QStringLiteral("ChuShengNianYue")).isEmpty())
        record.warnings << QStringLiteral("出生年月为空，请核对");
}

void checkFamily(CadreRecord &record)
{
    for (const FamilyMember &member : qAsConst(record.family)) {
        const QString birth = member.value(QStringLiteral("ChuShengRiQi"));
        if (!birth.isEmpty() && parseYearMonth(birth).isEmpty())
            record.warnings << QStringLiteral("家庭成员出生日期无法确定：") +
                                   member.value(QStringLiteral("XingMing")) +
                                   QStringLiteral("；保留原值，请核对");
    }
    // The hints are keyed by position in record.family; a key outside the list is ignored.
    for (auto it = record.familyAgeHints.cbegin(); it != record.familyAgeHints.cend(); ++it) {
        const int index = it.key();
        if (index < 0 || index >= record.family.size())
            continue;
        const FamilyAgeHint &hint = it.value();
        const QString birth = parseYearMonth(record.family.at(index).value(QStringLiteral("ChuShengRiQi")));
        // The note is added only while the member's birth month still equals the month inferred
        // from the age, so a value changed since reading gives no note.
        if (birth.isEmpty() || birth != parseYearMonth(hint.birthMonth))
            continue;
        record.warnings << QStringLiteral("第 %1 位家庭成员出生年月由年龄推算：原值“%2”，表头“%3”，"
                                          "按 %4 推算为 %5；月份为推算值，请核对")
                               .arg(index + 1)
                               .arg(hint.rawAge, hint.heading, formatYearMonth(hint.referenceMonth),
                                    formatYearMonth(hint.birthMonth));
    }
}

// The identity card number as it is checked: white space removed, full-width digits and a
// lower-case or full-width x read as their ASCII forms, so that a number typed with an input
// method is not flagged for its shape alone.
QString canonicalIdentityNumber(const QString &text)
{
    QString number = withoutWhiteSpace(text);
    for (QChar &c : number) {
        const ushort u = c.unicode();
        // U+FF10 to U+FF19 are the full-width digits, mapped by offset: U+FF13 becomes '3'.
        if (u >= 0xff10 && u <= 0xff19)
            c = QLatin1Char(char('0' + (u - 0xff10)));
        else if (u == 'x' || u == 0xff58 || u == 0xff38)
            c = QLatin1Char('X');
    }
    return number;
}

// The check character of an 18-character number, GB 11643 (ISO 7064 MOD 11-2).
QChar identityCheckCharacter(const QString &number)
{
    // Only the first 17 characters are weighted; the caller has already checked that they are
    // digits.
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char characters[] = "10X98765432";
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += number.at(i).digitValue() * weights[i];
    // The remainder indexes the table: a remainder of 0 gives '1', and 2 gives 'X'.
    return QLatin1Char(characters[sum % 11]);
}

// The birth date inside a number of valid shape; 15-character numbers carry the year without
// its century and were issued only to people born in the 1900s.
QDate identityBirthDate(const QString &number)
{
    // An 18-character number holds YYYYMMDD at positions 6 to 13; a 15-character one holds YYMMDD
    // at 6 to 11, so "850312" is read as 1985-03-12.
    const QString digits =
        number.size() == 18 ? number.mid(6, 8) : QStringLiteral("19") + number.mid(6, 6);
    // Impossible parts such as month 13 or day 31 in April give an invalid QDate.
    return QDate(digits.leftRef(4).toInt(), digits.midRef(4, 2).toInt(),
                 digits.midRef(6, 2).toInt());
}

void checkIdentityBirth(CadreRecord &record, const QString &number)
{
    const QDate birth = identityBirthDate(number);
    // The sex is still checked after this returns, because checkIdentityNumber calls both checks.
    if (!birth.isValid()) {
        record.warnings << QStringLiteral("身份证号中的出生日期无效，请核对");
        return;
    }
    const QString field = record.field(QStringLiteral("ChuShengNianYue"));
    const QString month = parseYearMonth(field);
    // Only year and month are compared, and only when the field itself could be read as a date.
    if (!month.isEmpty() && month != birth.toString(QStringLiteral("yyyyMM")))
        record.warnings << QStringLiteral(
                               "身份证号中的出生年月（%1）与出生年月栏（%2）不一致，请核对")
                               .arg(birth.toString(QStringLiteral("yyyy.MM")),
                                    formatYearMonth(field));
}

void checkIdentitySex(CadreRecord &record, const QString &number)
{
    const QString sex = record.field(QStringLiteral("XingBie"));
    // Any other value, including an empty one, is not compared.
    if (sex != QStringLiteral("男") && sex != QStringLiteral("女"))
        return;
    // The last digit of the sequence code, position 16 or 14, is odd for men: 7 gives 男, 4 gives
    // 女.
    const int digit = number.at(number.size() == 18 ? 16 : 14).digitValue();
    const QString numberSex = digit % 2 == 1 ? QStringLiteral("男") : QStringLiteral("女");
    if (numberSex != sex)
        record.warnings << QStringLiteral("身份证号显示的性别（%1）与性别栏（%2）不一致，请核对")
                               .arg(numberSex, sex);
}

// Mistyped identity numbers are common in personnel files; they become review notes and the
// value stays as entered.
void checkIdentityNumber(CadreRecord &record)
{
    // Either 17 digits followed by a digit or X, or 15 digits, with nothing around them.
    static const QRegularExpression shape(QStringLiteral("^(?:[0-9]{17}[0-9X]|[0-9]{15})$"));
    const QString number = canonicalIdentityNumber(record.field(QStringLiteral("ShenFenZheng")));
    if (number.isEmpty())
        return;
    // A number of the wrong shape gets no further checks, since they read characters by position.
    if (!shape.match(number).hasMatch()) {
        record.warnings << QStringLiteral("身份证号位数或字符不正确，请核对");
        return;
    }
    if (number.size() == 18 && identityCheckCharacter(number) != number.at(17))
        record.warnings << QStringLiteral("身份证号校验位不正确，请核对");
    checkIdentityBirth(record, number);
    checkIdentitySex(record, number);
}

void removeDuplicateWarnings(CadreRecord &record)
{
    // The first copy of each warning is kept and the original order is preserved.
    QSet<QString> seen;
    QStringList kept;
    for (const QString &warning : qAsConst(record.warnings)) {
        if (!seen.contains(warning)) {
            seen.insert(warning);
            kept << warning;
        }
    }
    record.warnings = kept;
}

} // namespace

QString normaliseResumeLine(const QString &line)
{
    // Covers the C0 controls, tab included, and the soft hyphen.
    static const QRegularExpression controls(QStringLiteral("[\\x{0000}-\\x{001f}\\x{00ad}]"));
    // One or two dashes and an optional end month, so "2019.01-" matches with an empty second
    // capture.
    static const QRegularExpression period(
        QStringLiteral("^([0-9]{4}\\.[0-9]{2})-{1,2}([0-9]{4}\\.[0-9]{2})?"));

    QString cleaned = line;
    cleaned.remove(controls);
    // Sixteen characters hold the longest period, "YYYY.MM--YYYY.MM"; for "1998.09—2002.07 某大学"
    // the match is 15 characters long, and " 某大学" is kept unchanged.
    const QRegularExpressionMatch m = period.match(canonicalPrefix(cleaned.left(16)));
    if (!m.hasMatch())
        return cleaned;
    return m.captured(1) + QStringLiteral("--") + m.captured(2) +
           cleaned.mid(originalLength(cleaned, m.capturedLength()));
}

QString normaliseResume(const QString &text)
{
    QString unified = text;
    // CR LF is replaced first so that it becomes one break and not two.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QStringList result;
    for (const QString &line : unified.split(QLatin1Char('\n'))) {
        const QString cleaned = normaliseResumeLine(line);
        const bool indented = cleaned.startsWith(QLatin1Char(' ')) || cleaned.startsWith(QChar(0x3000));
        // Period lines, blank lines and lines already indented with an ASCII or ideographic space
        // stay as they are; any other line is taken as a continuation and gets 18 spaces in front.
        if (periodStart().match(cleaned).hasMatch() || cleaned.trimmed().isEmpty() || indented)
            result << cleaned;
        else
            result << QString(18, QLatin1Char(' ')) + line;
    }
    // Lines are joined with LF whatever break the input used.
    return result.join(QLatin1Char('\n'));
}

void normaliseRecord(CadreRecord &record)
{
    // The name check comes first, so a record without a name throws before any warning is added.
    checkName(record);
    checkDates(record);
    checkFamily(record);
    checkIdentityNumber(record);
    removeDuplicateWarnings(record);
}

} // namespace cadre
