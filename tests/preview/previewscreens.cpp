// Saves screens of the preview dialog for a 3.0 and a 4.0 record into a folder: the dialog as
// it opens, and scrolled to the second page. Run under Xvfb with a screen of at least
// 1100 x 1060, so that the dialog takes its full size:
//   xvfb-run -s "-screen 0 1280x1080x24" preview-screens docs/screens

#include "preview/approvalpreview.h"
#include "preview/previewdialog.h"

#include "samplerecords.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>

namespace {

void grab(QDialog *dialog, const QString &path)
{
    QApplication::processEvents();
    if (!dialog->grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    for (bool extended : {false, true}) {
        const QString version = extended ? QStringLiteral("4.0") : QStringLiteral("3.0");
        const cadre::BatchEntry entry = previewsamples::entry(previewsamples::record(extended),
                                                              "规划局/张三-" + version + ".lrmx");
        QTimer::singleShot(300, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            grab(dialog, folder.filePath("preview-" + version + ".png"));
            auto *preview = dialog->findChild<cadre::ApprovalPreview *>();
            QScrollBar *bar = preview->verticalScrollBar();
            bar->setValue(bar->maximum());
            grab(dialog, folder.filePath("preview-" + version + "-page-2.png"));
            dialog->reject();
        });
        cadre::runPreviewDialog(nullptr, {{0, 1, 2}, 1},
                                {[&](int) { return entry; }, {}, [] { return true; }});
    }
    return 0;
}
