/*
 * Checks cadre::Utf8XmlWriter by writing a one-element document whose attribute and text both
 * carry a test string, then parsing it back with QXmlStreamReader. roundTrip uses strings that
 * must come back unchanged. For rows that fit Latin-1, it also requires the QLatin1String
 * overloads to produce the same bytes as the QString ones. leavesOutWhatXmlCannotCarry uses
 * characters XML cannot hold and expects the writer to report an error while still producing a
 * parsable document without them. structure checks nesting, self-closing of empty elements,
 * size(), and that takeBytes() empties the writer for reuse.
 */
#include "excel/utf8xmlwriter.h"

#include <QXmlStreamReader>
#include <QtTest>

namespace {

// The document <r v="text">text</r> written through the QString or the Latin-1 overloads.
QByteArray documentWith(const QString &text, bool latin1, bool *error)
{
    cadre::Utf8XmlWriter writer;
    writer.writeStartDocument();
    writer.writeStartElement("r");
    // The Latin-1 view borrows these bytes, so they must outlive every write below. For text
    // beyond Latin-1 the conversion is lossy, but then only the QString branch runs.
    const QByteArray bytes = text.toLatin1();
    const QLatin1String latin1Text(bytes.constData(), bytes.size());
    if (latin1) {
        writer.writeAttribute("v", latin1Text);
        writer.writeCharacters(latin1Text);
    } else {
        writer.writeAttribute("v", text);
        writer.writeCharacters(text);
    }
    writer.writeEndDocument();
    *error = writer.hasError();
    return writer.takeBytes();
}

// What a conforming parser reads back: the attribute, then the text, or the parse error.
QStringList readBack(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    QStringList values;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement())
            values << reader.attributes().value("v").toString() << reader.readElementText();
    }
    // The list becomes the single error message, so it cannot equal the expected pair and the
    // failure prints the reason.
    if (reader.hasError())
        return {reader.errorString()};
    return values;
}

} // namespace

class TstUtf8XmlWriter : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void leavesOutWhatXmlCannotCarry_data();
    void leavesOutWhatXmlCannotCarry();
    void structure();
};

void TstUtf8XmlWriter::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("latin1");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("ascii") << "Number 1" << true;
    QTest::newRow("markup") << "<a href=\"x\">&amp;</a>" << true;
    QTest::newRow("CDATA end") << "]]>" << true;
    QTest::newRow("apostrophe") << "it's" << true;
    QTest::newRow("white space") << " a\tb\nc " << true;
    // A conforming parser folds a literal \r or \r\n into \n, so these come back intact only if
    // the writer escapes each carriage return.
    QTest::newRow("carriage returns") << "a\rb\r\nc\r" << true;
    QTest::newRow("DEL") << "\x7f" << true;
    QTest::newRow("latin-1") << "café ÿ" << true;
    QTest::newRow("chinese") << "干部任免审批表" << false;
    // U+0800 is the first three-byte UTF-8 code point and U+D7FF the last one below the surrogate
    // range.
    QTest::newRow("three-byte boundaries") << QString(QChar(0x800)) + QChar(0xD7FF) << false;
    QTest::newRow("private use and U+FFFD") << QString(QChar(0xE000)) + QChar(0xFFFD) << false;
    // Both characters lie outside the BMP, so each is a surrogate pair in QString and must become
    // one four-byte UTF-8 sequence.
    QTest::newRow("surrogate pairs") << "😀𠀀" << false;
    // Each repeat is six UTF-16 units, so the text is 120000 units mixing an escape, three- and
    // four-byte characters and a carriage return.
    QTest::newRow("longer than the first buffer") << QString("干部&😀\r").repeated(20000) << false;
}

void TstUtf8XmlWriter::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(bool, latin1);
    bool error = true;
    // The QString overload always runs first, and its output is the reference the Latin-1 run must
    // match byte for byte.
    const QByteArray xml = documentWith(text, false, &error);
    QVERIFY(!error);
    QVERIFY(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r v=\""));
    QCOMPARE(readBack(xml), QStringList({text, text}));
    if (latin1) {
        QCOMPARE(documentWith(text, true, &error), xml);
        QVERIFY(!error);
    }
}

void TstUtf8XmlWriter::leavesOutWhatXmlCannotCarry_data()
{
    QTest::addColumn<QString>("bad");
    QTest::newRow("NUL") << QString(QChar(0));
    QTest::newRow("start of heading") << "\x01";
    QTest::newRow("vertical tab") << "\v";
    QTest::newRow("form feed") << "\f";
    QTest::newRow("unit separator") << "\x1f";
    QTest::newRow("U+FFFE") << QString(QChar(0xFFFE));
    QTest::newRow("U+FFFF") << QString(QChar(0xFFFF));
    QTest::newRow("lone high surrogate") << QString(QChar(0xD800));
    QTest::newRow("lone low surrogate") << QString(QChar(0xDFFF));
    QTest::newRow("low before high") << QString(QChar(0xDC00)) + QChar(0xD800);
}

void TstUtf8XmlWriter::leavesOutWhatXmlCannotCarry()
{
    QFETCH(QString, bad);
    bool error = false;
    // The bad character sits between a and b, so dropping it leaves exactly "ab" in both places,
    // while keeping or mangling it changes that or breaks the parse.
    const QByteArray xml = documentWith("a" + bad + "b", false, &error);
    QVERIFY(error);
    QCOMPARE(readBack(xml), QStringList({"ab", "ab"}));
    // Only the single control characters below U+0020 exist in Latin-1; U+FFFE, U+FFFF and
    // surrogates cannot go through the QLatin1String overloads.
    if (bad.size() == 1 && bad.at(0).unicode() < 0x20) {
        // Reset so the Latin-1 run must raise the error itself.
        error = false;
        QCOMPARE(documentWith("a" + bad + "b", true, &error), xml);
        QVERIFY(error);
    }
}

void TstUtf8XmlWriter::structure()
{
    // No writeStartDocument here, so the output carries no XML declaration.
    cadre::Utf8XmlWriter writer(1);
    writer.writeStartElement("a");
    writer.writeAttribute("xmlns", QLatin1String("urn:x"));
    writer.writeStartElement("empty");
    writer.writeEndElement();
    writer.writeStartElement("t");
    // An explicit empty write keeps t from self-closing: it comes out as <t></t>, while empty,
    // with nothing written, becomes <empty/>.
    writer.writeCharacters(QString());
    writer.writeEndElement();
    writer.writeStartElement("b");
    writer.writeStartElement("c");
    // 37 is the length of <a xmlns="urn:x"><empty/><t></t><b><c (17 + 8 + 7 + 3 + 2). The start
    // tag of c stays open because it may still turn out empty.
    QCOMPARE(writer.size(), 37);
    // Closes c as <c/> and then b and a in order.
    writer.writeEndDocument();
    QVERIFY(!writer.hasError());
    QCOMPARE(writer.takeBytes(), QByteArray("<a xmlns=\"urn:x\"><empty/><t></t><b><c/></b></a>"));
    // takeBytes leaves the writer empty, and the next element starts a fresh fragment with nothing
    // carried over.
    QCOMPARE(writer.size(), 0);
    writer.writeStartElement("next");
    writer.writeEndElement();
    QCOMPARE(writer.takeBytes(), QByteArray("<next/>"));
}

QTEST_GUILESS_MAIN(TstUtf8XmlWriter)
#include "tst_utf8xmlwriter.moc"
