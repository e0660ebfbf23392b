/*
 * Exercises readLrmx and writeLrmx from both sides. Reader cases check which inputs are refused
 * and with what message, how values are trimmed, decoded and keep their line ends, and how fields,
 * family and extended are filled. Writer cases edit records read from a source and check that its
 * comments, unknown elements, attributes and line-end style survive. A record with no source must
 * get a fixed element order, and random records must read back equal. The helpers build documents
 * around a fixed XingMing element, capture error messages and fold line ends to LF for comparison.
 */
#include "model/lrmxreader.h"
#include "model/lrmxwriter.h"

#include "base/error.h"

#include <QRandomGenerator>
#include <QTextCodec>
#include <QtTest>

using cadre::CadreRecord;

namespace {

// A minimal valid LRMX document around body, the children of Person.
QByteArray person(const QByteArray &body, const QByteArray &declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
{
    // XingMing is always present, so a document passes the reader's name check unless body breaks
    // it. Body goes right after it and must carry its own line ends, so a second XingMing in body
    // makes the duplicate case.
    return declaration + "<Person>\n  <XingMing>张三</XingMing>\n" + body + "</Person>\n";
}

// Wraps count copies of item in one JiaTingChengYuan element. With 101 the reader's family limit
// trips, while with 100 it does not, as refuses_data and readsFamily check.
QByteArray items(int count, const QByteArray &item = "<Item><ChengWei>子</ChengWei></Item>")
{
    QByteArray out = "<JiaTingChengYuan>";
    for (int i = 0; i < count; ++i)
        out += item;
    return out + "</JiaTingChengYuan>";
}

// Returns the cadre::Error message, or an empty string when reading succeeds; any other exception
// type escapes and fails the test.
QString readError(const QByteArray &bytes)
{
    try {
        cadre::readLrmx(bytes);
    } catch (const cadre::Error &error) {
        return error.message();
    }
    return {};
}

QString toLf(QString text)
{
    // CR LF is replaced before lone CR so that it becomes one LF, not two: "a\r\nb" gives "a\nb",
    // and only then does "a\rb" turn into "a\nb".
    return text.replace("\r\n", "\n").replace('\r', '\n');
}

} // namespace

// Each private slot is a QtTest case; a slot with a _data twin runs once for every row that twin
// adds, fetching its columns by name.
class TstLrmx : public QObject
{
    Q_OBJECT

private slots:
    void refuses_data();
    void refuses();
    void readsEveryKeyTrimmed();
    void readsPrefixedElements();
    void keepsLineEnds_data();
    void keepsLineEnds();
    void decodesDeclaredEncodings_data();
    void decodesDeclaredEncodings();
    void readsFamily();
    void extendedByPresence();

    void unchangedRoundTripKeepsTheFile_data();
    void unchangedRoundTripKeepsTheFile();
    void changedValueTakesTheFileLineEnds_data();
    void changedValueTakesTheFileLineEnds();
    void valueDifferingOnlyInLineEndsKeepsOldText();
    void writeDoesNotDependOnWhatWasReadBefore();
    void writeSeesBorrowedBytesAsTheyAreNow();
    void newRecordLayout_data();
    void newRecordLayout();
    void familyItemsUpdatedInPlace();
    void extensionElementsFollowTheVersion();
    void nilMarksRemoved();
    void carriageReturnsInValuesSurvive();
    void writtenRecordsReadBackEqual();
};

void TstLrmx::refuses_data()
{
    // Each row pairs input bytes with the exact message the reader must throw. Parser messages are
    // passed through after the format-error prefix, as the unclosed-element row shows.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("other root") << QByteArray("<Persons><XingMing>张三</XingMing></Persons>")
                                << "LRMX 根节点应为 Person";
    QTest::newRow("duplicate name") << person("  <XingMing>李四</XingMing>\n")
                                    << "LRMX 字段重复：XingMing";
    QTest::newRow("duplicate resume") << person("<JianLi>a</JianLi><JianLi/>") << "LRMX 字段重复：JianLi";
    // items(101) is one member over the limit; readsFamily checks that exactly 100 is still read.
    QTest::newRow("101 family members") << person(items(101)) << "家庭成员超过 100 位，请核对文档";
    QTest::newRow("no name") << QByteArray("<Person><XingBie>男</XingBie></Person>")
                             << "未识别到有效姓名，请确认文件是已填写的干部任免审批表";
    // A value that is only the bracketed template label, leading space included, counts as no name
    // and gets the same message as a missing element.
    QTest::newRow("template placeholder")
        << QByteArray("<Person><XingMing> 《姓 名》</XingMing></Person>")
        << "未识别到有效姓名，请确认文件是已填写的干部任免审批表";
    // Any DOCTYPE is refused, even one that declares no entities, and CR LF before the root must
    // not hide it.
    QTest::newRow("doctype without entities")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE Person>\n<Person><XingMing>张三</XingMing></Person>")
        << "文档包含不支持的 DTD 或实体引用";
    QTest::newRow("doctype in a CR LF file")
        << QByteArray("<!DOCTYPE Person [<!ENTITY n \"张三\">]>\r\n<Person><XingMing>&n;</XingMing></Person>")
        << "文档包含不支持的 DTD 或实体引用";
    // An LRMX file is decoded as its declaration says, UTF-8 without one; a byte order mark
    // tells UTF-16, but nothing tells UTF-16 without one, and UTF-32 is no encoding XML
    // readers share.
    QTest::newRow("UTF-32 with byte order mark")
        << QTextCodec::codecForName("UTF-32")->fromUnicode("<Person><XingMing>张三</XingMing></Person>")
        << "XML 格式错误：不支持的字符编码 UTF-32";
    // The byte order mark written by the codec is cut off, leaving bare UTF-16BE bytes whose
    // encoding the reader must refuse rather than guess.
    QTest::newRow("UTF-16 without byte order mark")
        << QTextCodec::codecForName("UTF-16BE")
               ->fromUnicode("<Person><XingMing>张三</XingMing></Person>")
               .replace("\xfe\xff", "")
        << "XML 格式错误：不支持的字符编码 UTF-16（缺少字节顺序标记）";
    QTest::newRow("unclosed element in a CR LF file")
        << QByteArray("<Person>\r\n<XingMing>张三</XingMing>\r\n")
        << "XML 格式错误：Premature end of document.";
}

void TstLrmx::refuses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QCOMPARE(readError(bytes), message);
}

// The record gets every known key, 35 here, even ones absent from the file, such as XingBie as an
// empty string. JianLi is trimmed only at both ends, so the inner line break and the space before
// 某局 remain. The unknown element stays out of fields, and with no extension element extended is 0.
void TstLrmx::readsEveryKeyTrimmed()
{
    const CadreRecord record = cadre::readLrmx(
        person("  <JianLi>\n   1998.09--2002.07 某大学\n2002.07-- 某局  \n </JianLi>\n"
               "  <Unknown>kept for writing</Unknown>\n"));
    QCOMPARE(record.fields.keys().size(), 35);
    QCOMPARE(record.fields.value("JianLi"), QString("1998.09--2002.07 某大学\n2002.07-- 某局"));
    QCOMPARE(record.fields.value("XingBie"), QString());
    QCOMPARE(record.extended, 0);
    QVERIFY(!record.fields.contains("Unknown"));
}

void TstLrmx::readsPrefixedElements()
{
    // Elements are matched by local name, so a namespace prefix on the root, on the fields and on
    // the family items does not hide them.
    const CadreRecord record = cadre::readLrmx(
        "<p:Person xmlns:p=\"urn:example\"><p:XingMing>张三</p:XingMing><p:JiaTingChengYuan>"
        "<p:Item><p:ChengWei>妻子</p:ChengWei></p:Item></p:JiaTingChengYuan></p:Person>");
    QCOMPARE(record.field("XingMing"), QString("张三"));
    QCOMPARE(record.family.size(), 1);
    QCOMPARE(record.family.first().value("ChengWei"), QString("妻子"));
}

void TstLrmx::keepsLineEnds_data()
{
    // CR LF and lone CR stay as written instead of being folded to LF. CDATA is unwrapped with its
    // markup characters taken literally, and character references are resolved, so &#13;&#10;
    // yields CR LF.
    QTest::addColumn<QByteArray>("resume");
    QTest::addColumn<QString>("expected");
    QTest::newRow("CR LF") << QByteArray("1998.09--2002.07 某大学\r\n2002.07-- 某局")
                           << "1998.09--2002.07 某大学\r\n2002.07-- 某局";
    QTest::newRow("LF") << QByteArray("1998.09--2002.07 某大学\n2002.07-- 某局")
                        << "1998.09--2002.07 某大学\n2002.07-- 某局";
    QTest::newRow("lone CR") << QByteArray("a\rb") << "a\rb";
    QTest::newRow("CDATA") << QByteArray("<![CDATA[a <b> & c\r\nd]]>") << "a <b> & c\r\nd";
    QTest::newRow("CDATA with a quote and a tag-like text")
        << QByteArray("x\r\n<![CDATA[\"<Person attr='>'>\"]]>") << "x\r\n\"<Person attr='>'>\"";
    QTest::newRow("character reference") << QByteArray("a&#13;&#10;b&amp;c") << "a\r\nb&c";
}

void TstLrmx::keepsLineEnds()
{
    QFETCH(QByteArray, resume);
    QFETCH(QString, expected);
    // The wrapper puts a '>' inside a comment, an attribute value and a processing instruction,
    // with CR LF between them. The value must therefore be found by the XML structure, not by
    // scanning to the first '>'.
    const QByteArray bytes = person("  <!-- a > in a comment -->\r\n  <JianLi a=\"x>y\">" + resume +
                                    "</JianLi>\r\n  <?pi a > b?>\r\n");
    QCOMPARE(cadre::readLrmx(bytes).field("JianLi"), expected);
}

void TstLrmx::decodesDeclaredEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("resume");
    // The same CR LF document is encoded with each codec, with that encoding's name filled into %1
    // of the declaration.
    const QString text = "<?xml version=\"1.0\" encoding=\"%1\"?>\r\n<Person>\r\n<XingMing>张三</XingMing>\r\n"
                         "<JianLi>1998.09--2002.07 不惑大学\r\n2002.07-- 某局</JianLi>\r\n</Person>\r\n";
    const QString resume = "1998.09--2002.07 不惑大学\r\n2002.07-- 某局";
    auto encoded = [&](const char *codec, const char *declared) {
        return QTextCodec::codecForName(codec)->fromUnicode(text.arg(declared));
    };
    QTest::newRow("GBK") << encoded("GBK", "GBK") << resume;
    QTest::newRow("GB18030") << encoded("GB18030", "GB18030") << resume;
    // The codec writes the byte order mark itself.
    QTest::newRow("UTF-16 with BOM") << encoded("UTF-16LE", "UTF-16") << resume;
    // The UTF-8 byte order mark is added by hand in front of a document that also declares UTF-8.
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + encoded("UTF-8", "UTF-8") << resume;
    // With CR LF turned into LF in the GBK bytes, the value must read with LF as well.
    QTest::newRow("GBK without CR") << QByteArray(encoded("GBK", "GBK")).replace("\r\n", "\n")
                                    << QString(resume).replace("\r\n", "\n");
}

void TstLrmx::decodesDeclaredEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, resume);
    // Checked through readError first, so that a refusal shows up as a message comparison instead
    // of an unexpected exception.
    QCOMPARE(readError(bytes), QString());
    const CadreRecord record = cadre::readLrmx(bytes);
    QCOMPARE(record.field("XingMing"), QString("张三"));
    QCOMPARE(record.field("JianLi"), resume);
    // sourceLrmx keeps the exact input bytes, including any byte order mark and the original
    // encoding, for a later write to edit.
    QCOMPARE(record.sourceLrmx, bytes);
}

void TstLrmx::readsFamily()
{
    // An empty Item still counts as a member, with all 5 family keys set to empty strings. Within
    // an Item the first ChengWei is taken and trimmed, and the non-Item child is ignored. The Item
    // of the second JiaTingChengYuan is not read, so the total is 2.
    const CadreRecord record = cadre::readLrmx(person(
        "<JiaTingChengYuan><Item/><Item><ChengWei> 妻子 </ChengWei><ChengWei>丈夫</ChengWei>"
        "<ChuShengRiQi>1976.05</ChuShengRiQi></Item><Other/></JiaTingChengYuan>"
        "<JiaTingChengYuan><Item/></JiaTingChengYuan>"));
    QCOMPARE(record.family.size(), 2);
    QCOMPARE(record.family.at(0).keys().size(), 5);
    QVERIFY(record.family.at(0).value("ChengWei").isEmpty());
    QCOMPARE(record.family.at(1).value("ChengWei"), QString("妻子"));
    QCOMPARE(record.family.at(1).value("ChuShengRiQi"), QString("1976.05"));
    QCOMPARE(cadre::readLrmx(person(items(100))).family.size(), 100);
}

void TstLrmx::extendedByPresence()
{
    // extended becomes 1 when either extension element is a direct child of the root, even when
    // empty; nested one level deeper it does not count.
    QCOMPARE(cadre::readLrmx(person("<DaoLingNianYue/>")).extended, 1);
    QCOMPARE(cadre::readLrmx(person("<GaiGeQianRenZhiNianLingJieXian>60</GaiGeQianRenZhiNianLingJieXian>")).extended, 1);
    QCOMPARE(cadre::readLrmx(person("<X><DaoLingNianYue/></X>")).extended, 0);
}

void TstLrmx::unchangedRoundTripKeepsTheFile_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("CR") << QByteArray("\r");
}

void TstLrmx::unchangedRoundTripKeepsTheFile()
{
    QFETCH(QByteArray, lineEnd);
    QByteArray source = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<?editor mode=\"x\"?>\n"
                        "<!-- exported by the editor -->\n"
                        "<Person xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" id=\"7\">\n"
                        "  <XingMing>张三</XingMing>\n"
                        "  <Custom kind=\"x\">not ours</Custom>\n"
                        "  <JianLi>1998.09--2002.07 某大学\n2002.07-- 某局</JianLi>\n"
                        "  <JiaTingChengYuan><Item><ChengWei>妻子</ChengWei><Note>n</Note></Item></JiaTingChengYuan>\n"
                        "</Person>\n";
    // Every LF of the source becomes the row's line end, so the whole file uses one style.
    source.replace("\n", lineEnd);
    const CadreRecord record = cadre::readLrmx(source);
    const QByteArray written = cadre::writeLrmx(record);

    // The declaration is rewritten in lower-case utf-8 without standalone, and the processing
    // instruction before the root is dropped, while the comment, unknown element, family note and
    // root attribute are kept.
    QVERIFY(written.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>" + lineEnd));
    QVERIFY(!written.contains("editor mode"));
    QVERIFY(written.contains("<!-- exported by the editor -->"));
    QVERIFY(written.contains("<Custom kind=\"x\">not ours</Custom>"));
    QVERIFY(written.contains("<Note>n</Note>"));
    QVERIFY(written.contains("id=\"7\""));
    // Removing every occurrence of the chosen line end must leave no CR or LF, so the output mixes
    // no other style; with CR LF, a stray lone LF or CR would remain.
    QByteArray otherEnds = written;
    otherEnds.replace(lineEnd, "");
    QVERIFY2(!otherEnds.contains('\r') && !otherEnds.contains('\n'), written.constData());

    // Reading the output back gives equal values, and writing that again gives identical bytes, so
    // a second pass changes nothing.
    const CadreRecord again = cadre::readLrmx(written);
    QCOMPARE(again.fields, record.fields);
    QCOMPARE(again.family, record.family);
    QCOMPARE(cadre::writeLrmx(again), written);
}

void TstLrmx::changedValueTakesTheFileLineEnds_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    // singleLineValues picks a source whose values have no line break, so the file's style must
    // come from the markup alone.
    QTest::addColumn<bool>("singleLineValues");
    QTest::newRow("LF") << QByteArray("\n") << false;
    QTest::newRow("CR LF") << QByteArray("\r\n") << false;
    // No value has a line break, so the markup's first one decides: here only the
    // declaration's line ends with CR LF, so the file is not converted as a whole.
    QTest::newRow("CR LF, from the markup") << QByteArray("\r\n") << true;
}

void TstLrmx::changedValueTakesTheFileLineEnds()
{
    QFETCH(QByteArray, lineEnd);
    QFETCH(bool, singleLineValues);
    QByteArray source = person(singleLineValues
                                   ? "<JianLi>1998.09--2002.07 某大学</JianLi>\n<RenMianLiYou/>\n"
                                   : "<JianLi>1998.09--2002.07 某大学\n2002.07-- 某局</JianLi>\n<RenMianLiYou/>\n");
    // Only the first LF, the one ending the declaration, becomes lineEnd; every later break stays
    // LF.
    if (singleLineValues)
        source.replace(source.indexOf('\n'), 1, lineEnd);
    else
        source.replace("\n", lineEnd);
    CadreRecord record = cadre::readLrmx(source);
    // Both new values use LF. After the write they must come back with the style taken from the
    // file, CR LF in the second and third rows.
    record.fields["JianLi"] = "1998.09--2002.07 某大学\n2002.07--2010.01 某局\n2010.01-- 某厅";
    record.fields["RenMianLiYou"] = "工作需要\n提拔";
    const CadreRecord again = cadre::readLrmx(cadre::writeLrmx(record));
    QCOMPARE(again.field("JianLi"), QString(record.field("JianLi")).replace("\n", lineEnd));
    QCOMPARE(again.field("RenMianLiYou"), QString("工作需要\n提拔").replace("\n", lineEnd));
}

void TstLrmx::valueDifferingOnlyInLineEndsKeepsOldText()
{
    // The new value equals the old one once line ends are folded to LF, so the writer keeps the
    // old text with its mixed CR LF and lone CR.
    const QByteArray source = person("<JianLi>a\r\nb\rc</JianLi>\n");
    CadreRecord record = cadre::readLrmx(source);
    record.fields["JianLi"] = "a\nb\nc";
    QCOMPARE(cadre::readLrmx(cadre::writeLrmx(record)).field("JianLi"), QString("a\r\nb\rc"));
}

// The writer reuses the reader's last document when it edits the same bytes; any other
// order of reads and writes must give the same files.
void TstLrmx::writeDoesNotDependOnWhatWasReadBefore()
{
    // first is written twice, with an unrelated read of second in between, and each write must
    // give the same bytes.
    CadreRecord first = cadre::readLrmx(person("<JianLi>a\r\nb</JianLi>\n<!-- kept -->\n"));
    first.fields["XingMing"] = "李四";
    const QByteArray firstWritten = cadre::writeLrmx(first);
    QCOMPARE(cadre::writeLrmx(first), firstWritten);

    const CadreRecord second = cadre::readLrmx(person("<JianLi>c</JianLi>\n"));
    QCOMPARE(cadre::writeLrmx(first), firstWritten);
    const QByteArray secondWritten = cadre::writeLrmx(second);
    // second must not pick up the comment that belongs to first's source.
    QVERIFY(!secondWritten.contains("kept"));
    QCOMPARE(cadre::readLrmx(secondWritten).field("JianLi"), QString("c"));
    QCOMPARE(cadre::readLrmx(firstWritten).field("XingMing"), QString("李四"));
    QVERIFY(firstWritten.contains("<!-- kept -->"));
}

// Bytes borrowed from the caller's buffer (QByteArray::fromRawData) may change between the
// read and the write; the writer must edit what they hold then.
void TstLrmx::writeSeesBorrowedBytesAsTheyAreNow()
{
    // detach gives buffer its own data, so the raw view reads memory that the later replace
    // changes. The replacement has the same length, so the view's size still matches the bytes.
    QByteArray buffer = person("<JianLi>a</JianLi>\n<!-- before -->\n");
    buffer.detach();
    const CadreRecord record = cadre::readLrmx(QByteArray::fromRawData(buffer.constData(), buffer.size()));
    buffer.replace("before", "after!");
    QVERIFY(cadre::writeLrmx(record).contains("<!-- after! -->"));
}

void TstLrmx::newRecordLayout_data()
{
    // For a record with no source, extended 0 expects the first 33 keys of lrmxFieldKeys followed
    // by JiaTingChengYuan, and extended 1 expects the full list given below.
    QTest::addColumn<int>("extended");
    QTest::addColumn<QStringList>("order");
    QStringList older = cadre::lrmxFieldKeys().mid(0, 33);
    QTest::newRow("3.0") << 0 << (older << "JiaTingChengYuan");
    QTest::newRow("4.0") << 1 << QStringList{
        "XingMing", "XingBie", "ChuShengNianYue", "MinZu", "JiGuan", "ChuShengDi", "RuDangShiJian",
        "CanJiaGongZuoShiJian", "DaoLingNianYue", "JianKangZhuangKuang", "ZhuanYeJiShuZhiWu",
        "ShuXiZhuanYeYouHeZhuanChang", "QuanRiZhiJiaoYu_XueLi", "QuanRiZhiJiaoYu_XueWei",
        "QuanRiZhiJiaoYu_XueLi_BiYeYuanXiaoXi", "QuanRiZhiJiaoYu_XueWei_BiYeYuanXiaoXi",
        "ZaiZhiJiaoYu_XueLi", "ZaiZhiJiaoYu_XueWei", "ZaiZhiJiaoYu_XueLi_BiYeYuanXiaoXi",
        "ZaiZhiJiaoYu_XueWei_BiYeYuanXiaoXi", "XianRenZhiWu", "NiRenZhiWu", "NiMianZhiWu", "JianLi",
        "JiangChengQingKuang", "NianDuKaoHeJieGuo", "RenMianLiYou", "JiaTingChengYuan",
        "ChengBaoDanWei", "GaiGeQianRenZhiNianLingJieXian", "JiSuanNianLingShiJian",
        "TianBiaoShiJian", "TianBiaoRen", "ShenFenZheng", "ZhaoPian", "Version"};
}

void TstLrmx::newRecordLayout()
{
    QFETCH(int, extended);
    QFETCH(QStringList, order);
    // A record built in memory has no sourceLrmx, so it is written from scratch: LF only, a root
    // with no attributes, and every Item child in familyFieldKeys order.
    CadreRecord record;
    record.extended = extended;
    record.fields.insert("XingMing", "张三");
    record.fields.insert("JianLi", "a\nb");
    record.family = {{{"ChengWei", "妻子"}}};
    const QByteArray written = cadre::writeLrmx(record);
    QVERIFY(!written.contains('\r'));

    QDomDocument doc;
    QVERIFY(doc.setContent(written));
    QStringList names;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.tagName();
    QCOMPARE(names, order);
    QCOMPARE(doc.documentElement().attributes().count(), 0);
    QStringList item;
    for (QDomElement e = doc.elementsByTagName("Item").at(0).firstChildElement(); !e.isNull();
         e = e.nextSiblingElement())
        item << e.tagName();
    QCOMPARE(item, cadre::familyFieldKeys());
}

void TstLrmx::familyItemsUpdatedInPlace()
{
    // Each Item carries an n attribute, so the test can see which original elements survive the
    // write.
    QByteArray family = "<JiaTingChengYuan>";
    for (int i = 1; i <= 5; ++i)
        family += QString("<Item n=\"%1\"><XingMing>成员%1</XingMing></Item>").arg(i).toUtf8();
    CadreRecord record = cadre::readLrmx(person(family + "</JiaTingChengYuan>"));
    // Cutting the family to three members must drop Items four and five from the file, while the
    // kept Items, the edited third included, keep their attributes.
    record.family = record.family.mid(0, 3);
    record.family[2]["XingMing"] = "新成员";
    const QByteArray written = cadre::writeLrmx(record);
    QVERIFY(written.contains("<Item n=\"3\">"));
    QVERIFY(!written.contains("n=\"4\"") && !written.contains("成员5"));
    const CadreRecord again = cadre::readLrmx(written);
    QCOMPARE(again.family, record.family);
}

void TstLrmx::extensionElementsFollowTheVersion()
{
    // With extended 0 and both extension fields removed, the writer leaves out extension elements
    // that the source had, and the reader then sees 0.
    CadreRecord record = cadre::readLrmx(person("<DaoLingNianYue>2035.03</DaoLingNianYue>"));
    record.extended = 0;
    record.fields.remove("DaoLingNianYue");
    record.fields.remove("GaiGeQianRenZhiNianLingJieXian");
    const QByteArray older = cadre::writeLrmx(record);
    QVERIFY(!older.contains("DaoLingNianYue"));
    QCOMPARE(cadre::readLrmx(older).extended, 0);

    // Set back to 1, the writer emits the extension elements again, empty because the fields are
    // missing, and the reader sees extended 1.
    record.extended = 1;
    const QByteArray newer = cadre::writeLrmx(record);
    const CadreRecord reread = cadre::readLrmx(newer);
    QCOMPARE(reread.fields.value("DaoLingNianYue"), QString());
    QVERIFY(newer.contains("<GaiGeQianRenZhiNianLingJieXian"));
    QCOMPARE(reread.extended, 1);
}

void TstLrmx::nilMarksRemoved()
{
    // Nil attributes go whatever prefix is bound to the XMLSchema-instance namespace, both on the
    // field given a value and on the one left empty, while other attributes stay.
    CadreRecord record = cadre::readLrmx(person(
        "<MinZu xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\"true\"/>"
        "<XingBie xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" i:nil=\"true\" other=\"kept\"/>"));
    record.fields["XingBie"] = "男";
    const QByteArray written = cadre::writeLrmx(record);
    QVERIFY2(!written.contains("nil="), written.constData());
    QVERIFY(written.contains("other=\"kept\""));
}

void TstLrmx::carriageReturnsInValuesSurvive()
{
    CadreRecord record;
    record.fields.insert("XingMing", "张三");
    // Lone CR and CR LF in values must be written as raw characters rather than &#xd; references
    // and still read back equal; the token in JianLi must pass through literally.
    record.fields.insert("JianLi", "a\r\nb\rc\nd CORVELA_CR_ e");
    record.fields.insert("RenMianLiYou", "x\ry");
    const QByteArray written = cadre::writeLrmx(record);
    QVERIFY(written.contains("a\r\nb\rc\nd CORVELA_CR_ e"));
    QVERIFY(!written.contains("&#xd;"));
    const CadreRecord again = cadre::readLrmx(written);
    QCOMPARE(again.field("JianLi"), record.field("JianLi"));
    QCOMPARE(again.field("RenMianLiYou"), record.field("RenMianLiYou"));
}

namespace {

QString randomValue(QRandomGenerator &random)
{
    // Pieces cover XML markup and references, CDATA delimiters, ASCII and ideographic spaces, tab,
    // every line-end style, a character outside the BMP and the template label.
    static const QStringList pieces{"张", "三", "某局", "a", "Z", "1998.09", "--", " ", "　", "\t", "\n",
                                    "\r\n", "\r", "<", ">", "&", "&amp;", "]]>", "<![CDATA[", "\"",
                                    "'", "CORVELA_CR_", "&#13;", "😀", "《姓名》"};
    QString value;
    // bounded(8) gives 0 to 7 pieces, so an empty value is possible. The result is trimmed because
    // the reader trims values, and an untrimmed value could not compare equal.
    const int length = random.bounded(8);
    for (int i = 0; i < length; ++i)
        value += pieces.at(random.bounded(pieces.size()));
    return value.trimmed();
}

CadreRecord randomRecord(QRandomGenerator &random)
{
    CadreRecord record;
    record.extended = random.bounded(2);
    for (const QString &key : cadre::lrmxFieldKeys()) {
        // Each key is set two times in three, and extension keys only when extended is 1, so unset
        // keys test that the reader fills them with empty strings.
        if (random.bounded(3) != 0 && (record.extended || !cadre::extensionFieldKeys().contains(key)))
            record.fields.insert(key, randomValue(random));
    }
    // Wrapping the random part in 张 and 三 keeps XingMing non-blank after trimming and never a bare
    // template label, so the reader's name check passes.
    record.fields.insert("XingMing", "张" + randomValue(random) + "三");
    // One record in ten has exactly 100 members, the reader's limit; the rest have 0 to 5, each
    // with every family key set.
    const int members = random.bounded(10) == 0 ? 100 : random.bounded(6);
    for (int i = 0; i < members; ++i) {
        cadre::FamilyMember member;
        for (const QString &key : cadre::familyFieldKeys())
            member.insert(key, randomValue(random));
        record.family << member;
    }
    return record;
}

// What the reader makes of a record: every key present.
QMap<QString, QString> allFields(const CadreRecord &record)
{
    QMap<QString, QString> fields;
    for (const QString &key : cadre::lrmxFieldKeys())
        fields.insert(key, record.field(key));
    return fields;
}

QMap<QString, QString> withLfOnly(QMap<QString, QString> fields)
{
    for (QString &value : fields)
        value = toLf(value);
    return fields;
}

QList<cadre::FamilyMember> withLfOnly(QList<cadre::FamilyMember> family)
{
    // Each member is a key-to-value map, so it goes through the fields overload above.
    for (cadre::FamilyMember &member : family)
        member = withLfOnly(member);
    return family;
}

} // namespace

void TstLrmx::writtenRecordsReadBackEqual()
{
    // The fixed seed makes all 300 rounds repeat the same records on every run.
    QRandomGenerator random(20261212);
    for (int round = 0; round < 300; ++round) {
        const CadreRecord record = randomRecord(random);
        const QByteArray written = cadre::writeLrmx(record);
        CadreRecord again;
        try {
            again = cadre::readLrmx(written);
        } catch (const cadre::Error &error) {
            // The failure message carries the written document, so a refusal can be traced to the
            // bytes that caused it.
            QFAIL(qPrintable(error.message() + "\n" + QString::fromUtf8(written)));
        }
        QCOMPARE(again.fields, allFields(record));
        QCOMPARE(again.family, record.family);
        QCOMPARE(again.extended, record.extended);

        // Edited again on top of what was written: values take the file's line ends.
        CadreRecord edited = randomRecord(random);
        // Giving edited the previous output as its source makes the writer edit that file instead
        // of starting fresh. Values may then take the file's line-end style, so they are compared
        // after folding to LF.
        edited.sourceLrmx = written;
        const CadreRecord third = cadre::readLrmx(cadre::writeLrmx(edited));
        QCOMPARE(withLfOnly(third.fields), withLfOnly(allFields(edited)));
        QCOMPARE(withLfOnly(third.family), withLfOnly(edited.family));
        QCOMPARE(third.extended, edited.extended);
    }
}

QTEST_GUILESS_MAIN(TstLrmx)
#include "tst_lrmx.moc"
