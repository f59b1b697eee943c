/*
 * Makes the callables that open the import dialogs. Each one keeps its Target by value and asks it
 * for a navigator only when it runs, so it can be made long before the dialog is needed. When the
 * target yields null, the coroutine ends without building a dialog.
 */
#include "app/studio/archives/import_prompts.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/kit/navigator.h"
#include "app/studio/archives/question_import_result_dialog.h"
#include "app/studio/archives/question_import_success_dialog.h"

#include <QPointer>

namespace ImportPrompts {

Target targetOf(Navigator *navigator)
{
    const QPointer<Navigator> nav(navigator);
    // A null QPointer alone cannot tell "none was given" from "the given one is gone", so `given`
    // records which it was. The first falls back to Navigator::instance(), the second yields null.
    return [nav, given = navigator != nullptr]() -> Navigator * {
        if (given)
            return nav.data();
        return Navigator::instance();
    };
}

std::function<QCoro::Task<>(QString)> alert(Target target)
{
    return [target](QString message) -> QCoro::Task<> {
        // The target is read before the first co_await. Captures live in the closure, not in the
        // coroutine's frame, so nothing after the suspension may rely on them.
        Navigator *navigator = target();
        if (!navigator)
            co_return;
        const std::optional<QString> title;
        co_await AlertUtil::show(std::move(message), title, navigator);
    };
}

std::function<QCoro::Task<>(int)> success(Target target)
{
    return [target](int count) -> QCoro::Task<> {
        Navigator *navigator = target();
        if (!navigator)
            co_return;
        auto *dialog = new QuestionImportSuccessDialog(count);
        Navigator::DialogOptions options;
        options.barrierDismissible = true;
        co_await navigator->showDialog(dialog, options);
    };
}

std::function<QCoro::Task<>(int, int, int)> result(Target target)
{
    return [target](int loaded, int updated, int failed) -> QCoro::Task<> {
        Navigator *navigator = target();
        if (!navigator)
            co_return;
        auto *dialog = new QuestionImportResultDialog(loaded, updated, failed);
        Navigator::DialogOptions options;
        co_await navigator->showDialog(dialog, options);
    };
}

} // namespace ImportPrompts
