/*
 * Shows the approval-form preview in a modal dialog that steps through a list of table rows.
 * previewNavigation turns the visible rows into that list and a start position. runPreviewDialog
 * checks the list, clamps the position and runs a PreviewDialog until it is closed. The dialog
 * builds its widgets once; show then replaces the single ApprovalPreview for each person, taking
 * entries, the photo mode and document opening from the PreviewSource callbacks.
 */
#include "preview/previewdialog.h"

#include "preview/approvalpreview.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

namespace cadre {

namespace {

QPushButton *button(const QString &text, const QString &objectName, const QString &toolTip = {})
{
    auto *result = new QPushButton(text);
    result->setObjectName(objectName);
    result->setToolTip(toolTip);
    return result;
}

// Fill is the default; only a stored "keep" turns it off, and any other value means fill.
bool storedPhotoFill()
{
    return QSettings().value(QStringLiteral("photoMode"), QStringLiteral("fill")).toString() !=
           QLatin1String("keep");
}

// Lives on the stack of runPreviewDialog for one exec. Its widgets belong to m_dialog through the
// layouts, and m_preview is replaced on each show.
class PreviewDialog
{
public:
    PreviewDialog(QWidget *parent, const PreviewNavigation &navigation,
                  const PreviewSource &source);
    void run();

private:
    QHBoxLayout *topBar();
    QHBoxLayout *pageRow();
    QLabel *statusLabel();
    QDialogButtonBox *closeBox();
    void fitToScreen(QWidget *parent);
    void show(int position);
    void open(bool asWord);

    QDialog m_dialog;
    PreviewNavigation m_navigation;
    PreviewSource m_source;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QLabel *m_count = nullptr;
    QHBoxLayout *m_page = nullptr;
    QLabel *m_status = nullptr;
    ApprovalPreview *m_preview = nullptr;
};

// topBar, pageRow and statusLabel create the pointers that show uses, so show has to stay last
// here.
PreviewDialog::PreviewDialog(QWidget *parent, const PreviewNavigation &navigation,
                             const PreviewSource &source)
    : m_dialog(parent), m_navigation(navigation), m_source(source)
{
    m_dialog.setObjectName(QStringLiteral("approvalPreviewDialog"));
    m_dialog.setModal(true);
    fitToScreen(parent);
    auto *layout = new QVBoxLayout(&m_dialog);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->addLayout(topBar());
    auto *hint = new QLabel(QStringLiteral("A4 比例预览 · 导出文档的分页和字体以所选模板为准"));
    hint->setObjectName(QStringLiteral("muted"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addLayout(pageRow(), 1);
    layout->addWidget(statusLabel());
    layout->addWidget(closeBox());
    show(m_navigation.position);
}

void PreviewDialog::run()
{
    m_dialog.exec();
}

QHBoxLayout *PreviewDialog::topBar()
{
    m_previous = button(QStringLiteral("上一人"), QStringLiteral("previewPrevious"));
    m_next = button(QStringLiteral("下一人"), QStringLiteral("previewNext"));
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("previewPersonCount"));
    m_count->setAlignment(Qt::AlignCenter);
    QPushButton *word = button(
        QStringLiteral("使用 Word 软件打开"), QStringLiteral("previewOpenWord"),
        QStringLiteral("打开此人的 Word 文档；尚未导出的会先生成文档。\n"
                       "打开所用的程序（Word 或 WPS）可在设置中选择。"));
    QPushButton *lrmx = button(
        QStringLiteral("使用任免编辑器打开"), QStringLiteral("previewOpenLrmx"),
        QStringLiteral("打开此人的 LRMX 文档；尚未导出的会先生成文档。\n"
                       "需安装任免编辑器并关联 .lrmx 文件，或在设置中指定其程序路径。"));
    // The lambdas use m_dialog as their context, so they are disconnected with the dialog. Each
    // lambda also checks the bounds itself, apart from the button's enabled state.
    QObject::connect(m_previous, &QPushButton::clicked, &m_dialog, [this] {
        if (m_navigation.position > 0)
            show(m_navigation.position - 1);
    });
    QObject::connect(m_next, &QPushButton::clicked, &m_dialog, [this] {
        if (m_navigation.position + 1 < m_navigation.rows.size())
            show(m_navigation.position + 1);
    });
    QObject::connect(word, &QPushButton::clicked, &m_dialog, [this] { open(true); });
    QObject::connect(lrmx, &QPushButton::clicked, &m_dialog, [this] { open(false); });
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_previous);
    bar->addWidget(m_count);
    bar->addWidget(m_next);
    bar->addStretch();
    bar->addWidget(word);
    bar->addWidget(lrmx);
    return bar;
}

// Two stretches with nothing between them. show inserts each preview at index 1, between them,
// with stretch 100, so the page fills the row and stays centred.
QHBoxLayout *PreviewDialog::pageRow()
{
    m_page = new QHBoxLayout;
    m_page->setContentsMargins(0, 0, 0, 0);
    m_page->addStretch();
    m_page->addStretch();
    return m_page;
}

QLabel *PreviewDialog::statusLabel()
{
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("previewStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return m_status;
}

QDialogButtonBox *PreviewDialog::closeBox()
{
    auto *box = new QDialogButtonBox(QDialogButtonBox::Close);
    box->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    QObject::connect(box, &QDialogButtonBox::rejected, &m_dialog, &QDialog::reject);
    return box;
}

// Never larger than the form needs, and never beyond the screen the window is on.
void PreviewDialog::fitToScreen(QWidget *parent)
{
    // Example: an available area of 1366 x 768 gives 980 x 708. Without any screen the dialog
    // keeps its default size.
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    m_dialog.resize(qMin(available.width() - 40, 980), qMin(available.height() - 60, 940));
}

// The previous preview is deleted, which takes it out of the page row, so index 1 is again between
// the stretches. The photo mode is read again each time, so a changed setting applies to the next
// person shown. The status line is cleared so it holds only messages about the person shown.
void PreviewDialog::show(int position)
{
    m_navigation.position = position;
    const int row = m_navigation.rows.value(position);
    const BatchEntry entry = m_source.entry(row);
    m_dialog.setWindowTitle(QStringLiteral("任免审批表预览 · ") + entry.relativePath);
    delete m_preview;
    const bool fill = m_source.photoFill ? m_source.photoFill() : storedPhotoFill();
    m_preview = new ApprovalPreview(entry, nullptr, fill);
    m_page->insertWidget(1, m_preview, 100);
    m_count->setText(QStringLiteral("%1 / %2").arg(position + 1).arg(m_navigation.rows.size()));
    // Example: 3 rows at position 0 show "1 / 3", with only the next button enabled.
    m_previous->setEnabled(position >= 1);
    m_next->setEnabled(position + 1 < m_navigation.rows.size());
    m_status->clear();
}

// Passes the table row, not the list position, and the status label, which the callback can write
// to.
void PreviewDialog::open(bool asWord)
{
    if (m_source.openDocument)
        m_source.openDocument(m_navigation.rows.value(m_navigation.position), asWord, m_status);
}

} // namespace

// Example: 5 rows with rows 1 and 3 hidden and row 4 asked for give rows {0, 2, 4} at position 2.
// Asking for the hidden row 3 gives {3} alone at position 0, so that person is still shown, with
// no stepping.
PreviewNavigation previewNavigation(int rowCount, const std::function<bool(int)> &isHidden,
                                    int row)
{
    PreviewNavigation navigation;
    for (int r = 0; r < rowCount; ++r) {
        if (!isHidden(r))
            navigation.rows << r;
    }
    navigation.position = navigation.rows.indexOf(row);
    if (navigation.position < 0)
        navigation = PreviewNavigation{{row}, 0};
    return navigation;
}

// Returns without a dialog when there are no rows or no entry callback. Otherwise it clamps the
// position into the list (−1 with three rows becomes 0) and blocks until the dialog closes.
void runPreviewDialog(QWidget *parent, const PreviewNavigation &navigation,
                      const PreviewSource &source)
{
    if (navigation.rows.isEmpty() || !source.entry)
        return;
    PreviewNavigation start = navigation;
    start.position = qBound(0, start.position, start.rows.size() - 1);
    PreviewDialog(parent, start, source).run();
}

} // namespace cadre
