/*
 * Table-driven tests for the date helpers of model/dates.h. parseYearMonth turns many written
 * forms into compact yyyyMM, or an empty string when it rejects the text. formatYearMonth writes
 * accepted text as yyyy.MM and hands back other text unchanged. ageAt, ageFromBirth,
 * retirementMonthDisplay and familyBirthCell build on that parsing, computing ages from year and
 * month only.
 */
#include "model/dates.h"

#include <QtTest>

using cadre::CadreRecord;

class TstDates : public QObject
{
    Q_OBJECT

private slots:
    void parseYearMonth_data();
    void parseYearMonth();
    void formatYearMonth_data();
    void formatYearMonth();
    void ageAt_data();
    void ageAt();
    void ageFromBirthNeedsValidReference();
    void retirementMonthDisplay_data();
    void retirementMonthDisplay();
    void familyBirthCell_data();
    void familyBirthCell();
};

void TstDates::parseYearMonth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Accepted forms include full-width digits, Chinese year and month markers, a day, and an age
    // after the month. The result is always the six-digit form with a two-digit month.
    QTest::newRow("dotted short month") << "1975.3" << "197503";
    QTest::newRow("chinese") << "1975年3月" << "197503";
    QTest::newRow("dashed") << "1975-03" << "197503";
    QTest::newRow("compact") << "197503" << "197503";
    QTest::newRow("full width") << "１９７５．０３" << "197503";
    QTest::newRow("full width chinese") << "１９７５年３月" << "197503";
    QTest::newRow("with day") << "1975.03.15" << "197503";
    QTest::newRow("chinese with day") << "1975年3月15日" << "197503";
    QTest::newRow("compact with day") << "19750315" << "197503";
    QTest::newRow("trailing age") << "1975.03 45岁" << "197503";
    QTest::newRow("age in full-width parentheses") << "1975.03（45岁）" << "197503";
    QTest::newRow("age in parentheses") << "1975.03(45岁)" << "197503";
    QTest::newRow("spaces inside") << " 1975 . 03 " << "197503";
    QTest::newRow("ideographic spaces") << "　1975.03　" << "197503";
    QTest::newRow("slashes") << "1975/3" << "197503";
    // A year alone is rejected, as is any text after the month other than an age.
    QTest::newRow("bare year") << "1975" << "";
    // Years must lie within 1800 to 2200 inclusive: 1799.12 and 2201.01 fail, while 1800.01 and
    // 2200.12 pass.
    QTest::newRow("year too early") << "1799.12" << "";
    QTest::newRow("year too late") << "2201.01" << "";
    QTest::newRow("first year") << "1800.01" << "180001";
    QTest::newRow("last year") << "2200.12" << "220012";
    QTest::newRow("month 13") << "1975.13" << "";
    QTest::newRow("month 0") << "1975.0" << "";
    // A given day is checked against the real calendar: 2023.02.30 and 2023.02.29 fail, while
    // 2024.02.29 passes.
    QTest::newRow("30 February") << "2023.02.30" << "";
    QTest::newRow("29 February leap year") << "2024.02.29" << "202402";
    QTest::newRow("29 February common year") << "2023.02.29" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("white space only") << " \t　" << "";
    QTest::newRow("free text") << "八十年代" << "";
    QTest::newRow("text after the month") << "1975.03左右" << "";
    QTest::newRow("day 32") << "1975.01.32" << "";
    // Arabic-Indic digits are rejected, although full-width digits are accepted.
    QTest::newRow("other script digits") << "١٩٧٥.٠٣" << "";
}

void TstDates::parseYearMonth()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(cadre::parseYearMonth(text), expected);
}

void TstDates::formatYearMonth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Accepted text is written with a dot; rejected text is returned exactly as given, spaces
    // included.
    QTest::newRow("compact") << "197503" << "1975.03";
    QTest::newRow("chinese") << "1975年3月" << "1975.03";
    QTest::newRow("unrecognised kept") << "八十年代" << "八十年代";
    QTest::newRow("unrecognised keeps spaces") << " 1975 " << " 1975 ";
    QTest::newRow("empty") << "" << "";
}

void TstDates::formatYearMonth()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(cadre::formatYearMonth(text), expected);
}

void TstDates::ageAt_data()
{
    QTest::addColumn<QString>("birth");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QDate>("fallback");
    QTest::addColumn<QString>("expected");
    // Ages count whole years by month. Born 1975.03, the age is 48 at 2024.02 and 49 at 2024.03,
    // because the birth month counts as reached. The fallback date is used only when the reference
    // is empty or blank. A reference that is not blank but cannot be read gives an empty string
    // instead of the fallback.
    const QDate none;
    QTest::newRow("month before birthday") << "1975.03" << "2024.02" << none << "48";
    QTest::newRow("birth month counts") << "1975.03" << "2024.03" << none << "49";
    QTest::newRow("fallback used") << "1975.03" << "" << QDate(2024, 3, 31) << "49";
    QTest::newRow("fallback before birth month") << "1975.03" << "" << QDate(2024, 2, 29) << "48";
    QTest::newRow("blank reference uses fallback") << "1975.03" << "  " << QDate(2024, 2, 1) << "48";
    QTest::newRow("unrecognised reference") << "1975.03" << "明年" << QDate(2024, 3, 1) << "";
    QTest::newRow("unrecognised birth") << "不详" << "2024.03" << none << "";
    QTest::newRow("no reference at all") << "1975.03" << "" << none << "";
    QTest::newRow("born after reference") << "2030.01" << "2024.03" << none << "";
    QTest::newRow("born this month") << "2024.03" << "2024.03" << none << "0";
}

void TstDates::ageAt()
{
    QFETCH(QString, birth);
    QFETCH(QString, reference);
    QFETCH(QDate, fallback);
    QFETCH(QString, expected);
    QCOMPARE(cadre::ageAt(birth, reference, fallback), expected);
}

void TstDates::ageFromBirthNeedsValidReference()
{
    CadreRecord record;
    record.fields.insert("ChuShengNianYue", "1975年3月");
    // The age comes from ChuShengNianYue. An invalid reference date gives an empty string.
    QCOMPARE(cadre::ageFromBirth(record, QDate(2024, 3, 1)), QString("49"));
    QCOMPARE(cadre::ageFromBirth(record, QDate()), QString());
}

void TstDates::retirementMonthDisplay_data()
{
    QTest::addColumn<QString>("birth");
    QTest::addColumn<QString>("retirement");
    QTest::addColumn<QString>("expected");
    // The retirement month is written as yyyy.MM; when a birth month is known, a new line follows
    // with the age at that month in full-width parentheses: 2035.03 minus 1975.03 gives 60.
    // Unreadable text is kept, and an empty value stays empty.
    QTest::newRow("with age") << "1975.03" << "203503" << "2035.03\n（60岁）";
    QTest::newRow("no birth month") << "" << "2035.03" << "2035.03";
    QTest::newRow("unrecognised kept") << "1975.03" << "待定" << "待定";
    QTest::newRow("empty") << "1975.03" << "" << "";
}

void TstDates::retirementMonthDisplay()
{
    QFETCH(QString, birth);
    QFETCH(QString, retirement);
    QFETCH(QString, expected);
    CadreRecord record;
    record.fields.insert("ChuShengNianYue", birth);
    record.fields.insert("DaoLingNianYue", retirement);
    QCOMPARE(cadre::retirementMonthDisplay(record), expected);
}

void TstDates::familyBirthCell_data()
{
    QTest::addColumn<int>("extended");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    // Records with extended 0 show the birth month. Those with extended 1 show the age on
    // 2024-06-30: 2024 minus 1950 is 74, less one because July is after June, giving 73. An
    // unreadable value is kept in both, and an index outside the family list gives an empty cell.
    QTest::newRow("3.0 shows the month") << 0 << 0 << "1950.07";
    QTest::newRow("4.0 shows the age") << 1 << 0 << "73";
    QTest::newRow("3.0 keeps unrecognised") << 0 << 1 << "已故";
    QTest::newRow("4.0 keeps unrecognised") << 1 << 1 << "已故";
    QTest::newRow("index past the end") << 0 << 2 << "";
    QTest::newRow("negative index") << 1 << -1 << "";
}

void TstDates::familyBirthCell()
{
    QFETCH(int, extended);
    QFETCH(int, index);
    QFETCH(QString, expected);
    CadreRecord record;
    record.extended = extended;
    // Two family members, each holding only ChuShengRiQi: one readable and one not.
    record.family = {{{"ChuShengRiQi", "1950年7月"}}, {{"ChuShengRiQi", "已故"}}};
    QCOMPARE(cadre::familyBirthCell(record, index, QDate(2024, 6, 30)), expected);
}

QTEST_GUILESS_MAIN(TstDates)
#include "tst_dates.moc"
