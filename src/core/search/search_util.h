#pragma once

#include "base/live_instance.h"
#include "books/file.h"
#include "search/pdf_text.h"
#include "search/pdf_text_extraction.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <cstddef>
#include <memory>
#include <optional>

// The background index of PDF text: it walks the PDFs of the signed-in
// user's books and extracts each one's text into its cache (TextCache), the
// pages of each PDF on as many workers as the machine has cores
// (PdfTextExtraction), so content searches only read text. It runs while the search page is open (`enable`) or while the user
// lets it run in the background (`allowBackgroundRunning`); a run is started
// by the synchronisation, the search page and searches that wait for it.
// The program's CoreServices owns the one index; a test that makes its own
// core starts with both switches off.
class SearchUtil : public QObject, public LiveInstance<SearchUtil> {
    Q_OBJECT
public:
    // PDFs this large or larger are never extracted.
    static constexpr qint64 maxPdfSize = 31457280;

    SearchUtil();
    // A run under way stops at its next step; the extraction of the PDF at
    // hand is waited for, so nothing writes a cache after the index is gone.
    ~SearchUtil() override;

    // The index that lives now (a CoreServices holds it).
    static SearchUtil &instance();

    bool enable() const { return _enable; }
    // True starts a run.
    void setEnable(bool value);
    bool allowBackgroundRunning() const { return _allowBackgroundRunning; }
    // A change is written to the Config entry "pdfIndex"; true starts a run.
    void setAllowBackgroundRunning(bool value);
    bool running() const { return _running; }

    // One run over every PDF; does nothing while another runs or while
    // neither switch is on. A PDF that cannot be read, or is too large, is
    // remembered and skipped; one whose helper hangs or dies is skipped for
    // this run only. Either way the run goes on with the next.
    QCoro::Task<> startSearchIndexForPdfs();

    // PDFs whose caches are checked on a worker at a time; the event loop
    // runs between slices.
    static constexpr std::size_t checkSlice = 256;

    // How the PDFs' pages are extracted (the helper, the workers); set
    // before a run starts.
    PdfTextExtraction::Options extraction = PdfTextExtraction::defaults();

signals:
    // The run has dealt with this PDF (indexed, current already, skipped).
    void pathDone(const QString &pdfPath);
    // More of a PDF's text, in reading order, while the run extracts it:
    // folded, as its cache will hold it; it begins with a page break unless
    // `firstPage` (from 0) is the first page.
    void pagesExtracted(const QString &pdfPath, int firstPage, const QString &text);
    // The run is over; a new one may start.
    void runEnded();

private:
    // Extracts the PDFs of a slice, publishing each as its cache is done.
    QCoro::Task<> _runSearchIndexForPdfs(std::vector<PdfIndexObject> jobs);
    // The switches went off: the run stops after the PDFs under way.
    void stopIfIdle();
    void publish(const File &file);
    // The extraction a PDF needs; none when it is skipped. Touches only the
    // file and its cache: called on a worker.
    static std::optional<PdfIndexObject> extractionFor(const File &file);
    bool mayGoOn() const { return _allowBackgroundRunning || _enable; }

    bool _running = false;
    // The run's flags, shared with its workers.
    std::shared_ptr<PdfTextExtraction::Control> _control;
    bool _enable = false;
    bool _allowBackgroundRunning = false;
};
