/*
 * Exercises the guarded XML loader and its check-only counterpart against DTDs and entity
 * references, malformed markup, structural and size limits, hostile inputs that must fail within a
 * time bound, text handling, encodings, namespaces, emptied elements, long Base64 runs and
 * serialisation. Small wrappers turn a thrown cadre::Error into its message and a successful load
 * into an empty string, so most rows compare one string. Refusal rows run through the full loader,
 * the check-only call and, where noted, the loader with r and a emptied, and all must give the
 * same message. Large hostile inputs are built by generator functions inside the test function
 * rather than in the data table.
 */
#include "package/xmlguard.h"

#include "base/error.h"
#include "package/domwriter.h"

#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Exact messages the guard throws. Rows compare them literally, so any change of wording fails
// every row that uses them.
const QString dtdRefused = QStringLiteral("文档包含不支持的 DTD 或实体引用");
const QString tooComplex = QStringLiteral("XML 结构过于复杂");
const QString tooLarge = QStringLiteral("XML 内容超过 32 MB 限制");
// One MiB. 32 * mebibyte is the size boundary that sizeLimit probes from both sides.
constexpr int mebibyte = 1024 * 1024;

// The message of the error that loading bytes throws, or empty when they load.
QString refusal(const QByteArray &bytes)
{
    try {
        cadre::loadXmlGuarded(bytes);
    } catch (const cadre::Error &e) {
        return e.message();
    }
    // An empty string stands for success, which works because every expected refusal message is
    // non-empty.
    return {};
}

// The same when the content of the elements named r and a is left out of the DOM: what is
// left out is still checked.
QString emptiedRefusal(const QByteArray &bytes)
{
    try {
        cadre::loadXmlGuarded(bytes, {QStringLiteral("r"), QStringLiteral("a")});
    } catch (const cadre::Error &e) {
        return e.message();
    }
    return {};
}

// Same wrapper for checkXmlGuarded. The rows expect it to refuse with exactly the loader's
// message.
QString checkRefusal(const QByteArray &bytes)
{
    try {
        cadre::checkXmlGuarded(bytes);
    } catch (const cadre::Error &e) {
        return e.message();
    }
    return {};
}

QByteArray repeated(const QByteArray &pattern, int times)
{
    return pattern.repeated(times);
}

// depth elements named a, each inside the previous one. For example, nested(2) is
// "<a><a></a></a>", and nested(64) is the deepest nesting the limit accepts.
QByteArray nested(int depth)
{
    return repeated("<a>", depth) + repeated("</a>", depth);
}

// Splits each UTF-16 code unit of text into two bytes in the chosen order, with U+FEFF first when
// byteOrderMark is set. For example, "<" comes out as 3C 00 in little endian. Characters outside
// the BMP come out as their surrogate pairs, because only code units are split.
QByteArray utf16(const QString &text, bool bigEndian, bool byteOrderMark)
{
    QByteArray out;
    const QString all = byteOrderMark ? QChar(0xfeff) + text : text;
    for (const QChar c : all) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xff);
        // Big endian writes the high byte first and little endian writes the low byte first.
        out.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return out;
}

// A start tag with the given attributes, named a0, a1, ... (Lists and join() rather than
// appending in a loop: QStringBuilder's += reserves the exact size, which is quadratic
// wherever realloc() cannot grow in place, as under AddressSanitizer.)
QByteArray elementWithAttributes(int count)
{
    QByteArrayList attributes;
    for (int i = 0; i < count; ++i)
        attributes.append("a" + QByteArray::number(i) + "=\"1\"");
    return "<r " + attributes.join(' ') + "/>";
}

// Namespace declarations spread over nested elements, count per level.
QByteArray namespacesInScope(const QVector<int> &perLevel)
{
    QByteArrayList open;
    // prefix keeps counting across levels, so every declaration in the chain has its own name.
    // {200, 56} declares p0 to p255, which puts 256 in scope at the innermost e.
    int prefix = 0;
    for (const int count : perLevel) {
        QByteArrayList tag{"<e"};
        for (int i = 0; i < count; ++i, ++prefix) {
            const QByteArray number = QByteArray::number(prefix);
            tag.append("xmlns:p" + number + "=\"urn:" + number + "\"");
        }
        open.append(tag.join(' ') + ">");
    }
    // All start tags come first and then the matching end tags, so every level is open at the
    // innermost point.
    return open.join() + repeated("</e>", perLevel.size());
}

// A start tag with exactly length code units between "<" and ">", none of them quoted.
QByteArray tagOfLength(int length)
{
    // length counts r, the spaces and the slash: 1 + (length - 2) + 1. tagOfLength(65536) is
    // therefore the longest tag the limit accepts.
    return "<r" + QByteArray(length - 2, ' ') + "/>";
}

// Elements in total, one per line, as a pretty-printed document has them.
QByteArray manyElements(int total)
{
    // The root counts towards total: manyElements(300000) is r plus 299,999 e children, one per
    // line.
    return "<r>\n" + repeated("<e>x</e>\n", total - 1) + "</r>";
}

QByteArray billionLaughs()
{
    // Ten levels of entities. lol is one word, and each lolN refers to the previous level ten
    // times, so lol9 expands to 10^9 copies of "lol".
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    for (int i = 1; i < 10; ++i) {
        // lol1 refers to the unnumbered lol, and each later level refers to lol(i-1).
        const QByteArray previous = "lol" + (i == 1 ? QByteArray() : QByteArray::number(i - 1));
        xml += "<!ENTITY lol" + QByteArray::number(i) + " \"" + repeated("&" + previous + ";", 10) +
               "\">\n";
    }
    return xml + "]>\n<lolz>&lol9;</lolz>\n";
}

// One 4,000-character entity referenced until the file is 32 MiB: Qt's per-reference
// expansion limit lets it through and the text grows to gigabytes.
QByteArray quadraticBlowUp()
{
    const QByteArray head = "<!DOCTYPE r [<!ENTITY a \"" + QByteArray(4000, 'A') + "\">]><r>";
    // Each &a; is 3 bytes and </r> is 4, so the document stays at or just under the 32 MiB size
    // limit. Only the DTD refusal can stop it.
    const int references = (32 * mebibyte - head.size() - 4) / 3;
    return head + repeated("&a;", references) + "</r>";
}

// Parameter-entity references are expanded into comment tokens before the reader reports
// the DTD at all.
QByteArray parameterEntityFlood()
{
    // Ten million references of 3 bytes each make 30,000,000 bytes, under the size limit. The row
    // expects the DTD refusal to come before any expansion cost.
    return "<!DOCTYPE r [<!ENTITY % p \"<!--c-->\">" + repeated("%p;", 10000000) + "]><r/>";
}

// The reader compares the attributes of one tag pairwise.
QByteArray attributeFlood()
{
    // 200,000 attributes on one start tag, far over the 512 that structureLimits accepts.
    return elementWithAttributes(200000);
}

// Each prefixed element looks its prefix up through every declaration in scope; the first
// declared prefix is found last.
QByteArray namespaceFlood()
{
    // 64 nested e elements with 100 namespace declarations each, 6,400 declarations in all.
    const QByteArray scope = namespacesInScope(QVector<int>(64, 100));
    // The first end tag sits just after the innermost start tag, so the 100,000 prefixed elements
    // go where all 64 levels are open.
    const int middle = scope.indexOf("</e>");
    return scope.left(middle) + repeated("<p0:x/>", 100000) + scope.mid(middle);
}

QByteArray commentFlood()
{
    // Two million empty comments inside r, 14,000,000 bytes in total.
    return "<r>" + repeated("<!---->", 2000000) + "</r>";
}

QByteArray deepNesting()
{
    // A million levels of a, 7,000,000 bytes in total.
    return nested(1000000);
}

using Generator = QByteArray (*)();

} // namespace

// Registers the function-pointer type so a QTest column can hold generators. The tests then build
// the large inputs only when their row runs.
Q_DECLARE_METATYPE(Generator)

class TstXmlGuard : public QObject
{
    Q_OBJECT

private slots:
    void refusesDtdAndEntities_data();
    void refusesDtdAndEntities();
    void reportsMalformedXml_data();
    void reportsMalformedXml();
    void structureLimits_data();
    void structureLimits();
    void sizeLimit_data();
    void sizeLimit();
    void hostileInputFailsFast_data();
    void hostileInputFailsFast();
    void keepsText_data();
    void keepsText();
    void encodings_data();
    void encodings();
    void namespacesAreProcessed();
    void emptiedElementsKeepOnlyThemselves();
    void longBase64TextAsQtReadsIt_data();
    void longBase64TextAsQtReadsIt();
    void longBase64TextInEmptiedElements();
    void serialisationKeepsDeclarationCommentsAndInstructions_data();
    void serialisationKeepsDeclarationCommentsAndInstructions();
};

// Every row must be refused with the DTD message by both entry points. This includes undeclared
// entities, which are not reported as malformed XML.
void TstXmlGuard::refusesDtdAndEntities_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("DOCTYPE without entities") << QByteArray("<!DOCTYPE r><r/>");
    QTest::newRow("internal entity, which Qt expands silently")
        << QByteArray("<!DOCTYPE r [<!ENTITY a \"x\">]><r>&a;</r>");
    QTest::newRow("external entity")
        << QByteArray("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><r>&e;</r>");
    QTest::newRow("external subset, where Qt reports the entity reference")
        << QByteArray("<!DOCTYPE r SYSTEM \"x.dtd\"><r>&foo;</r>");
    QTest::newRow("recursive entities")
        << QByteArray("<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>");
    QTest::newRow("billion laughs") << billionLaughs();
    // A DOCTYPE must still be found after a declaration and a comment, and after the root element
    // in the next row.
    QTest::newRow("after declaration and comment")
        << QByteArray("<?xml version=\"1.0\"?>\n<!-- form -->\n<!DOCTYPE r>\n<r/>");
    QTest::newRow("after the root") << QByteArray("<r/><!DOCTYPE r>");
    QTest::newRow("twice") << QByteArray("<!DOCTYPE r><!DOCTYPE r><r/>");
    // The rows expect the DTD message regardless of case, repetition or position.
    QTest::newRow("lower case") << QByteArray("<!doctype r><r/>");
    // The UTF-16 rows interleave zero bytes with the markup, yet refusal is still expected.
    QTest::newRow("UTF-16") << utf16("<!DOCTYPE r><r/>", false, true);
    QTest::newRow("undeclared entity in text") << QByteArray("<r>&foo;</r>");
    QTest::newRow("undeclared entity in an attribute") << QByteArray("<r a='x&foo;'/>");
    // &ampx; begins like the predefined &amp; but is a different name, so it counts as undeclared.
    QTest::newRow("undeclared entity with a predefined name's prefix")
        << QByteArray("<r>&ampx;</r>");
    QTest::newRow("undeclared entity in UTF-16 big endian")
        << utf16("<r>&foo;</r>", true, true);
}

void TstXmlGuard::refusesDtdAndEntities()
{
    QFETCH(QByteArray, xml);
    QCOMPARE(refusal(xml), dtdRefused);
    QCOMPARE(checkRefusal(xml), dtdRefused);
}

// Each detail follows a fixed malformed-XML prefix. Most details are in the wording of Qt's stream
// reader, and the last three rows carry the guard's own encoding refusals.
void TstXmlGuard::reportsMalformedXml_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("detail");
    QTest::newRow("empty") << QByteArray() << "Premature end of document.";
    QTest::newRow("unclosed") << QByteArray("<r>") << "Premature end of document.";
    QTest::newRow("mismatched end tag")
        << QByteArray("<r></s>") << "Opening and ending tag mismatch.";
    QTest::newRow("two roots") << QByteArray("<r/><s/>") << "Extra content at end of document.";
    QTest::newRow("duplicate attribute")
        << QByteArray("<r a='1' a='2'/>") << "Attribute 'a' redefined.";
    QTest::newRow("undeclared prefix")
        << QByteArray("<p:r/>") << "Namespace prefix 'p' not declared";
    QTest::newRow("invalid UTF-8")
        << QByteArray("<r>a\xff\xfe</r>") << "Encountered incorrectly encoded content.";
    // The explicit length of 10 keeps the embedded NUL, which the char-pointer constructor would
    // stop at.
    QTest::newRow("NUL") << QByteArray("<r>a\0b</r>", 10) << "Unexpected ''.";
    QTest::newRow("NUL by reference")
        << QByteArray("<r>&#0;</r>") << "Invalid character reference.";
    QTest::newRow("]]> in text")
        << QByteArray("<r>]]></r>") << "Sequence ']]>' not allowed in content.";
    QTest::newRow("ampersand without a name")
        << QByteArray("<r>a & b</r>") << "Expected '#' or '[a-zA-Z]', but got ' '.";
    // These long single-letter runs check that a long text run does not change which error is
    // reported for the surrounding markup.
    QTest::newRow("Base64 in an element closed by another")
        << "<r><p>" + QByteArray(6000, 'Q') + "</q></r>" << "Opening and ending tag mismatch.";
    QTest::newRow("Base64 in an unclosed element")
        << "<r><p>" + QByteArray(6000, 'Q') << "Premature end of document.";
    QTest::newRow("Base64 after the document element")
        << "<r/>" + QByteArray(6000, 'Q') << "Extra content at end of document.";
    QTest::newRow("XML 1.1")
        << QByteArray("<?xml version='1.1'?><r/>") << "Unsupported XML version.";
    QTest::newRow("unknown encoding")
        << QByteArray("<?xml version='1.0' encoding='x-no-such'?><r/>")
        << "Encoding x-no-such is unsupported";
    // Markup in these is not plain bytes: UTF-7 writes "<x/>" as "+ADw-x/+AD4-", which
    // the reader decodes into an element.
    QTest::newRow("UTF-7")
        << QByteArray("<?xml version='1.0' encoding='UTF-7'?><r>+ADw-x/+AD4-</r>")
        << "不支持的字符编码 UTF-7";
    QTest::newRow("ISO-2022-JP")
        << QByteArray("<?xml version='1.0' encoding='ISO-2022-JP'?><r/>")
        << "不支持的字符编码 ISO-2022-JP";
    // Declaring UTF-16 over single-byte content is refused by name, not read as malformed UTF-16.
    QTest::newRow("UTF-16 declared over single bytes")
        << QByteArray("<?xml version='1.0' encoding='UTF-16'?><r/>")
        << "不支持的字符编码 UTF-16";
}

void TstXmlGuard::reportsMalformedXml()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, detail);
    // All three wrappers must report the same detail, including the one whose r and a content is
    // left out of the DOM.
    QCOMPARE(refusal(xml), QStringLiteral("XML 格式错误：") + detail);
    QCOMPARE(checkRefusal(xml), QStringLiteral("XML 格式错误：") + detail);
    QCOMPARE(emptiedRefusal(xml), QStringLiteral("XML 格式错误：") + detail);
}

// Each limit is tested at its edge: the last accepted value and one more.
void TstXmlGuard::structureLimits_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");
    QTest::newRow("64 levels") << nested(64) << "";
    QTest::newRow("65 levels") << nested(65) << tooComplex;
    QTest::newRow("300,000 elements, pretty-printed") << manyElements(300000) << "";
    QTest::newRow("300,001 elements") << manyElements(300001) << tooComplex;
    QTest::newRow("512 attributes") << elementWithAttributes(512) << "";
    QTest::newRow("513 attributes") << elementWithAttributes(513) << tooComplex;
    // 513 xmlns declarations on one element count as 513 attributes, which is over the 512 limit.
    QTest::newRow("namespace declarations are attributes")
        << namespacesInScope({513}) << tooComplex;
    // Tag length is measured outside quoted values, so the 4 MiB attribute value row is accepted.
    QTest::newRow("64 KiB of tag outside values") << tagOfLength(64 * 1024) << "";
    QTest::newRow("one unit more") << tagOfLength(64 * 1024 + 1) << tooComplex;
    QTest::newRow("4 MiB attribute value")
        << "<r a=\"" + QByteArray(4 * mebibyte, 'x') + "\"/>" << "";
    // 200 + 56 = 256 declarations in scope across two levels is accepted. 200 + 57 is refused.
    QTest::newRow("256 namespaces in scope") << namespacesInScope({200, 56}) << "";
    QTest::newRow("257 namespaces in scope") << namespacesInScope({200, 57}) << tooComplex;
    // Three siblings with 200 declarations each never have more than 200 in scope at once, because
    // each one closes before the next opens.
    QTest::newRow("declarations go out of scope")
        << "<r>" + repeated(namespacesInScope({200}), 3) + "</r>" << "";
}

void TstXmlGuard::structureLimits()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    QCOMPARE(refusal(xml), message);
    QCOMPARE(checkRefusal(xml), message);
    QCOMPARE(emptiedRefusal(xml), message);
}

void TstXmlGuard::sizeLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("message");
    // The DOCTYPE at the start shows that a document of this size got past the size check.
    QTest::newRow("exactly 32 MiB") << 32 * mebibyte << dtdRefused;
    QTest::newRow("one byte more") << 32 * mebibyte + 1 << tooLarge;
}

void TstXmlGuard::sizeLimit()
{
    QFETCH(int, size);
    QFETCH(QString, message);
    // A document of spaces with a 12-byte DOCTYPE written over its start, so the total size stays
    // exactly size.
    QByteArray xml(size, ' ');
    xml.replace(0, 12, "<!DOCTYPE r>");
    // Only the loader is checked here.
    QCOMPARE(refusal(xml), message);
}

void TstXmlGuard::hostileInputFailsFast_data()
{
    QTest::addColumn<Generator>("generate");
    QTest::addColumn<QString>("message");
    QTest::newRow("quadratic entity blow-up, 32 MiB") << &quadraticBlowUp << dtdRefused;
    QTest::newRow("parameter-entity flood") << &parameterEntityFlood << dtdRefused;
    QTest::newRow("200,000 attributes") << &attributeFlood << tooComplex;
    QTest::newRow("namespace flood") << &namespaceFlood << tooComplex;
    QTest::newRow("2,000,000 comments") << &commentFlood << tooComplex;
    QTest::newRow("a million levels") << &deepNesting << tooComplex;
}

// Unguarded, each of these takes minutes or exhausts memory.
void TstXmlGuard::hostileInputFailsFast()
{
    QFETCH(Generator, generate);
    QFETCH(QString, message);
    // The input is generated before the timer starts, so only the guard's own time counts against
    // the 3,000 ms bound.
    const QByteArray xml = generate();
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(refusal(xml), message);
    // On failure, the elapsed milliseconds are printed as the message.
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
}

void TstXmlGuard::keepsText_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("text");
    QTest::newRow("predefined entities and character references")
        << QByteArray("<r>&amp;&lt;&gt;&quot;&apos;&#65;&#x10348;</r>")
        << QString::fromUtf8("&<>\"'A\xf0\x90\x8d\x88");
    QTest::newRow("ampersand escaped before a name") << QByteArray("<r>AT&amp;T;</r>") << "AT&T;";
    QTest::newRow("CDATA is literal")
        << QByteArray("<r><![CDATA[<b>&amp;]]>tail</r>") << "<b>&amp;tail";
    QTest::newRow("DOCTYPE and entity inside CDATA")
        << QByteArray("<r><![CDATA[<!DOCTYPE r [<!ENTITY a 'x'>]>&a;]]></r>")
        << "<!DOCTYPE r [<!ENTITY a 'x'>]>&a;";
    QTest::newRow("DOCTYPE and entity inside a comment")
        << QByteArray("<r><!-- <!DOCTYPE r> &a; -->x</r>") << "x";
    QTest::newRow("DOCTYPE and entity inside a processing instruction")
        << QByteArray("<?pi <!DOCTYPE r> &a; ?><r>x</r>") << "x";
    // CR LF and a lone CR are normalised to LF, but a CR written as &#13; is kept.
    QTest::newRow("line ends in text")
        << QByteArray("<r>p\r\nq\rr&#13;s</r>") << "p\nq\nr\rs";
    // Whitespace-only text in an element without child elements is kept, as in the next four rows.
    QTest::newRow("space-only w:t")
        << QByteArray("<w:t xmlns:w='urn:w' xml:space='preserve'> </w:t>") << " ";
    QTest::newRow("ideographic space only") << QByteArray("<t>\xe3\x80\x80</t>") << "\u3000";
    QTest::newRow("line feed only") << QByteArray("<JianLi>\n</JianLi>") << "\n";
    QTest::newRow("CR LF only, kept by reference")
        << QByteArray("<JianLi>&#13;\n</JianLi>") << "\r\n";
    QTest::newRow("space around CDATA") << QByteArray("<r> <![CDATA[x]]> </r>") << " x ";
    QTest::newRow("space-only CDATA") << QByteArray("<r><![CDATA[ ]]></r>") << " ";
    // Whitespace-only text between elements is dropped, while the single space inside b is kept.
    // text() therefore gives "x ".
    QTest::newRow("indentation between elements dropped")
        << QByteArray("<r>\n  <a>x</a>\n  <b> </b>\n</r>") << "x ";
    // Text that contains non-space characters is kept, even beside elements.
    QTest::newRow("text beside elements kept") << QByteArray("<r>a <b>c</b> d</r>") << "a c d";
    QTest::newRow("UTF-8 byte order mark")
        << QByteArray("\xef\xbb\xbf<r>\xe4\xb8\xad</r>") << "中";
    QTest::newRow("UTF-16 little endian with byte order mark")
        << utf16("<r a='1'>中文</r>", false, true) << "中文";
    QTest::newRow("UTF-16 big endian with byte order mark")
        << utf16("<r a='1'>中文</r>", true, true) << "中文";
}

void TstXmlGuard::keepsText()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, text);
    // text() concatenates all descendant text in document order, so each expectation is the whole
    // document's text.
    QCOMPARE(cadre::loadXmlGuarded(xml).documentElement().text(), text);
}

// What each kind of text accepts: OOXML parts only Unicode, LRMX files also the legacy
// encodings they are declared in. Text in another encoding, or in one a reader must guess, is
// refused before anything is read.
void TstXmlGuard::encodings_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<QString>("result"); // the text read, or the refusal
    // The expected result for each legacy row is given in the row itself.
    const QByteArray gbk = "<?xml version='1.0' encoding='GBK'?><r>\xd6\xd0\xce\xc4</r>";
    const QByteArray latin1 = "<?xml version='1.0' encoding='ISO-8859-1'?><r>\xe9</r>";
    // An explicit length of 20 is needed because the literal holds NULs: a four-byte mark followed
    // by "<r/>" in four-byte units.
    const QByteArray utf32le("\xff\xfe\0\0<\0\0\0r\0\0\0/\0\0\0>\0\0\0", 20);
    const QByteArray utf32be("\0\0\xfe\xff\0\0\0<\0\0\0r\0\0\0/\0\0\0>", 20);
    const QString refused = "XML 格式错误：不支持的字符编码 ";
    // Every row is added once per kind, and the kind begins the row name.
    for (const bool legacy : {false, true}) {
        const char *kind = legacy ? "LRMX" : "OOXML";
        QTest::addRow("%s, UTF-8 declared", kind)
            << QByteArray("<?xml version='1.0' encoding='UTF-8'?><r>\xe4\xb8\xad</r>") << legacy
            << "中";
        QTest::addRow("%s, UTF-16 little endian with byte order mark", kind)
            << utf16("<?xml version='1.0' encoding='UTF-16'?><r>中</r>", false, true) << legacy
            << "中";
        QTest::addRow("%s, UTF-16 big endian without byte order mark", kind)
            << utf16("<r>中</r>", true, false) << legacy
            << refused + "UTF-16（缺少字节顺序标记）";
        QTest::addRow("%s, UTF-16 little endian without byte order mark", kind)
            << utf16("<r>中</r>", false, false) << legacy
            << refused + "UTF-16（缺少字节顺序标记）";
        QTest::addRow("%s, UTF-32 little endian with byte order mark", kind)
            << utf32le << legacy << refused + "UTF-32";
        QTest::addRow("%s, UTF-32 big endian with byte order mark", kind)
            << utf32be << legacy << refused + "UTF-32";
        // mid(4) drops the byte order mark and leaves bare four-byte units.
        QTest::addRow("%s, UTF-32 without byte order mark", kind)
            << utf32le.mid(4) << legacy << refused + "UTF-32";
        // GBK and Latin-1 are read only when legacy encodings are accepted. Otherwise they are
        // refused by name.
        QTest::addRow("%s, GBK", kind) << gbk << legacy << (legacy ? QString("中文") : refused + "GBK");
        QTest::addRow("%s, Latin-1", kind)
            << latin1 << legacy << (legacy ? QString("\u00e9") : refused + "ISO-8859-1");
    }
}

void TstXmlGuard::encodings()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, legacy);
    QFETCH(QString, result);
    const cadre::XmlEncodings accepted =
        legacy ? cadre::XmlEncodings::UnicodeOrLegacy : cadre::XmlEncodings::Unicode;
    QString outcome;
    try {
        // The loaded text or the refusal message becomes outcome, so the row's result column
        // covers both cases.
        outcome = cadre::loadXmlGuarded(xml, {}, accepted).documentElement().text();
    } catch (const cadre::Error &error) {
        outcome = error.message();
    }
    QCOMPARE(outcome, result);
    QString checked;
    try {
        cadre::checkXmlGuarded(xml, accepted);
    } catch (const cadre::Error &error) {
        checked = error.message();
    }
    // The check-only call must refuse exactly the rows whose result is a malformed-XML refusal,
    // and must accept every row that loads.
    QCOMPARE(checked, result.startsWith("XML 格式错误：") ? result : QString());
}

void TstXmlGuard::namespacesAreProcessed()
{
    // Parsed with namespaces, so prefix, local name and URI are all set on each element.
    const QDomDocument document = cadre::loadXmlGuarded(
        "<w:document xmlns:w='urn:w'><w:body a='1' w:b='2'/><c/></w:document>");
    const QDomElement body = document.documentElement().firstChildElement();
    QCOMPARE(body.namespaceURI(), QStringLiteral("urn:w"));
    QCOMPARE(body.prefix(), QStringLiteral("w"));
    QCOMPARE(body.localName(), QStringLiteral("body"));
    QCOMPARE(body.attributeNS(QStringLiteral("urn:w"), QStringLiteral("b")), QStringLiteral("2"));
    // The unprefixed attribute a has no namespace, so the plain attribute() lookup finds it.
    QCOMPARE(body.attribute(QStringLiteral("a")), QStringLiteral("1"));
    // c sits in no default namespace, so its namespace URI is null rather than empty.
    QVERIFY(body.nextSiblingElement().namespaceURI().isNull());
}

void TstXmlGuard::emptiedElementsKeepOnlyThemselves()
{
    const QByteArray xml =
        "<w:body xmlns:w=\"urn:w\"><w:p><w:pPr><w:jc w:val=\"center\"/><w:rPr><w:b/></w:rPr>"
        "</w:pPr><w:r><w:rPr w:x=\"1\"><w:t>hidden</w:t><!-- c --></w:rPr><w:t>shown</w:t>"
        "</w:r></w:p><w:sectPr/></w:body>";
    // pPr and rPr are given as local names but match the w: prefixed elements. Each one keeps its
    // own attributes, such as w:x, and loses its children, comments and text, so "hidden"
    // disappears and "shown" stays.
    const QDomDocument document =
        cadre::loadXmlGuarded(xml, {QStringLiteral("pPr"), QStringLiteral("rPr")});
    // Line breaks are removed so the comparison does not depend on where the writer puts them.
    QCOMPARE(cadre::serialiseDom(document, 0).replace('\n', ""),
             QByteArray("<w:body xmlns:w=\"urn:w\"><w:p><w:pPr/><w:r><w:rPr w:x=\"1\"/>"
                        "<w:t>shown</w:t></w:r></w:p><w:sectPr/></w:body>"));
}

// A photo's worth of Base64, with every character of the alphabet.
QByteArray base64Run(char seed)
{
    // 6,000 bytes encode to 8,000 characters of a short repeating pattern. Four characters at
    // offset 100 are overwritten with +/09, which the pattern lacks, and the length stays 8,000.
    QByteArray run = QByteArray(6000, seed).toBase64();
    run.replace(100, 4, "+/09");
    return run;
}

void TstXmlGuard::longBase64TextAsQtReadsIt_data()
{
    QTest::addColumn<QByteArray>("xml");
    const QByteArray a = base64Run('a');
    const QByteArray b = base64Run('b');
    QTest::newRow("element text") << "<r><p>" + a + "</p></r>";
    QTest::newRow("two runs, text between") << "<r><p>" + a + "</p>x<q>" + b + "</q></r>";
    // Each row places runs around references, tags, attributes, CDATA, comments, declarations and
    // line breaks, so every boundary of a run meets different markup.
    QTest::newRow("run before a reference") << "<r><p>" + a + "&amp;" + b + "</p></r>";
    QTest::newRow("after an empty element") << "<r><p/>" + a + "</r>";
    QTest::newRow("after an end tag") << "<r><p></p>" + a + "</r>";
    QTest::newRow("in an attribute") << "<r a=\"" + a + "\"><p>" + b + "</p></r>";
    QTest::newRow("in CDATA") << "<r><![CDATA[" + a + "]]><p>" + b + "</p></r>";
    QTest::newRow("in a comment") << "<r><!--" + a + "--><p>" + b + "</p></r>";
    // The GBK row loads because the test accepts legacy encodings.
    QTest::newRow("declared GBK") << "<?xml version=\"1.0\" encoding=\"GBK\"?><r><p>" + a + "</p></r>";
    QTest::newRow("declared UTF-8") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><p>" + a + "</p></r>";
    // A private-use character appears both before and at the end of a run.
    QTest::newRow("private-use character in the text")
        << "<r><p>\xee\x80\x80</p><p>" + a + "\xee\x80\x80</p></r>";
    QTest::newRow("neighbours of that character")
        << "<r><p>\xee\x80\x81\xee\x81\x80</p><p>" + a + "</p></r>";
    QTest::newRow("line breaks in the run") << "<r><p>" + a + "\n" + b + "\r\n" + a + "</p></r>";
    QTest::newRow("namespaced") << "<w:r xmlns:w=\"urn:w\"><w:t>" + a + "</w:t></w:r>";
}

// Our DOM against the one Qt builds from the same text, which reads every character itself.
void TstXmlGuard::longBase64TextAsQtReadsIt()
{
    QFETCH(QByteArray, xml);
    // Qt's own DOM is built from the same bytes with namespace processing on. Both documents are
    // serialised the same way, so any difference in content fails the comparison.
    QXmlStreamReader reader(xml);
    QDomDocument qt;
    QVERIFY(qt.setContent(&reader, true));
    QCOMPARE(cadre::serialiseDom(
                 cadre::loadXmlGuarded(xml, {}, cadre::XmlEncodings::UnicodeOrLegacy), 0),
             cadre::serialiseDom(qt, 0));
}

// A run inside an element whose content is left out is still counted, so the next run lands
// in its own element.
void TstXmlGuard::longBase64TextInEmptiedElements()
{
    const QByteArray a = base64Run('a');
    const QByteArray b = base64Run('b');
    const QDomDocument document = cadre::loadXmlGuarded(
        "<r><p>" + a + "</p><q>" + b + "</q></r>", {QStringLiteral("p")});
    // q must hold b exactly and p must hold nothing, even though p's run was read and skipped.
    QCOMPARE(document.documentElement().firstChildElement("q").text(), QString::fromLatin1(b));
    QVERIFY(!document.documentElement().firstChildElement("p").hasChildNodes());
}

void TstXmlGuard::serialisationKeepsDeclarationCommentsAndInstructions_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("serialised");
    QTest::newRow("declaration, comments, instruction, layout")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!--c-->\n"
                      "<?pi x?>\n<r>\n  <a> </a>\n  <!--d-->\n</r>\n")
        << QByteArray("<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n<!--c-->\n"
                      "<?pi x?>\n<r><a> </a><!--d-->\n</r>");
    QTest::newRow("comment first") << QByteArray("<!--c--><r/>") << QByteArray("<!--c-->\n<r/>");
    QTest::newRow("instruction first")
        << QByteArray("<?pi x?><r/>") << QByteArray("<?pi x?>\n<r/>");
}

// Writers serialise loaded documents again, so what the loader keeps is what they write.
void TstXmlGuard::serialisationKeepsDeclarationCommentsAndInstructions()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, serialised);
    // toByteArray(-1) writes without indentation, so the output shows only the nodes the loader
    // kept.
    QCOMPARE(cadre::loadXmlGuarded(xml).toByteArray(-1), serialised);
}

QTEST_GUILESS_MAIN(TstXmlGuard)
#include "tst_xmlguard.moc"
