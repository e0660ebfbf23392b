/*
 * Checks cadre::serialiseDom in four ways: against exact expected bytes, by reading its output
 * back through cadre::loadXmlGuarded, against QDom's own serialiser on the LRMX corpus, and
 * against the XmlShape counts it reports for the guard. Each data row holds a Build callable
 * rather than a document, so every test run gets a fresh QDomDocument. Trees are compared through
 * describe(), which gives one string per document. That string expands names, sorts attributes and
 * merges adjacent text and CDATA, so two trees that a reader cannot tell apart give equal strings.
 */
#include "package/domwriter.h"

#include "base/error.h"
#include "package/xmlguard.h"

#include <QtTest>

#include <functional>

using Build = std::function<QDomDocument()>;
// Registers the callable type with Qt's metatype system; without it QTest::addColumn<Build> and
// QFETCH(Build, ...) cannot store or fetch the column.
Q_DECLARE_METATYPE(Build)

namespace {

// Does not catch cadre::Error, so a fragment the guard refuses aborts the builder that calls this.
QDomDocument parsed(const QByteArray &xml)
{
    return cadre::loadXmlGuarded(xml);
}

// An element made with createElement, as the LRMX writer makes new fields, appended to the
// document element of xml.
Build withDom1Child(const QByteArray &xml, const QString &name, const QString &text)
{
    // Captures xml, name and text by value, so the Build stays valid after this call returns.
    // createElement gives a node with a null localName, which describeElement treats as taking the
    // default namespace in scope.
    return [=] {
        QDomDocument doc = parsed(xml);
        QDomElement child = doc.createElement(name);
        child.appendChild(doc.createTextNode(text));
        doc.documentElement().appendChild(child);
        return doc;
    };
}

// Unlike createElement, createElementNS with a null URI gives the root a localName and no
// namespace, so describeElement does not give it an inherited default.
Build withRoot(const std::function<void(QDomDocument &, QDomElement &)> &fill)
{
    return [=] {
        QDomDocument doc;
        QDomElement root = doc.createElementNS(QString(), QStringLiteral("r"));
        doc.appendChild(root);
        fill(doc, root);
        return doc;
    };
}

Build textRoot(const QString &text)
{
    // An empty string still appends an empty text node, which the "empty text node" row relies on.
    return withRoot([=](QDomDocument &doc, QDomElement &root) { root.appendChild(doc.createTextNode(text)); });
}

Build attributeRoot(const QString &value)
{
    return withRoot([=](QDomDocument &, QDomElement &root) { root.setAttribute(QStringLiteral("a"), value); });
}

// Text as an XML parser reports raw CR bytes (section 2.11): the writer keeps CR raw, and only
// the LRMX reader's own parse gives it back as CR.
QString asParsed(QString text)
{
    // CRLF is replaced before lone CR so a pair becomes one LF, not two: "a\r\nb\rc" gives
    // "a\nb\nc".
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// The tree as a reader sees it: expanded names, sorted attributes, adjacent text and CDATA
// as one text. An element made with createElement takes the default namespace in scope.
QString describe(const QDomNode &node, const QString &defaultNamespace);

// Collects each run of text and CDATA siblings into text and flushes it as one "text(...)" entry
// before the next other node and at the end. A split CDATA section therefore compares equal to the
// single section it came from, and an empty text node adds nothing.
QString describeChildren(const QDomNode &parent, const QString &defaultNamespace)
{
    QString out;
    QString text;
    for (QDomNode child = parent.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isText() || child.isCDATASection()) {
            text += asParsed(child.nodeValue());
            continue;
        }
        if (!text.isEmpty())
            out += "text(" + text + ")";
        text.clear();
        out += describe(child, defaultNamespace);
    }
    if (!text.isEmpty())
        out += "text(" + text + ")";
    return out;
}

QString describeElement(const QDomElement &element, const QString &defaultNamespace)
{
    // A null localName marks a node made with createElement or setAttribute rather than a
    // namespace-aware call or parse.
    const bool dom1 = element.localName().isNull();
    const QString uri = dom1 ? defaultNamespace : element.namespaceURI();
    // Default namespace handed to the children: an unprefixed namespaced element makes its own URI
    // the default, and a prefixed or createElement element leaves the current one. Example: <a
    // xmlns="u"><b/></a> passes u down, so a createElement child "n" is described in u, matching
    // how the unprefixed <n> is read back.
    const QString inherited = dom1 || !element.prefix().isEmpty() ? defaultNamespace : uri;
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.length(); ++i) {
        const QDomAttr a = map.item(i).toAttr();
        // Attributes made without a namespace have no localName, so their full node name (such as
        // "a:x") is used instead.
        const QString name = a.localName().isNull() ? a.nodeName() : a.localName();
        attributes << QStringLiteral("{%1}%2=%3").arg(a.namespaceURI(), name, a.value());
    }
    // Sorting makes the comparison independent of attribute order, which the writer and QDom do
    // not share.
    attributes.sort();
    const QString name = dom1 ? element.nodeName() : element.localName();
    // The end tag is written as "</>" because the name is already in the start entry.
    return QStringLiteral("<{%1}%2 %3>%4</>")
        .arg(uri, name, attributes.join(' '), describeChildren(element, inherited));
}

// Dispatches on node type; a document node starts its children with no default namespace. Any type
// not listed here collapses to "other", so such nodes compare by position only.
QString describe(const QDomNode &node, const QString &defaultNamespace)
{
    switch (node.nodeType()) {
    case QDomNode::ElementNode:
        return describeElement(node.toElement(), defaultNamespace);
    case QDomNode::CommentNode:
        return "comment(" + node.nodeValue() + ")";
    case QDomNode::ProcessingInstructionNode:
        // The loader rebuilds the XML declaration from its parts, with its own quotes.
        if (node.nodeName() == QLatin1String("xml"))
            return "declaration";
        return "pi(" + node.nodeName() + "," + node.nodeValue() + ")";
    case QDomNode::DocumentNode:
        return describeChildren(node, QString());
    default:
        return "other";
    }
}

// On a guard refusal, logs the message with the written bytes and returns a null document instead
// of throwing. A test then fails through its own checks, with the bad output in the log.
QDomDocument readBack(const QByteArray &bytes)
{
    try {
        return cadre::loadXmlGuarded(bytes);
    } catch (const cadre::Error &error) {
        qWarning("%s\n%s", qPrintable(error.message()), bytes.constData());
        return {};
    }
}

} // namespace

// Data-driven QtTest cases for the writer; each *_data slot fills rows that QTest runs one at a
// time through the slot of the same name.
class TstDomWriter : public QObject
{
    Q_OBJECT

private slots:
    void writes_data();
    void writes();
    void readsBackTheSameTree_data();
    void readsBackTheSameTree();
    void agreesWithQDomOnLrmxFiles_data();
    void agreesWithQDomOnLrmxFiles();
    void measuresWhatItWrites_data();
    void measuresWhatItWrites();
};

// Each row gives a document builder, the exact bytes expected with an indent of 2, and whether the
// re-read tree must match the built one.
void TstDomWriter::writes_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("sameTree"); // false where the writer must change what cannot be written
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

    // Layout.
    QTest::newRow("nesting") << Build([] { return parsed("<a><b><c>t</c></b><d/></a>"); })
                             << QByteArray("<a>\n  <b>\n    <c>t</c>\n  </b>\n  <d/>\n</a>\n") << true;
    // Comments and instructions get their own indented lines when an element sits beside them; the
    // next row shows that without an element child they stay inline.
    QTest::newRow("comment and instruction beside an element")
        << Build([] { return parsed("<a><!--x--><b/><?p d?></a>"); })
        << QByteArray("<a>\n  <!--x-->\n  <b/>\n  <?p d?>\n</a>\n") << true;
    QTest::newRow("declaration, comment, instruction")
        << Build([] { return parsed("<?xml version='1.0'?><!--c--><a><?p d?><!--x--></a>"); })
        << QByteArray("<?xml version='1.0'?>\n<!--c-->\n<a><?p d?><!--x--></a>\n") << true;
    QTest::newRow("mixed content stays on one line")
        << Build([] { return parsed("<a><b>x<c><d/></c>y<!--z--></b></a>"); })
        << QByteArray("<a>\n  <b>x<c><d/></c>y<!--z--></b>\n</a>\n") << true;
    // An element whose only child is an empty text node is written with start and end tags rather
    // than self-closed.
    QTest::newRow("empty text node") << textRoot("") << QByteArray("<r></r>\n") << true;

    // Escaping.
    QTest::newRow("text") << textRoot("a<b>&c \"'") << QByteArray("<r>a&lt;b&gt;&amp;c \"'</r>\n") << true;
    // CR is not escaped in text; asParsed lets the tree comparison accept the reader's line-end
    // normalisation.
    QTest::newRow("CR LF and tab in text stay raw") << textRoot("a\r\nb\rc\td") << QByteArray("<r>a\r\nb\rc\td</r>\n") << true;
    // In attributes, tab, LF and CR become character references so attribute-value normalisation
    // cannot turn them into spaces; > and ' are left raw inside double quotes.
    QTest::newRow("attribute") << attributeRoot("x\"<&>'\t\n\ry")
                               << QByteArray("<r a=\"x&quot;&lt;&amp;>'&#9;&#10;&#13;y\"/>\n") << true;
    // "]]>" cannot appear inside a section, so it is split into two sections between "]]" and ">";
    // describe merges them again, so the tree still matches.
    QTest::newRow("CDATA with its end marker")
        << withRoot([](QDomDocument &doc, QDomElement &root) { root.appendChild(doc.createCDATASection("a]]>b<&")); })
        << QByteArray("<r><![CDATA[a]]]]><![CDATA[>b<&]]></r>\n") << true;
    // "--" cannot appear in a comment, and the text cannot end with "-". A space goes between the
    // hyphens and before the closing marker, so the comment text changes and the tree is not
    // expected to match.
    QTest::newRow("comment with double hyphen")
        << withRoot([](QDomDocument &doc, QDomElement &root) { root.appendChild(doc.createComment("a--b-")); })
        << QByteArray("<r><!--a- -b- --></r>\n") << false;
    QTest::newRow("non-ASCII and astral") << textRoot(QString::fromUtf8("张三😀")) << QByteArray("<r>张三😀</r>\n") << true;
    // Four characters not allowed in XML go in between a and b, and four replacement sequences
    // come out, one per character.
    QTest::newRow("control characters replaced")
        << textRoot(QString("a") + QChar(0x1) + QChar(0x1F) + QChar(0xFFFE) + QChar(0xFFFF) + "b")
        << QByteArray("<r>a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b</r>\n") << false;
    // 0xD83D is followed by 'b' rather than a low surrogate, and 0xDE00 has nothing before it to
    // pair with, so each is unpaired and replaced.
    QTest::newRow("lone surrogates replaced")
        << attributeRoot(QString("a") + QChar(0xD83D) + "b" + QChar(0xDE00))
        << QByteArray("<r a=\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\"/>\n") << false;

    // Namespaces.
    QTest::newRow("prefix declared once") << Build([] { return parsed("<p:a xmlns:p=\"u\"><p:b/></p:a>"); })
                                          << QByteArray("<p:a xmlns:p=\"u\">\n  <p:b/>\n</p:a>\n") << true;
    QTest::newRow("default declared once") << Build([] { return parsed("<a xmlns=\"u\"><b/></a>"); })
                                           << QByteArray("<a xmlns=\"u\">\n  <b/>\n</a>\n") << true;
    QTest::newRow("no namespace under a default")
        << Build([] { return parsed("<a xmlns=\"u\"><b xmlns=\"\"><c/></b></a>"); })
        << QByteArray("<a xmlns=\"u\">\n  <b xmlns=\"\">\n    <c/>\n  </b>\n</a>\n") << true;
    QTest::newRow("prefix rebound") << Build([] { return parsed("<p:a xmlns:p=\"u\"><p:b xmlns:p=\"v\"><p:c/></p:b><p:d/></p:a>"); })
                                    << QByteArray("<p:a xmlns:p=\"u\">\n  <p:b xmlns:p=\"v\">\n    <p:c/>\n  </p:b>\n  <p:d/>\n</p:a>\n") << true;
    // The declaration moves from a, which never uses x, onto each element whose attribute does, so
    // b and c each declare it.
    QTest::newRow("attribute declares where used")
        << Build([] { return parsed("<a xmlns:x=\"v\"><b x:k=\"1\" k=\"2\"/><c x:k=\"3\"/></a>"); })
        << QByteArray("<a>\n  <b xmlns:x=\"v\" k=\"2\" x:k=\"1\"/>\n  <c xmlns:x=\"v\" x:k=\"3\"/>\n</a>\n") << true;
    QTest::newRow("attribute under its element's prefix")
        << Build([] { return parsed("<p:a xmlns:p=\"u\"><p:b p:k=\"1\"/></p:a>"); })
        << QByteArray("<p:a xmlns:p=\"u\">\n  <p:b p:k=\"1\"/>\n</p:a>\n") << true;
    // The xml prefix is bound by the XML namespaces rules themselves, so no xmlns:xml is written.
    QTest::newRow("xml prefix needs no declaration")
        << Build([] { return parsed("<a xml:space=\"preserve\"> </a>"); })
        << QByteArray("<a xml:space=\"preserve\"> </a>\n") << true;
    QTest::newRow("createElement child keeps the default")
        << withDom1Child("<a xmlns=\"u\"><b/></a>", "n", "t")
        << QByteArray("<a xmlns=\"u\">\n  <b/>\n  <n>t</n>\n</a>\n") << true;
    // The parent is prefixed and declares no default, so the unprefixed child is written with no
    // namespace, and describe gives it none.
    QTest::newRow("createElement child under a prefix")
        << withDom1Child("<p:a xmlns:p=\"u\"/>", "n", "")
        << QByteArray("<p:a xmlns:p=\"u\">\n  <n></n>\n</p:a>\n") << true;
    // p is already bound to u by the element, so the attribute's namespace v gets a generated
    // prefix instead.
    QTest::newRow("attribute prefix taken by the element")
        << withRoot([](QDomDocument &doc, QDomElement &root) {
               QDomElement e = doc.createElementNS("u", "p:e");
               e.setAttributeNS("v", "p:k", "1");
               root.appendChild(e);
           })
        << QByteArray("<r>\n  <p:e xmlns:p=\"u\" xmlns:ns1=\"v\" ns1:k=\"1\"/>\n</r>\n") << true;
    // An unprefixed attribute is in no namespace, so a namespaced one needs a generated prefix and
    // its declaration.
    QTest::newRow("namespaced attribute without prefix")
        << withRoot([](QDomDocument &, QDomElement &root) { root.setAttributeNS("v", "k", "1"); })
        << QByteArray("<r xmlns:ns1=\"v\" ns1:k=\"1\"/>\n") << true;
    // The root is made with createElement and an ordinary xmlns:p attribute. The bytes are written
    // as given, but reading them back makes a namespace-aware element, so the trees differ.
    QTest::newRow("declaration set by hand")
        << Build([] {
               QDomDocument doc;
               QDomElement root = doc.createElement("p:r");
               root.setAttribute("xmlns:p", "u");
               doc.appendChild(root);
               return doc;
           })
        << QByteArray("<p:r xmlns:p=\"u\"/>\n") << false;
    // An LRMX file may declare a legacy encoding; what is written is UTF-8.
    QTest::newRow("declared encoding") << Build([] {
        return cadre::loadXmlGuarded("<?xml version='1.0' encoding='GBK'?><a/>", {},
                                     cadre::XmlEncodings::UnicodeOrLegacy);
    })
                                       << QByteArray("<?xml version='1.0' encoding=\"utf-8\"?>\n<a/>\n") << true;
    QTest::newRow("LRMX declaration") << Build([] {
        QDomDocument doc = parsed("<Person/>");
        // Puts the declaration in as a processing instruction named "xml" before the root, so the
        // output must start with decl.
        doc.insertBefore(doc.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\""), doc.firstChild());
        return doc;
    }) << decl + "<Person/>\n" << true;
}

// Compares exact bytes first, then requires the output to load with a root element. Only rows
// marked sameTree must also describe the same tree.
void TstDomWriter::writes()
{
    QFETCH(Build, build);
    QFETCH(QByteArray, expected);
    QFETCH(bool, sameTree);
    const QDomDocument doc = build();
    const QByteArray written = cadre::serialiseDom(doc, 2);
    QCOMPARE(written, expected);
    const QDomDocument again = readBack(written);
    QVERIFY(!again.documentElement().isNull());
    if (sameTree)
        QCOMPARE(describe(again, {}), describe(doc, {}));
}

void TstDomWriter::readsBackTheSameTree_data()
{
    QTest::addColumn<QByteArray>("xml");
    // Covers a CR kept as a character reference in an attribute, a raw LF in text, and non-ASCII
    // text.
    QTest::newRow("LRMX") << QByteArray("<?xml version=\"1.0\"?><Person><XingMing>张三</XingMing><JianLi n=\"a&#13;b\">a\nb</JianLi>"
                                        "<JiaTingChengYuan><Item><ChengWei/></Item></JiaTingChengYuan></Person>");
    QTest::newRow("many namespaces")
        << QByteArray("<w:document xmlns:w=\"uw\" xmlns:r=\"ur\" xmlns=\"ud\"><w:body r:id=\"1\"><p a=\"&#9;\">"
                      "<w:t xml:space=\"preserve\"> x </w:t></p><q xmlns=\"\" w:k=\"&quot;\"/></w:body></w:document>");
    QTest::newRow("same prefix, two namespaces")
        << QByteArray("<p:a xmlns:p=\"u\"><p:b xmlns:p=\"v\" xmlns:q=\"u\" q:k=\"1\"><q:c/></p:b></p:a>");
    QTest::newRow("CDATA beside text") << QByteArray("<a>x<![CDATA[<]]>y<![CDATA[]]]]><![CDATA[>]]></a>");
    QTest::newRow("comments and instructions")
        << QByteArray("<!--top--><?t d?><a><!--in--><b/><?u?></a><!--end-->");
}

// The second check writes the re-read document again and expects identical bytes, so the output is
// stable over a read and write round trip.
void TstDomWriter::readsBackTheSameTree()
{
    QFETCH(QByteArray, xml);
    const QDomDocument doc = parsed(xml);
    const QByteArray written = cadre::serialiseDom(doc, 2);
    QCOMPARE(describe(readBack(written), {}), describe(doc, {}));
    QCOMPARE(cadre::serialiseDom(readBack(written), 2), written);
}

// QDom's own serialiser on the same documents: equal bytes but for where namespaces are
// declared (QDom repeats an element's on every element), attribute order (QDom's follows a
// hash) and the indentation of instructions (QDom writes none).
void TstDomWriter::agreesWithQDomOnLrmxFiles_data()
{
    QTest::addColumn<QString>("path");
    // Rows are the corpus files in name order; an empty or missing directory gives no rows.
    const QDir corpus(QFINDTESTDATA("../../fuzz/corpus/lrmx"));
    for (const QString &name : corpus.entryList({"*.lrmx"}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(name)) << corpus.filePath(name);
}

void TstDomWriter::agreesWithQDomOnLrmxFiles()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument doc;
    try {
        doc = cadre::loadXmlGuarded(file.readAll());
    } catch (const cadre::Error &) {
        // The guard's refusal is the loader's concern, so such files are skipped rather than
        // failed.
        QSKIP("refused by the guard");
    }
    // The patterns are static so they are compiled once for all rows. layout removes every xmlns
    // declaration from both outputs and pulls instructions to the start of their line, leaving
    // only the differences named above.
    static const QRegularExpression declarations(QStringLiteral(" xmlns(:\\w+)?=\"[^\"]*\""));
    static const QRegularExpression indentedInstruction(QStringLiteral("\n *<\\?"));
    const auto layout = [](const QByteArray &bytes) {
        return QString::fromUtf8(bytes).remove(declarations).replace(indentedInstruction, QStringLiteral("\n<?"));
    };
    // The first child is taken as the declaration only when it is a processing instruction. The
    // check for "UTF-8" is case-sensitive, so a lower-case utf-8 declaration is skipped as well.
    const QString declaration = doc.firstChild().isProcessingInstruction() ? doc.firstChild().nodeValue() : QString();
    if (declaration.contains(QLatin1String("encoding")) && !declaration.contains(QLatin1String("UTF-8")))
        QSKIP("QDom writes the declared encoding");
    QCOMPARE(layout(cadre::serialiseDom(doc, 2)), layout(doc.toByteArray(2)));
    // Besides equal layout, the writer's own output must read back to the parsed tree.
    QCOMPARE(describe(readBack(cadre::serialiseDom(doc, 2)), {}), describe(doc, {}));
}

// The generator skips reading its own output again when the writer's counts show it far inside
// the guard's limits, so the counts must never be below what the guard finds; a document the
// guard refuses must never look far inside.
void TstDomWriter::measuresWhatItWrites_data()
{
    // Expected counts from serialiseDom's XmlShape: elements, maximum depth, nodes, attributes per
    // tag, and the expected result of farInsideLimits for the written size.
    QTest::addColumn<Build>("build");
    QTest::addColumn<qint64>("elements");
    QTest::addColumn<int>("depth");
    QTest::addColumn<qint64>("nodes");
    QTest::addColumn<int>("attributesPerTag");
    QTest::addColumn<bool>("farInside");

    // Elements a, b, c and d make 4; the deepest chain a>b>c is 3; the nodes are the 4 elements
    // plus the text and the comment, 6.
    QTest::newRow("nesting") << Build([] { return parsed("<a><b><c>t</c></b><!--x--><d/></a>"); })
                             << qint64(4) << 3 << qint64(6) << 0 << true;
    // The two xmlns declarations plus p:k and m give 4 attributes on a; declarations add no nodes,
    // so nodes stays at 2.
    QTest::newRow("declarations count as attributes")
        << Build([] { return parsed("<a xmlns='urn:x' xmlns:p='urn:p' p:k='1' m='2'><b/></a>"); })
        << qint64(2) << 2 << qint64(2) << 4 << true;
    // "x]]>y]]>z" is written as three sections, "x]]", ">y]]" and ">z", so nodes is 1 element plus
    // 3 sections, 4.
    QTest::newRow("a section split around ]]>")
        << Build([] {
               QDomDocument doc = parsed("<a/>");
               doc.documentElement().appendChild(doc.createCDATASection(QStringLiteral("x]]>y]]>z")));
               return doc;
           })
        << qint64(1) << 1 << qint64(4) << 0 << true;
    // 40 levels are within the guard's 64 but past half of them: the guard must read it.
    QTest::newRow("deep") << Build([] { return parsed(QByteArray("<a>").repeated(40) + QByteArray("</a>").repeated(40)); })
                          << qint64(40) << 40 << qint64(40) << 0 << false;
    // A name without a namespace beside the same qualified name in one: both written as a:x.
    QTest::newRow("one name written twice") << withRoot([](QDomDocument &, QDomElement &root) {
        root.setAttribute(QStringLiteral("a:x"), QStringLiteral("1"));
        root.setAttributeNS(QStringLiteral("urn:a"), QStringLiteral("a:x"), QStringLiteral("2"));
    }) << qint64(1) << 1 << qint64(1) << 3 << false;
}

// Uses indent 0 and calls build twice, so each serialisation sees a fresh document. Passing a
// shape must not change the bytes. When the shape reports duplicate attributes, the guard must
// throw; otherwise checkXmlGuarded must accept, since an exception would fail the test.
void TstDomWriter::measuresWhatItWrites()
{
    QFETCH(Build, build);
    QFETCH(qint64, elements);
    QFETCH(int, depth);
    QFETCH(qint64, nodes);
    QFETCH(int, attributesPerTag);
    QFETCH(bool, farInside);

    cadre::XmlShape shape;
    const QByteArray bytes = cadre::serialiseDom(build(), 0, &shape);
    QCOMPARE(bytes, cadre::serialiseDom(build(), 0));
    QCOMPARE(shape.elements, elements);
    QCOMPARE(shape.depth, depth);
    QCOMPARE(shape.nodes, nodes);
    QCOMPARE(shape.attributesPerTag, attributesPerTag);
    QCOMPARE(cadre::farInsideLimits(shape, bytes.size()), farInside);
    if (shape.duplicateAttributes)
        QVERIFY_EXCEPTION_THROWN(cadre::checkXmlGuarded(bytes), cadre::Error);
    else
        cadre::checkXmlGuarded(bytes);
}

QTEST_GUILESS_MAIN(TstDomWriter)
#include "tst_domwriter.moc"
