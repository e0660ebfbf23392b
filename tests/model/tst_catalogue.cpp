#include "model/cadrerecord.h"

#include <QtTest>

class TstCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void keysAndLabelsAreUnambiguous();
    void extensionKeysCloseTheCatalogue();
    void versionText();
};

void TstCatalogue::keysAndLabelsAreUnambiguous()
{
    // The Word reader maps a label to one key and the writer an element name to one field.
    QSet<QString> keys;
    QSet<QString> labels;
    for (const cadre::FieldInfo &field : cadre::fieldCatalogue()) {
        QVERIFY2(!keys.contains(field.key), qPrintable(field.key));
        keys.insert(field.key);
        if (!field.wordLabel.isEmpty()) {
            QVERIFY2(!labels.contains(field.wordLabel), qPrintable(field.wordLabel));
            labels.insert(field.wordLabel);
        }
        QCOMPARE(cadre::fieldInfo(field.key), &field);
    }
    QCOMPARE(keys.size(), 35);
    QCOMPARE(cadre::fieldInfo("NoSuchKey"), nullptr);
    QCOMPARE(cadre::familyFieldKeys(), QStringList({"ChengWei", "XingMing", "ChuShengRiQi",
                                                    "ZhengZhiMianMao", "GongZuoDanWeiJiZhiWu"}));
}

void TstCatalogue::extensionKeysCloseTheCatalogue()
{
    // The writer appends the extension elements after the others of the older version.
    const QStringList keys = cadre::lrmxFieldKeys();
    QCOMPARE(keys.mid(33), cadre::extensionFieldKeys());
    QCOMPARE(keys.first(), QString("XingMing"));
    QCOMPARE(keys.at(32), QString("Version"));
}

void TstCatalogue::versionText()
{
    QCOMPARE(cadre::lrmxVersionFor(1), QString("4.0"));
    QCOMPARE(cadre::lrmxVersionFor(0), QString("3.0"));
}

QTEST_GUILESS_MAIN(TstCatalogue)
#include "tst_catalogue.moc"
