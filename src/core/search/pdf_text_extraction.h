#pragma once

#include "search/pdf_text.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

// Extracts the text of PDFs into their caches on several workers at once:
// every PDF is cut into runs of pages, handed out in reading order to the
// workers (each talking to a helper process of its own, see
// PdfTextPages), and written to its cache in reading order as the runs come
// back, so a waiting search can look at the first pages before the last
// ones are done. Runs of the next PDFs are handed out while the last runs of
// one are still under way, so small PDFs keep every worker busy too. At most
// a few runs per worker are held in memory, whatever the PDFs' sizes.
class PdfTextExtraction {
public:
    struct Options {
        // The helper program; empty: the pages are extracted in this
        // process (where the PDF library does one thing at a time). With a
        // helper, the program never parses a PDF itself: the pages are
        // counted by a helper too.
        QString helper;
        int workers = 1;
        int pagesPerRun = 16;
        // A helper that has not answered a request within this time is
        // ended; its PDF counts as unreadable for this run only (no cache
        // is written, the next run tries it again) and the run goes on.
        std::chrono::milliseconds answerTimeout{60000};
        // The most bytes of text taken from a helper for one request; a
        // larger reply ends the helper and its PDF counts as unreadable.
        qint64 maxReplyBytes = 64 * 1024 * 1024;
        // A helper with no work for this long is ended, giving back all the
        // memory it grew to; the next request starts a new one.
        std::chrono::milliseconds idleRelease{5000};
    };
    // The helper beside the program (or the one this build made) and a
    // worker per core; without a helper, one worker in this process.
    static Options defaults();
    static QString helperPath();

    // Shared with whoever starts a run, read by the workers.
    struct Control {
        // Start no further PDF; the ones under way are finished.
        std::atomic<bool> stop{false};
        // Drop everything at once; no cache is written after this.
        std::atomic<bool> cancel{false};
    };

    // Called on the worker that writes the caches, in reading order.
    struct Listener {
        // More of jobs[job]'s text, as written to its cache: it begins with
        // a page break unless `firstPage` is 0.
        std::function<void(std::size_t job, int firstPage, const QString &text)> pages;
        // jobs[job] is dealt with: its cache written (true), or not
        // extracted (false): recorded as unreadable, or, when its helper
        // died or did not answer, left for the next run.
        std::function<void(std::size_t job, bool extracted)> done;
    };

    // Blocking: call it on a worker of WorkerPool::PdfText, which must have
    // room for `workers` more. Returns the number of jobs dealt with, fewer
    // than all when stopped or cancelled.
    static std::size_t run(const std::vector<PdfIndexObject> &jobs, const Options &options, const Control &control,
                           const Listener &listener);
};
