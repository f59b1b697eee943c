/*
 * Runs a modal prompt that compares the entered digits with an expected code after each reported
 * change. The expected code comes from the caller or, for the current map, from MapViewState, and
 * is kept in the dialog. A match accepts the dialog, Navigator hands its result back to the
 * awaiting coroutine, and that becomes true only for Accepted.
 */
#include "app/mapview/exit_code_dialog.h"

#include "app/kit/navigator.h"
#include "app/mapview/exit_code_widget.h"
#include "app/mapview/map_view_logic.h"
#include "app/mapview/map_view_state.h"
#include "l10n/app_localizations.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The four widgets arrive without a parent; adding them to the layouts makes them descendants of
// the returned widget.
QWidget *content(QLabel *title, QLabel *prompt, ExitCodeWidget *entry, QPushButton *cancel)
{
    auto *outer = new QWidget;
    auto *margin = new QVBoxLayout(outer);
    margin->setContentsMargins(20, 20, 20, 20);
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("exitCodePanel"));
    // The object name selector keeps the background and rounding off the labels and boxes inside
    // the panel.
    panel->setStyleSheet(QStringLiteral("#exitCodePanel { background: #F2F2F7; border-radius: 4px; }"));
    margin->addWidget(panel);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    prompt->setAlignment(Qt::AlignCenter);
    prompt->setStyleSheet(QStringLiteral("font-size: 13px; color: #555555;"));
    column->addWidget(title);
    column->addWidget(prompt);
    auto *row = new QWidget;
    // 60 less the two margins of 10 leaves the entry 40, enough for its boxes at their largest
    // size, 25.
    row->setFixedHeight(60);
    auto *rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(10, 10, 10, 10);
    rowLayout->addWidget(entry);
    column->addWidget(row);
    // On a small screen the frame fills the window: the entry stays with
    // the title and Cancel at the bottom.
    column->addStretch(1);
    column->addWidget(dialogTitleLine());
    cancel->setFlat(true);
    cancel->setFixedHeight(51);
    cancel->setStyleSheet(QStringLiteral("QPushButton { font-size: 17px; color: #0A7AFF; border: none; }"
                                         "QPushButton:focus { text-decoration: underline; }"));
    column->addWidget(cancel);
    return outer;
}
} // namespace

ExitCodeDialog::ExitCodeDialog(QString exitCode, QWidget *parent)
    : BaseDialog(500, 220, Qt::white, true, parent), _exitCode(std::move(exitCode))
{
    setObjectName(QStringLiteral("ExitCodeDialog"));
    ExitCodeWidget::Options options;
    options.autoFocus = true;
    options.showLabel = false;
    // This also runs on partial input: five digits against a six-digit code fail the size test. An
    // expected code that isValidExitCode rejects is never accepted, even when the digits equal it.
    options.onChanged = [this](const QString &code) {
        if (code.size() == _exitCode.size() && MapViewLogic::isValidExitCode(_exitCode) && code == _exitCode)
            accept();
    };
    _entry = new ExitCodeWidget(options);
    _cancel = new QPushButton(tr("Cancel"));
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    setContent(content(new QLabel(tr("Exit Code")),
                       new QLabel(tr("Please enter Exit code")), _entry, _cancel));
}

QCoro::Task<bool> ExitCodeDialog::ask(QString exitCode)
{
    auto *dialog = new ExitCodeDialog(std::move(exitCode));
    Navigator::DialogOptions options = dialog->routeOptions();
    options.escapeResult = QDialog::Rejected;
    const int result = co_await Navigator::instance()->showDialog(dialog, options);
    co_return result == QDialog::Accepted;
}

QCoro::Task<bool> ExitCodeDialog::askForCurrentMap()
{
    static bool shown = false;
    const auto &model = MapViewState::get().mapViewConfigModel.value();
    if (shown || !model.isSet())
        co_return false;
    // Copied before the await, so a later change of the model does not alter the code being asked
    // for.
    const QString exitCode = model.mapViewConfig->exitCode;
    shown = true;
    bool right = false;
    try {
        right = co_await ask(exitCode);
    } catch (...) {
        // The flag is static: left set after an exception, it would make every later call return
        // false at once.
        shown = false;
        throw;
    }
    shown = false;
    co_return right;
}
