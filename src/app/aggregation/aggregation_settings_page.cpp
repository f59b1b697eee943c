/*
 * Shows the aggregation jobs with a bar for adding, reloading and viewing logs, and turns taps in
 * the list into model calls. A tap comes from JobListView and goes to activate(), which asks the
 * user where needed and then calls the model. The view is not changed there: the model answers
 * with changed(), which rebuilds the list, or failed(), which shows the message. Since dialogs and
 * model calls are awaited, the page may be closed in between, so a coroutine checks that it still
 * exists before using it after a dialog.
 */
#include "app/aggregation/aggregation_settings_page.h"

#include "app/aggregation/aggregation_look.h"
#include "app/aggregation/aggregation_tool_config_dialog.h"
#include "app/aggregation/aggregation_tool_entry_dialog.h"
#include "app/aggregation/aggregation_tool_logs_dialog.h"
#include "app/aggregation/job_list_view.h"
#include "app/kit/dialogs/alert_util.h"
#include "app/kit/navigator.h"
#include "base/async.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The button shows only an icon, so the name serves as tooltip and as the text for screen readers.
QPushButton *barButton(const QString &icon, const QString &name)
{
    auto *b = new QPushButton;
    b->setFlat(true);
    b->setFixedSize(28, 28);
    b->setIcon(QIcon(icon));
    b->setIconSize(QSize(24, 24));
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

AggregationSettingsPage::AggregationSettingsPage(AggregationSettingsModel *model, ChooseFolder chooseFolder,
                                                 QWidget *parent)
    : QWidget(parent), _model(model), _chooseFolder(std::move(chooseFolder))
{
    setObjectName(QStringLiteral("aggregationSettingsPage"));
    // The page takes over the model, which is then destroyed with it. A check that the page still
    // exists therefore covers the model too.
    _model->setParent(this);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AggregationLook::pageBackground());
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("aggregationBar"));
    bar->setFixedHeight(56);
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, Qt::white);
    bar->setPalette(barPalette);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 0, 0);
    barRow->setSpacing(0);
    _back = barButton(QStringLiteral(":/icons/back.svg"), tr("Back"));
    barRow->addWidget(_back);
    auto *title = new QLabel(tr("Folvane X Content Aggregation Tool"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    title->setAlignment(Qt::AlignCenter);
    // Ignoring the text's own width lets a long translated title be cut instead of forcing the
    // whole page wider.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    barRow->addWidget(title, 1);
    auto *add = barButton(QStringLiteral(":/icons/add.svg"), tr("Add"));
    auto *reloadButton = barButton(QStringLiteral(":/icons/refresh.svg"), tr("Reload"));
    auto *log = barButton(QStringLiteral(":/icons/info.svg"), tr("Log"));
    for (QPushButton *b : {add, reloadButton, log}) {
        barRow->addWidget(b);
        barRow->addSpacing(16);
    }
    column->addWidget(bar);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #DDDDDD;"));
    column->addWidget(divider);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(52, 16, 58, 0);
    body->setSpacing(8);
    _failure = new QLabel;
    _failure->setObjectName(QStringLiteral("aggregationFailure"));
    // Messages are shown literally; the label would otherwise guess the format and could render
    // markup inside them.
    _failure->setTextFormat(Qt::PlainText);
    _failure->setWordWrap(true);
    _failure->setStyleSheet(QStringLiteral("background: #FFF1F0; color: #B3261E; border-radius: 4px; "
                                           "padding: 8px 12px; font-size: 15px;"));
    _failure->hide();
    body->addWidget(_failure);
    _empty = new QLabel(tr("Click right top \"+\" button to add an aggregation configuration"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _empty->setStyleSheet(QStringLiteral("font-size: 22px; color: #8E8E93;"));
    body->addWidget(_empty, 1);
    // The list and the empty hint share the same stretch, and refresh() shows just one of them, so
    // either fills the body.
    _list = new JobListView(_model);
    body->addWidget(_list, 1);
    column->addLayout(body, 1);

    // Each tap's follow-up is narrow: a page closed meanwhile is not touched.
    connect(_back, &QPushButton::clicked, this, [this] {
        emit closed();
        if (Navigator *nav = Navigator::instance())
            nav->maybePop();
    });
    // A slot cannot await, so the coroutines are started here and left to finish by themselves.
    connect(add, &QPushButton::clicked, this, [this] { fireAndForget(addJob()); });
    connect(reloadButton, &QPushButton::clicked, this, [this] { fireAndForget(reload()); });
    connect(log, &QPushButton::clicked, this, [this] { fireAndForget(openLogs()); });
    connect(_list, &JobListView::activated, this,
            [this](qint64 jobId, JobListView::Part part, int entry, QPoint at) {
                // The interval needs a choice before activate() can run, so its menu is opened
                // here at the tapped point. The other parts ask their questions inside activate().
                if (part == JobListView::Part::Interval) {
                    const SyncConfig *job = _model->job(jobId);
                    if (!job)
                        return;
                    QMenu menu(this);
                    for (int minutes : AggregationSettingsModel::intervals()) {
                        QAction *action = menu.addAction(JobListView::intervalLabel(minutes));
                        action->setData(minutes);
                        action->setCheckable(true);
                        action->setChecked(minutes == job->syncInterval);
                    }
                    // exec() runs its own event loop until the menu closes and gives null when it
                    // is dismissed. The job may change in that time, so `job` is not used
                    // afterwards; activate() gets the id and looks it up again.
                    const QAction *chosen = menu.exec(at);
                    if (chosen)
                        fireAndForget(activate(jobId, Part::Interval, -1, chosen->data().toInt()));
                    return;
                }
                // Translates the view's parts into the page's own. A part that is not in the table
                // does nothing, so a new tappable part needs a row here as well as a case in
                // activate().
                static const std::pair<JobListView::Part, Part> parts[] = {
                    {JobListView::Part::AddFolder, Part::AddFolder}, {JobListView::Part::Run, Part::Run},
                    {JobListView::Part::Delete, Part::Delete}, {JobListView::Part::EditFolder, Part::EditFolder},
                    {JobListView::Part::DeleteFolder, Part::DeleteFolder}};
                for (const auto &[viewPartOf, pagePart] : parts)
                    if (viewPartOf == part)
                        fireAndForget(activate(jobId, pagePart, entry));
            });
    connect(_model, &AggregationSettingsModel::changed, this, [this] {
        // A successful change makes an earlier failure message out of date. This is done here and
        // not in refresh(), because the constructor also calls refresh() and must keep a message
        // it has just shown.
        _failure->hide();
        refresh();
    });
    connect(_model, &AggregationSettingsModel::failed, this, [this](const QString &message) {
        _failure->setText(message);
        _failure->show();
    });
    // The model may have failed before this page was connected, in which case no signal will come
    // for it.
    if (!_model->lastFailure().isEmpty()) {
        _failure->setText(_model->lastFailure());
        _failure->show();
    }
    refresh();
}

void AggregationSettingsPage::refresh()
{
    const bool empty = _model->settings().empty();
    _empty->setVisible(empty);
    _list->setVisible(!empty);
    _list->rebuild();
}

// isHidden() tells whether the label itself was hidden, so the answer also holds while the page is
// not on screen, where isVisible() would be false.
bool AggregationSettingsPage::emptyHintShown() const { return !_empty->isHidden(); }

QString AggregationSettingsPage::failureShown() const { return _failure->isHidden() ? QString() : _failure->text(); }

QCoro::Task<> AggregationSettingsPage::reload()
{
    co_await _model->reload();
}

QCoro::Task<> AggregationSettingsPage::addJob()
{
    QPointer<AggregationSettingsPage> self(this);
    SyncConfig job = co_await _model->newJob();
    Navigator *nav = Navigator::instance();
    // Building the new job is awaited, so the page may be gone by now, and without a navigator the
    // dialog cannot be shown.
    if (!self || !nav)
        co_return;
    auto *dialog = new AggregationToolConfigDialog(std::move(job), _model->books());
    const Navigator::DialogOptions options = dialog->routeOptions();
    // The dialog may be destroyed by the time the wait ends; its job is read only if it still
    // exists and was accepted.
    QPointer<AggregationToolConfigDialog> open(dialog);
    const int result = co_await nav->showDialog(dialog, options);
    if (!self || !open || result != QDialog::Accepted)
        co_return;
    const SyncConfig chosen = open->job();
    co_await _model->addJob(chosen);
}

// Unlike the other coroutines this one needs no check for a closed page, as nothing of the page is
// used once the dialog has been shown.
QCoro::Task<> AggregationSettingsPage::openLogs()
{
    Navigator *nav = Navigator::instance();
    if (!nav)
        co_return;
    const SyncLogRequest query = SyncLogRequest::getDefault(_model->userId());
    auto *dialog = new AggregationToolLogsDialog(_model->toolPtr(), query, _model);
    const Navigator::DialogOptions options = dialog->routeOptions();
    co_await nav->showDialog(dialog, options);
}

// Carries out one tap on a job. `entry` is the folder's index within the job and matters only for
// EditFolder and DeleteFolder; `interval` matters only for Interval.
QCoro::Task<> AggregationSettingsPage::activate(qint64 jobId, Part part, int entry, std::optional<int> interval)
{
    QPointer<AggregationSettingsPage> self(this);
    Navigator *nav = Navigator::instance();
    // The pointer leads into the model's data, which can change during a wait, so it is used only
    // before the first co_await of each case.
    const SyncConfig *job = _model->job(jobId);
    if (!job)
        co_return;
    switch (part) {
    case Part::Interval: {
        // A call without a chosen interval falls back to 5 minutes.
        const int minutes = interval.value_or(5);
        co_await _model->changeInterval(jobId, minutes);
        co_return;
    }
    case Part::Run:
        co_await _model->runNow(jobId);
        co_return;
    case Part::Delete: {
        if (!nav)
            co_return;
        const QString question = tr("Are you sure you want to delete the selected item?");
        const std::optional<bool> sure =
            co_await AlertUtil::showChoiceDialog(QString(), question, tr("OK"), tr("Cancel"), nav);
        // No answer and a refusal both leave the job as it is; only an explicit yes goes on.
        if (!self || !sure || !*sure)
            co_return;
        co_await _model->deleteJob(jobId);
        co_return;
    }
    case Part::AddFolder: {
        // Stays empty when the model offers no new entry, no navigator exists or the dialog is not
        // accepted. addEntry() is still called then and receives the empty value, so the model has
        // to accept it.
        std::optional<SyncConfigEntry> added;
        const std::optional<SyncConfigEntry> fresh = _model->newEntry(jobId);
        if (fresh && nav) {
            const BookPtr book = _model->bookOf(fresh->targetBookUUID);
            auto *dialog = new AggregationToolEntryDialog(*fresh, book, _chooseFolder);
            const Navigator::DialogOptions options = dialog->routeOptions();
            QPointer<AggregationToolEntryDialog> open(dialog);
            const int result = co_await nav->showDialog(dialog, options);
            if (!self)
                co_return;
            if (open && result == QDialog::Accepted)
                added = open->entry();
        }
        co_await _model->addEntry(jobId, added);
        co_return;
    }
    case Part::EditFolder: {
        // With two folders the indexes 0 and 1 pass, while 2 or -1 end the call. The sign is
        // tested first because a negative index would turn into a huge size_t.
        if (entry < 0 || size_t(entry) >= job->entries.size() || !nav)
            co_return;
        // A copy, since the job's entries may be replaced while the dialog is open.
        const SyncConfigEntry current = job->entries[size_t(entry)];
        const BookPtr book = _model->bookOf(current.targetBookUUID);
        // Editing needs the target book and stops without it, whereas AddFolder hands its dialog
        // whatever the lookup gave.
        if (!book)
            co_return;
        auto *dialog = new AggregationToolEntryDialog(current, book, _chooseFolder);
        const Navigator::DialogOptions options = dialog->routeOptions();
        QPointer<AggregationToolEntryDialog> open(dialog);
        const int result = co_await nav->showDialog(dialog, options);
        if (!self || !open || result != QDialog::Accepted)
            co_return;
        const SyncConfigEntry edited = open->entry();
        co_await _model->editEntry(edited);
        co_return;
    }
    case Part::DeleteFolder: {
        if (entry < 0 || size_t(entry) >= job->entries.size() || !nav)
            co_return;
        const SyncConfigEntry current = job->entries[size_t(entry)];
        const QString question = tr("Are you sure you want to delete the selected item?");
        const std::optional<bool> sure =
            co_await AlertUtil::showChoiceDialog(QString(), question, tr("OK"), tr("Cancel"), nav);
        if (!self || !sure || !*sure)
            co_return;
        // The copy taken before the question names the folder, so the deletion does not depend on
        // an index that may have shifted meanwhile.
        co_await _model->deleteEntry(current);
        co_return;
    }
    }
}
