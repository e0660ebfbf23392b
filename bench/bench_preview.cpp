// One move of the preview dialog (a new preview: photo decoded and fitted, page built, laid out
// with its column widths, fitted labels and row heights) for a filled-in 4.0 record with a
// photo of about 150 KB, against a bare QTextDocument given the same HTML and laid out at the
// same width. Both run alternately in the same process; medians and the ratio are printed.

#include "preview/approvalpreview.h"
#include "preview/formdocument.h"
#include "preview/formhtml.h"
#include "preview/previewphoto.h"

#include "../tests/preview/samplerecords.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // The page is laid out for a 96-dpi device, whatever the screen: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    cadre::CadreRecord record = previewsamples::record(true);
    QByteArray photo;
    for (int quality = 95; quality > 10; quality -= 5) {
        photo = previewsamples::encoded(previewsamples::scannedPortrait(720, 960), "JPEG", quality);
        if (photo.size() <= 160 * 1024)
            break;
    }
    record.fields.insert("ZhaoPian", previewsamples::base64(photo));
    const cadre::BatchEntry entry = previewsamples::entry(record, "bench.lrmx");
    const QString html = cadre::approvalFormHtml(
        entry, 794, cadre::preparePreviewPhoto(record.field("ZhaoPian"), true).size(),
        QDate::currentDate());

    std::vector<double> moves;
    std::vector<double> baselines;
    std::vector<double> photos;
    std::vector<double> documents;
    QElapsedTimer timer;
    for (int round = 0; round < 30; ++round) {
        timer.start();
        {
            cadre::ApprovalPreview preview(entry, nullptr, true);
        }
        moves.push_back(timer.nsecsElapsed() / 1e6);
        timer.start();
        {
            QTextDocument document;
            document.setHtml(html);
            document.setTextWidth(794);
            document.documentLayout()->documentSize();
        }
        baselines.push_back(timer.nsecsElapsed() / 1e6);
        timer.start();
        const QImage prepared = cadre::preparePreviewPhoto(record.field("ZhaoPian"), true);
        photos.push_back(timer.nsecsElapsed() / 1e6);
        timer.start();
        {
            QTextDocument document;
            cadre::usePreviewLayout(&document, 794);
            document.setHtml(html);
            cadre::formatApprovalDocument(&document, 794, record.extended);
            document.documentLayout()->documentSize();
        }
        documents.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("photo %d bytes\n", int(photo.size()));
    std::printf("preview move: %.2f ms (median of %d)\n", median(moves), int(moves.size()));
    std::printf("baseline (bare QTextDocument, same HTML, width 794): %.2f ms\n", median(baselines));
    std::printf("ratio: %.2f\n", median(moves) / median(baselines));
    std::printf("of the move: photo %.2f ms, page document (formats, measuring, row heights) "
                "%.2f ms\n",
                median(photos), median(documents));
    return 0;
}
