/*
 * Tests the modal approval-table preview dialog over a fixed set of six sample rows, plus the
 * helper that turns a visibility test and a starting row into the list of rows to page through.
 * Each dialog test goes through runDialog, which opens the dialog and hands it to a check lambda
 * once it shows. entryOf supplies the rows, and recording callbacks stand in for opening documents
 * and for the photo question. The checks read state back from the widgets through their object
 * names.
 */
#include "preview/previewdialog.h"

#include "preview/approvalpreview.h"

#include "samplerecords.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace {

// One call to the openDocument callback, kept so tests can check which row was opened and in which
// program.
struct Opened
{
    // Row index passed to openDocument, not the position within the navigation list.
    int row;
    // True for the Word button, false for the editor button.
    bool asWord;
};

// Six rows; row 2 has no record.
cadre::BatchEntry entryOf(int row)
{
    // Row 2 is a failed entry with only a path, status and message, so the dialog must handle an
    // entry without a record.
    if (row == 2) {
        cadre::BatchEntry failed;
        failed.relativePath = "b/坏.docx";
        failed.status = cadre::Failed;
        failed.message = "无法读取";
        return failed;
    }
    // Odd rows get one sample record and even rows the other; the photo field is then emptied and
    // the name set to 人员N so shownName can tell which row is displayed.
    cadre::CadreRecord record = previewsamples::record(row % 2 == 1);
    record.fields.insert("ZhaoPian", QString());
    record.fields.insert("XingMing", QStringLiteral("人员%1").arg(row));
    return previewsamples::entry(record, QStringLiteral("a/人员%1.lrmx").arg(row));
}

// Runs the dialog and hands it to act once it shows; whatever act leaves open is closed, so
// that a failed check cannot leave the test waiting in the dialog's event loop.
void runDialog(const cadre::PreviewNavigation &navigation,
               const std::function<void(QDialog *)> &act, QList<Opened> *opened = nullptr,
               int *photoQuestions = nullptr)
{
    // A zero-delay timer fires only once the dialog's own event loop runs, so the active modal
    // widget is then the dialog; the lambda captures locals by reference, which holds because
    // runPreviewDialog returns only after the dialog closes.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        act(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    cadre::PreviewSource source;
    source.entry = entryOf;
    // The status text names the program and a fake output path ending in the row, so tests can
    // check which row a button acted on.
    source.openDocument = [&](int row, bool asWord, QLabel *status) {
        if (opened)
            opened->append({row, asWord});
        status->setText(QStringLiteral("已请求使用%1打开：/out/%2")
                            .arg(asWord ? "Word 软件" : "任免编辑器")
                            .arg(row));
    };
    // Counts how often the dialog asks about filling photos and always answers yes.
    source.photoFill = [&] {
        if (photoQuestions)
            ++*photoQuestions;
        return true;
    };
    cadre::runPreviewDialog(nullptr, navigation, source);
}

// Warns with the object name when the child is missing, so a failed lookup shows in the log which
// widget it was.
template <typename T> T *find(QDialog *dialog, const QString &name)
{
    T *widget = dialog->findChild<T *>(name);
    if (!widget)
        qWarning("no %s", qPrintable(name));
    return widget;
}

QString count(QDialog *dialog)
{
    return find<QLabel>(dialog, "previewPersonCount")->text();
}

QString shownName(QDialog *dialog)
{
    // Static so the pattern is compiled once; the first 人员N in the preview text is the displayed
    // person.
    static const QRegularExpression name(QStringLiteral("人员\\d+"));
    return name.match(dialog->findChild<cadre::ApprovalPreview *>()->toPlainText()).captured();
}

} // namespace

// Each slot with a _data partner runs once per row added there.
class TstPreviewDialog : public QObject
{
    Q_OBJECT

private slots:
    void navigationList_data();
    void navigationList();
    void layoutAndTexts();
    void pagesThroughTheVisibleRows();
    void buttonStates_data();
    void buttonStates();
    void openButtons();
    void entryWithoutRecord();
    void sizeFitsTheScreen();
};

void TstPreviewDialog::navigationList_data()
{
    QTest::addColumn<QList<int>>("hidden");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("position");
    // With nothing hidden every row is listed and the start row is its own position.
    QTest::newRow("no search") << QList<int>{} << 3 << QList<int>{0, 1, 2, 3, 4, 5} << 3;
    // Hiding 0, 2 and 5 leaves {1, 3, 4}; row 3 is at index 1 there.
    QTest::newRow("search active") << QList<int>{0, 2, 5} << 3 << QList<int>{1, 3, 4} << 1;
    // A start row that is itself hidden comes back as the only entry, so the dialog still has
    // something to show.
    QTest::newRow("hidden row alone") << QList<int>{0, 2, 5} << 2 << QList<int>{2} << 0;
    QTest::newRow("last visible") << QList<int>{5} << 4 << QList<int>{0, 1, 2, 3, 4} << 4;
}

void TstPreviewDialog::navigationList()
{
    QFETCH(QList<int>, hidden);
    QFETCH(int, row);
    QFETCH(QList<int>, rows);
    QFETCH(int, position);
    const cadre::PreviewNavigation navigation =
        cadre::previewNavigation(6, [&](int r) { return hidden.contains(r); }, row);
    QCOMPARE(navigation.rows, rows);
    QCOMPARE(navigation.position, position);
}

void TstPreviewDialog::layoutAndTexts()
{
    // Set inside the lambda so the test fails if the dialog never became the active modal widget.
    bool ran = false;
    runDialog({{0, 1}, 0}, [&](QDialog *dialog) {
        ran = true;
        QCOMPARE(dialog->objectName(), QString("approvalPreviewDialog"));
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QString("任免审批表预览 · a/人员0.lrmx"));
        QCOMPARE(find<QPushButton>(dialog, "previewPrevious")->text(), QString("上一人"));
        QCOMPARE(find<QPushButton>(dialog, "previewNext")->text(), QString("下一人"));
        QCOMPARE(find<QPushButton>(dialog, "previewOpenWord")->text(), QString("使用 Word 软件打开"));
        QCOMPARE(find<QPushButton>(dialog, "previewOpenLrmx")->text(), QString("使用任免编辑器打开"));
        QVERIFY(!find<QPushButton>(dialog, "previewOpenWord")->toolTip().isEmpty());
        QVERIFY(!find<QPushButton>(dialog, "previewOpenLrmx")->toolTip().isEmpty());
        QCOMPARE(find<QLabel>(dialog, "muted")->text(),
                 QString("A4 比例预览 · 导出文档的分页和字体以所选模板为准"));
        QLabel *status = find<QLabel>(dialog, "previewStatus");
        QCOMPARE(status->textFormat(), Qt::PlainText);
        QVERIFY(status->wordWrap());
        QVERIFY(status->textInteractionFlags() & Qt::TextSelectableByMouse);
        QDialogButtonBox *box = dialog->findChild<QDialogButtonBox *>();
        QCOMPARE(box->button(QDialogButtonBox::Close)->text(), QString("关闭"));
        // Clicking Close must hide the dialog itself, so runDialog's reject fallback is not what
        // passes this check.
        box->button(QDialogButtonBox::Close)->click();
        QVERIFY(!dialog->isVisible());
    });
    QVERIFY(ran);
}

void TstPreviewDialog::pagesThroughTheVisibleRows()
{
    int photoQuestions = 0;
    // Hiding rows 0 and 5 leaves {1, 2, 3, 4}; starting at row 3 puts the counter at 3 of 4.
    runDialog(cadre::previewNavigation(6, [](int r) { return r == 0 || r == 5; }, 3),
              [&](QDialog *dialog) {
                  QCOMPARE(count(dialog), QString("3 / 4"));
                  QCOMPARE(shownName(dialog), QString("人员3"));
                  find<QPushButton>(dialog, "previewNext")->click();
                  QCOMPARE(count(dialog), QString("4 / 4"));
                  QCOMPARE(shownName(dialog), QString("人员4"));
                  QCOMPARE(dialog->windowTitle(), QString("任免审批表预览 · a/人员4.lrmx"));
                  // Next is already at the last row, so the counter stays at 4 / 4.
                  find<QPushButton>(dialog, "previewNext")->click();
                  QCOMPARE(count(dialog), QString("4 / 4"));
                  // Three steps back from row 4 pass rows 3 and 2 (the failed entry) and end on
                  // row 1.
                  for (int i = 0; i < 3; ++i)
                      find<QPushButton>(dialog, "previewPrevious")->click();
                  QCOMPARE(count(dialog), QString("1 / 4"));
                  QCOMPARE(shownName(dialog), QString("人员1"));
                  // Paging reuses the one preview widget instead of adding one per row.
                  QCOMPARE(dialog->findChildren<cadre::ApprovalPreview *>().size(), 1);
              },
              nullptr, &photoQuestions);
    // Five is how often the dialog is expected to ask about photos over this walk; every displayed
    // sample has an empty photo field.
    QCOMPARE(photoQuestions, 5);
}

void TstPreviewDialog::buttonStates_data()
{
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");
    QTest::addColumn<QString>("counter");
    // The counter is position plus one over the list size; previous is off at position 0 and next
    // at the last index.
    QTest::newRow("first") << QList<int>{1, 3, 4} << 0 << false << true << "1 / 3";
    QTest::newRow("middle") << QList<int>{1, 3, 4} << 1 << true << true << "2 / 3";
    QTest::newRow("last") << QList<int>{1, 3, 4} << 2 << true << false << "3 / 3";
    QTest::newRow("single") << QList<int>{4} << 0 << false << false << "1 / 1";
}

void TstPreviewDialog::buttonStates()
{
    QFETCH(QList<int>, rows);
    QFETCH(int, position);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    QFETCH(QString, counter);
    runDialog({rows, position}, [&](QDialog *dialog) {
        QCOMPARE(find<QPushButton>(dialog, "previewPrevious")->isEnabled(), previous);
        QCOMPARE(find<QPushButton>(dialog, "previewNext")->isEnabled(), next);
        QCOMPARE(count(dialog), counter);
    });
}

void TstPreviewDialog::openButtons()
{
    QList<Opened> opened;
    // Position 1 in {1, 3, 4} is row 3, so Word opens /out/3; after Next the status is cleared and
    // the editor opens row 4.
    runDialog({{1, 3, 4}, 1},
              [&](QDialog *dialog) {
                  QLabel *status = find<QLabel>(dialog, "previewStatus");
                  find<QPushButton>(dialog, "previewOpenWord")->click();
                  QCOMPARE(status->text(), QString("已请求使用Word 软件打开：/out/3"));
                  find<QPushButton>(dialog, "previewNext")->click();
                  QCOMPARE(status->text(), QString());
                  find<QPushButton>(dialog, "previewOpenLrmx")->click();
                  QCOMPARE(status->text(), QString("已请求使用任免编辑器打开：/out/4"));
              },
              &opened);
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened[0].row, 3);
    QVERIFY(opened[0].asWord);
    QCOMPARE(opened[1].row, 4);
    QVERIFY(!opened[1].asWord);
}

void TstPreviewDialog::entryWithoutRecord()
{
    QList<Opened> opened;
    // Starting on row 2, the failed entry, the preview shows the can't-preview text, yet the Word
    // button stays enabled and still passes row 2 on.
    runDialog({{1, 2, 3}, 1},
              [&](QDialog *dialog) {
                  QVERIFY(dialog->findChild<cadre::ApprovalPreview *>()->toPlainText().startsWith(
                      "暂无法预览任免审批表"));
                  QPushButton *word = find<QPushButton>(dialog, "previewOpenWord");
                  QVERIFY(word->isEnabled());
                  word->click();
              },
              &opened);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].row, 2);
}

void TstPreviewDialog::sizeFitsTheScreen()
{
    // The expected size is the screen's available size less 40 by 60, capped at 980 by 940; an
    // available area of 1366 by 728 gives 980 by 668.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    runDialog({{1}, 0}, [&](QDialog *dialog) {
        QCOMPARE(dialog->size(), QSize(qMin(available.width() - 40, 980),
                                       qMin(available.height() - 60, 940)));
        QVERIFY(dialog->width() <= 980 && dialog->height() <= 940);
    });
}

QTEST_MAIN(TstPreviewDialog)
#include "tst_previewdialog.moc"
