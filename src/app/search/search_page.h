#pragma once

#include "app/search/search_logic.h"
#include "app/search/search_page_model.h"

#include <QElapsedTimer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QStringListModel;
class QToolButton;
class QPushButton;
class QScrollArea;
class SearchResultList;
class SearchResultView;
class SpinnerRing;

// The search page: books by title and description, sections by their
// texts, and files by name, title and content, searched at once. The Recent
// view lists the history and the background index switch; the result view
// shows three groups of tiles.
class SearchPage : public QWidget {
    Q_OBJECT
public:
    // hooks: where results lead (the shell's wiring hands them in).
    explicit SearchPage(QStringList history, SearchPorts hooks = {}, QWidget *parent = nullptr);
    ~SearchPage() override;

    SearchPageModel *model() const { return _model; }
    SearchLogic &logic() { return _logic; }

    QLineEdit *field() const { return _field; }
    QPushButton *searchButton() const { return _searchButton; }
    QCheckBox *backgroundSwitch() const { return _background; }
    QListView *historyView() const { return _historyView; }
    QPushButton *clearButton() const { return _clear; }
    bool showsResults() const;
    SearchResultView *resultView(int group) const;
    QToolButton *showAllButton(int group) const;
    QLabel *groupStatus(int group) const;
    QLabel *filesLeftLabel() const { return _filesLeft; }

signals:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Group;
    QWidget *buildRecent();
    QWidget *buildResults();
    void refresh();
    void submit();
    void activate(int group, const QModelIndex &index);

    SearchPageModel *_model;
    SearchLogic _logic;
    QLineEdit *_field = nullptr;
    QPushButton *_searchButton = nullptr;
    QStackedWidget *_body = nullptr;
    QScrollArea *_results = nullptr;
    QCheckBox *_background = nullptr;
    QListView *_historyView = nullptr;
    QStringListModel *_historyModel = nullptr;
    QPushButton *_clear = nullptr;
    QLabel *_filesLeft = nullptr;
    SpinnerRing *_spinner = nullptr;
    std::vector<std::unique_ptr<Group>> _groups;
    QElapsedTimer _lastOpen;
};
