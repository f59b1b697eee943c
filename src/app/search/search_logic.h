#pragma once

#include "app/search/search_ports.h"
#include "app/search/search_page_model.h"
#include "books/file_or_web_section.h"
#include "search/file_content_matching.h"

#include <QPointer>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// The operations of the search page: book, section and file searches, the
// history, the background index switch and opening a result. Only the
// newest search may change the results: each one carries a generation and
// answers of older ones are dropped.
class SearchLogic {
public:
    const SearchPorts &hooks() const { return _hooks; }

    // File checks running at once.
    static constexpr int maxParallelChecks = 8;

    explicit SearchLogic(SearchPageModel *model, SearchPorts hooks = {}) : _model(model), _hooks(std::move(hooks)) {}

    // The page opened: the index runs while it is open.
    void opened();
    // The page closed: the index may stop, waiting searches are answered,
    // checks still running end without touching the page.
    void closed();

    void fieldChanged(const QString &text);
    // The page (and this logic) may be gone when a step comes back: the
    // steps hold the model through a QPointer, never this object.
    QCoro::Task<> startSearch(QString text) { return startSearch(_model, std::move(text)); }
    static QCoro::Task<> startSearch(QPointer<SearchPageModel> model, QString text);
    static QCoro::Task<> runBookSearch(QPointer<SearchPageModel> model, quint64 generation);
    static QCoro::Task<> runSectionSearch(QPointer<SearchPageModel> model, quint64 generation);
    static QCoro::Task<> startFileSearch(QPointer<SearchPageModel> model, QString text, quint64 generation);
    QCoro::Task<> clearHistory();
    // The background switch: on only after the user confirms.
    QCoro::Task<> setBackgroundIndex(bool on);
    // A result tapped.
    QCoro::Task<> openBook(BookPtr book);
    QCoro::Task<> openSection(SectionsPtr section);
    QCoro::Task<> openFile(FilePtr file);

    static QString backgroundWarning();

private:
    struct FileRun;
    static QCoro::Task<> checkFiles(QPointer<SearchPageModel> model, std::shared_ptr<FileRun> run);
    // Starts the checks of PDFs that wait for the index, a few per turn of
    // the loop; none of them holds a lane.
    static QCoro::Task<> checkWaiting(QPointer<SearchPageModel> model, std::shared_ptr<FileRun> run,
                                      std::vector<SearchFileObject> waiting);
    static QCoro::Task<> checkOne(QPointer<SearchPageModel> model, std::shared_ptr<FileRun> run, SearchFileObject check);
    static void report(SearchPageModel &model, const FilePtr &file, const FileContentMatching::Match &match);
    static void scanEnded(SearchPageModel &model);
    static bool current(const QPointer<SearchPageModel> &model, quint64 generation)
    {
        return model && model->generation == generation;
    }

    QPointer<SearchPageModel> _model;
    SearchPorts _hooks;
};
