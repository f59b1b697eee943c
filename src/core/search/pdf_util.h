#pragma once

#include "base/search_text.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

// A content search waiting for the index to reach a PDF.
struct PdfSearchObject {
    QString pdfFile;
    QString text;
    QString txtPath;
    std::optional<QString> md5;
};

// Answers content searches of PDFs that the index has not reached yet: each
// looks at the PDF's pages as the running index run extracts them, in
// reading order, and is answered yes at the first page that holds the text
// (of those it saw: it may join while the PDF is under way);
// otherwise when the run publishes its PDF (or the run ends), from the
// cache.
class PdfUtil : public QObject {
    Q_OBJECT
public:
    static PdfUtil &instance();

    // Yes when the PDF's text holds the search text. Waits for the index
    // when the cache is not current; answers no when no run can reach the
    // PDF, when the PDF cannot be read, or when the queue is disposed.
    static QCoro::Task<bool> pdfFileContainsText(PdfSearchObject object);
    // The same with the page of the first match.
    static QCoro::Task<SearchText::Found> pdfFindText(PdfSearchObject object);

    void joinQueue(PdfSearchObject object, std::shared_ptr<QPromise<SearchText::Found>> answer);
    // Answers no to every waiting search and stops listening.
    void dispose();
    int waiting() const;

private:
    PdfUtil();
    struct Waiter {
        PdfSearchObject search;
        std::shared_ptr<QPromise<SearchText::Found>> answer;
        // The search text folded, and what the pages seen so far leave to
        // search: the end of the text where a match may begin that the next
        // pages complete, and the page breaks before it.
        QString wanted;
        QString tail;
        int breaksBeforeTail = 0;
        // It has seen pages of the PDF.
        bool following = false;
    };
    void _addListener();
    void _onFileDone(const QString &path);
    void _onPages(const QString &path, int firstPage, const QString &text);
    void _onListenerDone();
    // Answers from the cache when it is current, else no.
    static void answerFromCache(Waiter waiter);

    QHash<QString, std::vector<Waiter>> _queue;
    QMetaObject::Connection _fileDone;
    QMetaObject::Connection _runEnded;
    QMetaObject::Connection _pages;
};
