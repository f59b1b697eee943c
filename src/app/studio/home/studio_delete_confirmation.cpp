#include "app/studio/home/studio_delete_confirmation.h"

#include "app/kit/dialogs/alert_util.h"
#include "l10n/app_localizations.h"

QCoro::Task<bool> StudioDeleteConfirmation::ask()
{
    const QString title;
    const QString text = tr2("Are you sure you want to delete the selected item?",
                             "選択したアイテムを削除してもよろしいですか？");
    const QString ok = QStringLiteral("OK");
    const QString cancel = tr2("Cancel", "キャンセル");
    const std::optional<bool> answer = co_await AlertUtil::showChoiceDialog(title, text, ok, cancel);
    co_return answer.value_or(false);
}
