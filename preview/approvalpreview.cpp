#include "preview/approvalpreview.h"

#include "preview/formdocument.h"
#include "preview/formhtml.h"
#include "preview/previewphoto.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

namespace cadre {

namespace {

QImage photoOf(const BatchEntry &entry, bool fill)
{
    if (!entry.record)
        return {};
    return preparePreviewPhoto(entry.record->field(QStringLiteral("ZhaoPian")), fill);
}

} // namespace

ApprovalPreview::ApprovalPreview(const BatchEntry &entry, QWidget *parent, bool photoFill)
    : QTextBrowser(parent), m_entry(entry), m_photo(photoOf(entry, photoFill)),
      m_photoFill(photoFill)
{
    setObjectName(QStringLiteral("approvalPreview"));
    setAccessibleName(QStringLiteral("干部任免审批表预览"));
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: white; color: #222222; border: 1px "
                                 "solid #dce5f3; border-radius: 0; padding: 0; }"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ensurePolished(); // the frame width is the style sheet's border once polished
    setMaximumWidth(int(previewPageWidth) + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                    2 * frameWidth());
    renderForm(previewPageWidth);
}

ApprovalPreview::~ApprovalPreview() = default;

void ApprovalPreview::renderForm(double width)
{
    m_rendering = true;
    m_renderedWidth = width;
    const double fraction = m_keptShare >= 0 ? m_keptShare : scrollShare();
    m_keptShare = -1;
    usePreviewLayout(document(), width);
    setHtml(approvalFormHtml(m_entry, width, m_photo.size(), QDate::currentDate()));
    const int extended = m_entry.record ? m_entry.record->extended : 0;
    formatApprovalDocument(document(), width, extended);
    // The text edit adjusts its scroll range only when the new size reaches it later; the kept
    // share needs the new range now, the same one it will set.
    QScrollBar *bar = verticalScrollBar();
    const int height = int(std::ceil(document()->documentLayout()->documentSize().height()));
    bar->setRange(0, qMax(0, height - viewport()->height()));
    bar->setValue(int(std::lround(bar->maximum() * fraction)));
    m_rendering = false;
}

QVariant ApprovalPreview::loadResource(int type, const QUrl &url)
{
    if (type == QTextDocument::ImageResource && url.toString() == previewPhotoUrl() &&
        !m_photo.isNull())
        return m_photo;
    return {};
}

double ApprovalPreview::scrollShare() const
{
    const QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() <= bar->minimum())
        return 0;
    return double(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum());
}

void ApprovalPreview::resizeEvent(QResizeEvent *event)
{
    // The base class lays the old page out at the new width first, which moves the scroll bar.
    const double share = scrollShare();
    QTextBrowser::resizeEvent(event);
    const int width = viewport()->width();
    if (!m_rendering && width >= 1 && width != m_renderedWidth) {
        m_keptShare = share;
        renderForm(width);
    }
}

} // namespace cadre
