/*
 * Tests the WordprocessingML helpers in cadre: looking elements and attributes up by local name in
 * any namespace, extracting run and paragraph text, stripping white space, building w-namespaced
 * elements and runs, and hashing text. Most rows are XML fragments that wordDocument wraps in a
 * root binding w and x and parses with loadXmlGuarded. Lookup rows name elements by their id
 * attribute, and idsOf turns a result list back into a string for comparison.
 */
#include "package/ooxml.h"

#include "package/xmlguard.h"

#include <QtTest>

namespace {

// The namespace that the xml prefix is bound to by definition, used to test for xml:space.
const QString xmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

// fragment as the content of a root element that binds "w" to WordprocessingML and "x" to
// another namespace.
QDomDocument wordDocument(const QString &root, const QByteArray &fragment)
{
    // The root name goes into both start and end tags, and fragment is pasted in raw. It must
    // therefore be well formed and use only the w and x prefixes or none.
    const QByteArray rootName = root.toUtf8();
    return cadre::loadXmlGuarded("<" + rootName + " xmlns:w='" + cadre::wordNamespace().toUtf8() +
                                 "' xmlns:x='urn:other'>" + fragment + "</" + rootName + ">");
}

// The id attributes of elements, space-separated.
QString idsOf(const QList<QDomElement> &elements)
{
    // An element without an id adds an empty entry; an empty list gives an empty string.
    QStringList ids;
    for (const QDomElement &element : elements)
        ids.append(element.attribute(QStringLiteral("id")));
    return ids.join(QLatin1Char(' '));
}

// An empty id selects the root itself; otherwise every descendant is searched, and an unknown id
// returns a null element.
QDomElement elementWithId(const QDomDocument &document, const QString &id)
{
    if (id.isEmpty())
        return document.documentElement();
    for (const QDomElement &element : cadre::descendantElements(document.documentElement(), {})) {
        if (element.attribute(QStringLiteral("id")) == id)
            return element;
    }
    return {};
}

} // namespace

class TstOoxml : public QObject
{
    Q_OBJECT

private slots:
    void localNameOf_data();
    void localNameOf();
    void elementLookup_data();
    void elementLookup();
    void attributeValue_data();
    void attributeValue();
    void runText_data();
    void runText();
    void paragraphText_data();
    void paragraphText();
    void stripAllWhitespace_data();
    void stripAllWhitespace();
    void createdElementsReadBack();
    void appendRunCopiesProperties();
    void sha256Hex_data();
    void sha256Hex();
};

void TstOoxml::localNameOf_data()
{
    QTest::addColumn<QString>("qualifiedName");
    QTest::addColumn<bool>("namespaceAware");
    QTest::addColumn<QString>("localName");
    QTest::newRow("prefixed, from a namespace-aware parse") << "w:tbl" << true << "tbl";
    QTest::newRow("prefixed, made without a namespace") << "w:tbl" << false << "tbl";
    QTest::newRow("unprefixed, made without a namespace") << "tbl" << false << "tbl";
    // Rows expect the part after the last colon whether or not the element was made
    // namespace-aware; "a:b:tbl" gives "tbl".
    QTest::newRow("several colons") << "a:b:tbl" << false << "tbl";
}

void TstOoxml::localNameOf()
{
    QFETCH(QString, qualifiedName);
    QFETCH(bool, namespaceAware);
    QFETCH(QString, localName);
    QDomDocument document;
    // createElementNS gives the element a localName, while createElement leaves it null, so
    // localNameOf must work from the qualified name in that case.
    const QDomElement element =
        namespaceAware ? document.createElementNS(QStringLiteral("urn:x"), qualifiedName)
                       : document.createElement(qualifiedName);
    QCOMPARE(cadre::localNameOf(element), localName);
}

void TstOoxml::elementLookup_data()
{
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ids");
    // In the body, w:tbl 1 holds tr 2, tc 3 and tbl 4, followed by x:tbl 5, unprefixed tbl 6 in no
    // namespace, a comment, text and w:p 7. Children named tbl are 1, 5 and 6, whatever their
    // namespace, and the comment and text are skipped.
    QTest::newRow("children: tbl in any namespace") << "children" << "" << "tbl" << "1 5 6";
    QTest::newRow("children: empty name selects all") << "children" << "" << "" << "1 5 6 7";
    QTest::newRow("children: none") << "children" << "" << "tc" << "";
    QTest::newRow("first child") << "first" << "" << "tbl" << "1";
    QTest::newRow("first child: none is null") << "first" << "" << "tc" << "";
    // Pre-order traversal puts 4, nested inside 1, before the later siblings 5 and 6.
    QTest::newRow("descendants in document order") << "descendants" << "" << "tbl" << "1 4 5 6";
    // Starting from element 1 gives only its nested table 4, not 1 itself.
    QTest::newRow("descendants: not the element itself") << "descendants" << "1" << "tbl" << "4";
    QTest::newRow("descendants: empty name selects all")
        << "descendants" << "" << "" << "1 2 3 4 5 6 7";
}

void TstOoxml::elementLookup()
{
    QFETCH(QString, lookup);
    QFETCH(QString, from);
    QFETCH(QString, name);
    QFETCH(QString, ids);
    const QDomDocument document =
        wordDocument("w:body", "<w:tbl id='1'><w:tr id='2'><w:tc id='3'><w:tbl id='4'/></w:tc>"
                               "</w:tr></w:tbl><x:tbl id='5'/><tbl id='6'/><!--c-->text"
                               "<w:p id='7'/>");
    const QDomElement element = elementWithId(document, from);
    QList<QDomElement> found;
    if (lookup == QLatin1String("children")) {
        found = cadre::childElements(element, name);
    } else if (lookup == QLatin1String("descendants")) {
        found = cadre::descendantElements(element, name);
    } else {
        // A null result adds nothing to found, so the "none is null" row expects an empty id
        // string.
        const QDomElement first = cadre::firstChildElement(element, name);
        if (!first.isNull())
            found.append(first);
    }
    QCOMPARE(idsOf(found), ids);
}

void TstOoxml::attributeValue_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // The name is matched by local name whatever the attribute's prefix, and a missing attribute
    // gives an empty string.
    QTest::newRow("prefixed") << QByteArray("<w:jc w:val='center'/>") << "val" << "center";
    QTest::newRow("unprefixed") << QByteArray("<jc val='left'/>") << "val" << "left";
    QTest::newRow("other namespace") << QByteArray("<x:e x:val='1'/>") << "val" << "1";
    QTest::newRow("missing") << QByteArray("<w:jc w:other='1'/>") << "val" << "";
}

void TstOoxml::attributeValue()
{
    QFETCH(QByteArray, element);
    QFETCH(QString, name);
    QFETCH(QString, value);
    const QDomDocument document = wordDocument("w:body", element);
    QCOMPARE(cadre::attributeValue(document.documentElement().firstChildElement(), name), value);
}

void TstOoxml::runText_data()
{
    QTest::addColumn<QByteArray>("paragraph");
    QTest::addColumn<QString>("text");
    // Each w:tab adds a tab and w:br a line break; the run inside w:del contributes nothing,
    // giving "A\tB\n".
    QTest::newRow("tab, break and a deleted run")
        << QByteArray("<w:r><w:t>A</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t>B</w:t><w:br/></w:r>"
                      "<w:del><w:r><w:t>X</w:t></w:r></w:del>")
        << "A\tB\n";
    QTest::newRow("carriage return element")
        << QByteArray("<w:r><w:t>A</w:t><w:cr/><w:t>B</w:t></w:r>") << "A\nB";
    // Text between the begin and separate markers is field code and is dropped; only runs between
    // separate and end count.
    QTest::newRow("field shows its result, not its code")
        << QByteArray("<w:r><w:fldChar w:fldCharType='begin'/></w:r>"
                      "<w:r><w:instrText xml:space='preserve'> MERGEFIELD XingMing </w:instrText>"
                      "</w:r>"
                      "<w:r><w:fldChar w:fldCharType='separate'/></w:r>"
                      "<w:r><w:t>张三</w:t></w:r><w:r><w:fldChar w:fldCharType='end'/></w:r>")
        << "张三";
    QTest::newRow("simple field shows its result")
        << QByteArray("<w:fldSimple w:instr=' PAGE '><w:r><w:t>1</w:t></w:r></w:fldSimple>") << "1";
    // A w:tab inside paragraph properties is a tab stop definition, not a tab, so only the run's
    // text remains.
    QTest::newRow("tab stops in the paragraph properties are not tabs")
        << QByteArray("<w:pPr><w:tabs><w:tab w:val='left' w:pos='720'/></w:tabs></w:pPr>"
                      "<w:r><w:t>x</w:t></w:r>")
        << "x";
    QTest::newRow("text outside t is not collected")
        << QByteArray("<w:r>stray<w:t>x</w:t></w:r>") << "x";
    QTest::newRow("wrappers are entered")
        << QByteArray("<w:hyperlink><w:r><w:t>a</w:t></w:r></w:hyperlink>"
                      "<w:ins><w:r><w:t>b</w:t></w:r></w:ins>"
                      "<w:sdt><w:sdtContent><w:r><w:t>c</w:t></w:r></w:sdtContent></w:sdt>")
        << "abc";
    QTest::newRow("names in another namespace") << QByteArray("<x:r><x:t>y</x:t></x:r>") << "y";
    // runText does not trim, so a run holding only a space keeps it between the words.
    QTest::newRow("space-only run between words")
        << QByteArray("<w:r><w:t>A</w:t></w:r><w:r><w:t xml:space='preserve'> </w:t></w:r>"
                      "<w:r><w:t>B</w:t></w:r>")
        << "A B";
    QTest::newRow("ideographic space run")
        << QByteArray("<w:r><w:t>姓</w:t></w:r><w:r><w:t>　</w:t></w:r><w:r><w:t>名</w:t></w:r>")
        << "姓　名";
    QTest::newRow("CDATA in t") << QByteArray("<w:r><w:t><![CDATA[a<b]]></w:t></w:r>") << "a<b";
}

void TstOoxml::runText()
{
    QFETCH(QByteArray, paragraph);
    QFETCH(QString, text);
    QCOMPARE(cadre::runText(wordDocument("w:p", paragraph).documentElement()), text);
}

void TstOoxml::paragraphText_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");
    // Paragraph texts are joined with "\n" and the whole result is trimmed, not each line: " A",
    // "" and "B " give "A\n\nB".
    QTest::newRow("three paragraphs, the middle empty")
        << "w:tc"
        << QByteArray("<w:tcPr/><w:p><w:r><w:t xml:space='preserve'> A</w:t></w:r></w:p><w:p/>"
                      "<w:p><w:r><w:t xml:space='preserve'>B </w:t></w:r></w:p>")
        << "A\n\nB";
    // Trimming only the ends of the joined text leaves the space after a and before b.
    QTest::newRow("inner spaces of lines stay")
        << "w:tc"
        << QByteArray("<w:p><w:r><w:t xml:space='preserve'>a </w:t></w:r></w:p>"
                      "<w:p><w:r><w:t xml:space='preserve'> b</w:t></w:r></w:p>")
        << "a \n b";
    QTest::newRow("nested table in document order")
        << "w:tc"
        << QByteArray("<w:p><w:r><w:t>a</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>b</w:t>"
                      "</w:r></w:p></w:tc></w:tr></w:tbl><w:p><w:r><w:t>c</w:t></w:r></w:p>")
        << "a\nb\nc";
    // Two empty paragraphs join to a single "\n", which trimming removes.
    QTest::newRow("only empty paragraphs") << "w:tc" << QByteArray("<w:p/><w:p/>") << "";
    // Trimming also removes the ideographic space U+3000.
    QTest::newRow("paragraph itself, trimmed of ideographic space")
        << "w:p" << QByteArray("<w:r><w:t xml:space='preserve'>　x </w:t></w:r>") << "x";
    // With no w:p inside, the element's run text is used, trimmed to "y".
    QTest::newRow("no paragraph at all")
        << "w:r" << QByteArray("<w:t xml:space='preserve'> y </w:t>") << "y";
    QTest::newRow("paragraphs in another namespace")
        << "x:tc" << QByteArray("<x:p><x:r><x:t>z</x:t></x:r></x:p>") << "z";
}

void TstOoxml::paragraphText()
{
    QFETCH(QString, root);
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QCOMPARE(cadre::paragraphText(wordDocument(root, content).documentElement()), text);
}

void TstOoxml::stripAllWhitespace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stripped");
    QTest::newRow("spaces") << " 姓 名 " << "姓名";
    QTest::newRow("ideographic space") << "姓　名" << "姓名";
    QTest::newRow("line ends and tabs") << "姓\r\n\t名\n" << "姓名";
    // U+00A0 counts as white space here along with spaces, U+3000, CR, LF and tabs.
    QTest::newRow("no-break space") << "姓\u00a0名" << "姓名";
    QTest::newRow("nothing to strip") << "姓名" << "姓名";
    QTest::newRow("only white space") << " 　\n" << "";
}

void TstOoxml::stripAllWhitespace()
{
    QFETCH(QString, text);
    QFETCH(QString, stripped);
    QCOMPARE(cadre::stripAllWhitespace(text), stripped);
}

// Generated documents are read back by the same loader, so what the helpers build must come
// back through serialisation unchanged.
void TstOoxml::createdElementsReadBack()
{
    // Builds body > p > (jc, r, r) with the helpers, then serialises through QDom's own
    // toByteArray and reloads through the guard.
    QDomDocument document;
    QDomElement body = cadre::createWordElement(document, QStringLiteral("body"));
    document.appendChild(body);
    QDomElement paragraph = cadre::createWordElement(document, QStringLiteral("p"));
    body.appendChild(paragraph);
    QDomElement justification = cadre::createWordElement(document, QStringLiteral("jc"));
    cadre::setWordAttribute(justification, QStringLiteral("val"), QStringLiteral("center"));
    paragraph.appendChild(justification);
    QDomElement run = cadre::createWordElement(document, QStringLiteral("r"));
    paragraph.appendChild(run);
    // A space-only text element is expected to carry xml:space="preserve", which texts[0] checks
    // after reload.
    cadre::appendTextElement(document, run, QStringLiteral(" "));
    // A null properties element is passed, so this run gets no copied properties. Its text "甲" has
    // no edge spaces, and texts[1] checks it has no xml:space.
    cadre::appendRun(document, QDomElement(), paragraph, QStringLiteral("甲"));

    const QDomDocument back = cadre::loadXmlGuarded(document.toByteArray());
    const QDomElement readParagraph = back.documentElement().firstChildElement();
    QCOMPARE(readParagraph.namespaceURI(), cadre::wordNamespace());
    QCOMPARE(readParagraph.prefix(), QStringLiteral("w"));
    const QDomElement readJustification = readParagraph.firstChildElement();
    QCOMPARE(readJustification.attributeNS(cadre::wordNamespace(), QStringLiteral("val")),
             QStringLiteral("center"));
    const QList<QDomElement> texts = cadre::descendantElements(readParagraph, QStringLiteral("t"));
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts[0].attributeNS(xmlNamespace, QStringLiteral("space")),
             QStringLiteral("preserve"));
    QVERIFY(!texts[1].hasAttributeNS(xmlNamespace, QStringLiteral("space")));
    // The leading space survives the round trip, so the run text is " 甲".
    QCOMPARE(cadre::runText(readParagraph), QStringLiteral(" 甲"));
}

void TstOoxml::appendRunCopiesProperties()
{
    // The properties come from a different document than the one the runs are built in.
    const QDomDocument source = wordDocument("w:r", "<w:rPr><w:b/><w:sz w:val='24'/></w:rPr>");
    const QDomElement properties = source.documentElement().firstChildElement();
    QDomDocument document;
    QDomElement paragraph = cadre::createWordElement(document, QStringLiteral("p"));
    document.appendChild(paragraph);

    cadre::appendRun(document, properties, paragraph, QStringLiteral("a"));
    cadre::appendRun(document, properties, paragraph, QStringLiteral("b"));

    const QList<QDomElement> runs = cadre::childElements(paragraph, QStringLiteral("r"));
    QCOMPARE(runs.size(), 2);
    for (const QDomElement &run : runs) {
        const QList<QDomElement> children = cadre::childElements(run, {});
        // Each run must hold a copy of rPr, still with both of its children, followed by the text
        // element.
        QCOMPARE(children.size(), 2);
        QCOMPARE(cadre::localNameOf(children[0]), QStringLiteral("rPr"));
        QCOMPARE(cadre::childElements(children[0], {}).size(), 2);
        QCOMPARE(cadre::localNameOf(children[1]), QStringLiteral("t"));
    }
    QCOMPARE(cadre::runText(paragraph), QStringLiteral("ab"));
    // After two appendRun calls the source rPr is still under its original parent, so appendRun
    // copies properties and does not move them.
    QCOMPARE(properties.parentNode(), source.documentElement());
}

void TstOoxml::sha256Hex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    // Expected digests are of the UTF-8 bytes of the text, in lower-case hexadecimal, 64 digits
    // each.
    QTest::newRow("empty") << ""
                           << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("ASCII") << "abc"
                           << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    QTest::newRow("Chinese as UTF-8")
        << "张三" << "1d841bc0ee98309cb7916670b7f0fdef5f4c35150711a41405ef3633b56322cf";
}

void TstOoxml::sha256Hex()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    QCOMPARE(cadre::sha256Hex(text), digest);
}

QTEST_GUILESS_MAIN(TstOoxml)
#include "tst_ooxml.moc"
