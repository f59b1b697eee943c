/*
 * Builds the widgets of the search page and redraws them from a shared SearchPageModel. Input goes
 * to SearchLogic as calls; the model answers with its changed signal, and refresh() then copies
 * its state into the widgets. A stack holds the Recent view at index 0 and the results at index 1,
 * and the model's searchText decides which one shows. refresh() touches widgets of both views, so
 * both must be built before it first runs. Group numbers 0, 1 and 2 mean books, sections and files
 * throughout.
 */
#include "app/search/search_page.h"

#include "app/kit/controls/action_button.h"
#include "app/kit/controls/spinner_ring.h"
#include "app/search/search_result_list.h"
#include "l10n/app_localizations.h"
#include "search/search_util.h"
#include "base/async.h"

#include <QCheckBox>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The line has no parent yet; the layout it is added to hands it to a widget, which then deletes
// it.
QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #DDDDDD;"));
    line->setFixedHeight(1);
    return line;
}

// A double click activates an item too; a tap is already handled as a
// click, so only Enter counts as activation.
bool byKeyboard() { return QGuiApplication::mouseButtons() == Qt::NoButton; }

QLabel *heading(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; color: #333333;"));
    return label;
}
} // namespace

// Pointers to the widgets of one result group. The record owns none of them: the list is a child
// of the page and the others go to the scroll area's content through its layouts, so Qt's parent
// tree deletes them.
struct SearchPage::Group {
    SearchResultList *list = nullptr;
    SearchResultView *view = nullptr;
    QToolButton *toggle = nullptr;
    QLabel *status = nullptr;
};

// _model is declared before _logic in the class, so it is set by the time the logic is built on
// it. The model is a child of the page and lives until the page's child objects are deleted.
SearchPage::SearchPage(QStringList history, SearchPorts hooks, QWidget *parent)
    : QWidget(parent), _model(new SearchPageModel(std::move(history), this)), _logic(_model, std::move(hooks))
{
    setObjectName(QStringLiteral("searchPage"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // The palette is a copy, so only this page turns white. It takes effect because the background
    // is filled automatically.
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The app bar: back, the field and "Search".
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("searchAppBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 6, 12, 6);
    auto *back = actionButton(QStringLiteral(":/icons/back.svg"), tr("Back"));
    connect(back, &QToolButton::clicked, this, &SearchPage::closeRequested);
    row->addWidget(back);
    _field = new QLineEdit;
    _field->setObjectName(QStringLiteral("searchField"));
    _field->setFixedHeight(40);
    _field->setFrame(false);
    _field->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-bottom: 1px solid #BBBBBB; font-size: 16px; }"));
    _field->setClearButtonEnabled(true);
    row->addWidget(_field, 1);
    _searchButton = new QPushButton(tr("Search"));
    _searchButton->setObjectName(QStringLiteral("searchButton"));
    _searchButton->setFlat(true);
    row->addWidget(_searchButton);
    column->addWidget(bar);
    column->addWidget(divider());

    // The order of these two calls fixes the indexes that refresh() and showsResults() rely on:
    // Recent is 0, the results are 1.
    _body = new QStackedWidget;
    _body->addWidget(buildRecent());
    _body->addWidget(buildResults());
    column->addWidget(_body, 1);

    // textChanged also fires when code sets the text, so a history entry put into the field
    // reaches fieldChanged() just as typing does.
    connect(_field, &QLineEdit::textChanged, this, [this](const QString &text) { _logic.fieldChanged(text); });
    connect(_field, &QLineEdit::returnPressed, this, &SearchPage::submit);
    connect(_searchButton, &QPushButton::clicked, this, &SearchPage::submit);
    connect(_model, &SearchPageModel::changed, this, &SearchPage::refresh);
    // Giving the page the focus puts the cursor into the field.
    setFocusProxy(_field);

    // The logic opens after the widgets exist and the changed signal is connected, so a change
    // announced from here on can be drawn. The refresh() after it draws the first state even if
    // nothing was announced.
    _logic.opened();
    refresh();
}

// The body runs before the members and child objects go, so closed() still finds the model alive.
// The destructor is defined here because the vector of unique_ptr needs the full Group type to
// delete its entries.
SearchPage::~SearchPage() { _logic.closed(); }

// Builds the view shown while no search text is set: the background switch, a hint and the
// history. It fills _background, _historyModel and _historyView, which refresh() uses without a
// null check.
QWidget *SearchPage::buildRecent()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 8, 16, 8);
    auto *switchRow = new QHBoxLayout;
    switchRow->addStretch(1);
    _background = new QCheckBox(tr("Enable background PDF index"));
    _background->setObjectName(QStringLiteral("backgroundIndexSwitch"));
    // Right to left puts the box to the right of its label.
    _background->setLayoutDirection(Qt::RightToLeft);
    switchRow->addWidget(_background);
    column->addLayout(switchRow);
    // Only a click by the user asks; redraws set the box without a signal.
    connect(_background, &QCheckBox::clicked, this, [this](bool on) {
        // The click has already flipped the box, so it is put back to the stored setting until the
        // logic has decided. From off, a click passes on = true while the box shows off again; a
        // later refresh() reads the setting anew. setChecked() does not emit clicked, so this
        // cannot call itself.
        _background->setChecked(SearchUtil::instance().allowBackgroundRunning());
        fireAndForget(_logic.setBackgroundIndex(on));
    });
    auto *hint = new QLabel(tr("You can search Book, Section title and description, local files content (Web content excluded)"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #666666;"));
    column->addWidget(hint);
    column->addWidget(divider());
    auto *recentRow = new QHBoxLayout;
    recentRow->addWidget(heading(tr("Recent")));
    recentRow->addStretch(1);
    _clear = new QPushButton(tr("Clear Search History"));
    _clear->setObjectName(QStringLiteral("clearHistory"));
    _clear->setFlat(true);
    connect(_clear, &QPushButton::clicked, this, [this] { fireAndForget(_logic.clearHistory()); });
    recentRow->addWidget(_clear);
    column->addLayout(recentRow);
    column->addWidget(divider());
    _historyModel = new QStringListModel(this);
    _historyView = new QListView;
    _historyView->setObjectName(QStringLiteral("searchHistory"));
    _historyView->setModel(_historyModel);
    _historyView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _historyView->setFrameShape(QFrame::NoFrame);
    _historyView->setStyleSheet(QStringLiteral("QListView::item { padding: 10px 4px; border-bottom: 1px solid #EEEEEE; }"));
    // The text is copied out of the index first: setting the field and starting a search can lead
    // to refresh(), which may replace the history list and leave the index stale.
    const auto runEntry = [this](const QModelIndex &index) {
        const QString text = index.data().toString();
        _field->setText(text);
        fireAndForget(_logic.startSearch(text));
    };
    connect(_historyView, &QListView::clicked, this, runEntry);
    connect(_historyView, &QListView::activated, this, [runEntry](const QModelIndex &index) {
        if (byKeyboard())
            runEntry(index);
    });
    column->addWidget(_historyView, 1);
    return page;
}

// Builds the three result groups in one scrolling column. Each group has a heading with its
// toggle, a status line and a view; the file group also gets the counter and the spinner.
QWidget *SearchPage::buildResults()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("searchResults"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _results = scroll;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    // The position in this array becomes the group number. The toggle below and the arrays in
    // refresh() use the same order, so a change here has to be made there too.
    const std::pair<SearchResultList::Kind, QString> kinds[] = {
        {SearchResultList::Kind::Book, tr("FOLVANE")},
        {SearchResultList::Kind::Section, tr("SECTION")},
        {SearchResultList::Kind::File, tr("CONTENT")},
    };
    for (int i = 0; i < 3; ++i) {
        auto group = std::make_unique<Group>();
        auto *head = new QHBoxLayout;
        head->addWidget(heading(kinds[i].second));
        if (kinds[i].first == SearchResultList::Kind::File) {
            _filesLeft = new QLabel;
            _filesLeft->setObjectName(QStringLiteral("filesLeft"));
            head->addSpacing(12);
            head->addWidget(_filesLeft);
            _spinner = new SpinnerRing(18);
            head->addWidget(_spinner);
        }
        head->addStretch(1);
        group->toggle = new QToolButton;
        group->toggle->setObjectName(QStringLiteral("showAll%1").arg(i));
        group->toggle->setAutoRaise(true);
        // The index is captured by value because the loop variable is gone when the click comes.
        // The flag is a reference into the model, so flipping it changes the state, and notify()
        // brings the redraw.
        connect(group->toggle, &QToolButton::clicked, this, [this, i] {
            bool &flag = i == 0 ? _model->showAllBooks : i == 1 ? _model->showAllSections : _model->showAllFiles;
            flag = !flag;
            _model->notify();
        });
        head->addWidget(group->toggle);
        column->addLayout(head);
        group->status = new QLabel;
        group->status->setStyleSheet(QStringLiteral("color: #888888; padding: 8px 0;"));
        column->addWidget(group->status);
        group->list = new SearchResultList(kinds[i].first, this);
        group->view = new SearchResultView(group->list);
        group->view->setObjectName(QStringLiteral("resultGroup%1").arg(i));
        connect(group->view, &QListView::activated, this, [this, i](const QModelIndex &index) {
            if (byKeyboard())
                activate(i, index);
        });
        connect(group->view, &QListView::clicked, this, [this, i](const QModelIndex &index) { activate(i, index); });
        // The view does not scroll by itself: relayout() makes it as tall as its tiles, and the
        // outer scroll area moves all the groups together.
        column->addWidget(group->view);
        column->addWidget(divider());
        _groups.push_back(std::move(group));
    }
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

bool SearchPage::showsResults() const { return _body->currentIndex() == 1; }
// The group must be 0, 1 or 2 here and in the two accessors below; the number is used as an index
// without a check.
SearchResultView *SearchPage::resultView(int group) const { return _groups[std::size_t(group)]->view; }
QToolButton *SearchPage::showAllButton(int group) const { return _groups[std::size_t(group)]->toggle; }
QLabel *SearchPage::groupStatus(int group) const { return _groups[std::size_t(group)]->status; }

// Shared by the Enter key and the button. An empty field starts nothing and leaves the shown view
// as it is; a text of blanks is not empty and is passed on.
void SearchPage::submit()
{
    const QString text = _field->text();
    if (text.isEmpty())
        return;
    fireAndForget(_logic.startSearch(text));
}

// Clicks and the Enter key both end here. One timer serves all the groups, so a quick second click
// is dropped even when it lands in another group.
void SearchPage::activate(int group, const QModelIndex &index)
{
    // The second click of a double click opens nothing more.
    if (_lastOpen.isValid() && _lastOpen.elapsed() < QApplication::doubleClickInterval())
        return;
    // Started only for an accepted click, so dropped clicks do not lengthen the wait. With an
    // interval of 400 ms, a click after 150 ms is ignored and one after 450 ms opens.
    _lastOpen.start();
    SearchResultList *list = _groups[std::size_t(group)]->list;
    switch (list->kind()) {
    case SearchResultList::Kind::Book:
        fireAndForget(_logic.openBook(list->bookAt(index.row())));
        break;
    case SearchResultList::Kind::Section:
        fireAndForget(_logic.openSection(list->sectionAt(index.row())));
        break;
    case SearchResultList::Kind::File:
        fireAndForget(_logic.openFile(list->fileAt(index.row())));
        break;
    }
}

// The tiles depend on the page's width, so a resize has to redraw them. When the width crosses the
// limit (799 is narrow, 800 is not), notify() causes the redraw through the signal; otherwise
// refresh() is called directly, which avoids drawing twice.
void SearchPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool narrow = width() < SearchPageModel::narrowWidth;
    if (narrow != _model->narrow) {
        _model->narrow = narrow;
        _model->notify();
    } else {
        refresh();
    }
}

// Draws the whole page from the model without changing the model, so it can be called again at any
// point after construction.
void SearchPage::refresh()
{
    const SearchPageModel &m = *_model;
    _searchButton->setStyleSheet(m.fieldText.isEmpty() ? QStringLiteral("color: #999999; font-size: 16px;")
                                                       : QStringLiteral("color: #007AFF; font-size: 16px; font-weight: 600;"));
    _body->setCurrentIndex(m.searchText.isEmpty() ? 0 : 1);
    _background->setChecked(SearchUtil::instance().allowBackgroundRunning());
    // Setting the list resets the view and loses its current row, so an unchanged history is left
    // alone.
    if (_historyModel->stringList() != m.history)
        _historyModel->setStringList(m.history);

    // The file group counts as searching only until its first hit. With three checks pending and
    // one file found its "Searching..." text goes away, while the spinner stays.
    const bool searching[] = {m.searchingBooks, m.searchingSections, m.pendingScans >= 1 && m.files.empty()};
    const std::size_t totals[] = {m.books.size(), m.sections.size(), m.files.size()};
    const bool showAll[] = {m.showAllBooks, m.showAllSections, m.showAllFiles};
    // The tiles are laid out for the window's width: one column below 800.
    const int scrollBar = _results->verticalScrollBar()->sizeHint().width();
    // 32 is the left and right margin of the results column, 16 each. The scroll bar's width is
    // taken off whether or not it shows, so the tiles keep their width when it appears: 1000 wide
    // with a 15 wide bar gives 953.
    const int tileWidth = std::max(200, width() - 32 - scrollBar);
    for (int i = 0; i < 3; ++i) {
        Group &g = *_groups[std::size_t(i)];
        // Ten results show as 6 until the group is expanded. With exactly 6 nothing is hidden, so
        // the toggle below stays away.
        const int shown = SearchPageModel::shownCount(totals[i], showAll[i]);
        if (i == 0)
            g.list->setBooks(m.books, shown);
        else if (i == 1)
            g.list->setSections(m.sections, shown);
        else
            g.list->setFiles(m.files, shown);
        g.view->setFixedWidth(tileWidth);
        // This must follow the filling of the list, because the height is worked out from its row
        // count.
        g.view->relayout(tileWidth, m.narrow);
        // For files, not searching does not mean finished: it is also the case before any check is
        // pending. The separate flag keeps "Not Found" from showing too early.
        const bool done = i == 2 ? m.fileSearchDone : !searching[i];
        if (searching[i])
            g.status->setText(tr("Searching..."));
        else if (done && totals[i] == 0)
            g.status->setText(tr("Not Found"));
        // When neither text applies the label keeps its old words but is hidden.
        g.status->setVisible(searching[i] || (done && totals[i] == 0));
        g.toggle->setVisible(totals[i] > std::size_t(SearchPageModel::collapsedCount));
        g.toggle->setText(showAll[i] ? tr("Collapse") : tr("Show All"));
    }
    _filesLeft->setText(tr("Files left to scan: ") + QString::number(m.filesLeft));
    _filesLeft->setVisible(m.filesLeft >= 1);
    _spinner->setVisible(m.pendingScans >= 1);
}
