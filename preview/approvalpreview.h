#pragma once

#include "jobs/batchtypes.h"

#include <QImage>
#include <QTextBrowser>

namespace cadre {

// One batch entry shown as the two-page approval form on an A4-proportioned page: read-only,
// scaled down to narrower widths, never beyond the page's 794 pixels, with space on both sides
// when wider. Keeps its own copy of the entry; the only resource it resolves is the photo.
class ApprovalPreview : public QTextBrowser
{
    Q_OBJECT

public:
    // photoFill: the photo is cropped to the frame rather than kept whole (the photo setting).
    ApprovalPreview(const BatchEntry &entry, QWidget *parent = nullptr, bool photoFill = true);
    ~ApprovalPreview() override;

    // Builds and lays out the page for width, keeping the scroll position's share of the page.
    void renderForm(double width);

    // The prepared photo for an image request for "cadre-preview:photo"; nothing otherwise.
    QVariant loadResource(int type, const QUrl &url) override;

    double renderedWidth() const { return m_renderedWidth; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    double scrollShare() const;

    BatchEntry m_entry;
    QImage m_photo;
    bool m_photoFill;
    double m_renderedWidth = 0;
    bool m_rendering = false;
    double m_keptShare = -1; // taken before a resize moved the old page under the scroll bar
};

} // namespace cadre
