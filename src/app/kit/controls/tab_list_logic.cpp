/*
 * Reads and edits the two caller-owned lists by row number. Rows out of range are ignored or give
 * an empty answer, so callers need not check them first.
 */
#include "app/kit/controls/tab_list_logic.h"

#include "l10n/app_localizations.h"

#include <QCoreApplication>

bool TabListLogic::isShown(int row) const
{
    if (row < 0 || row >= count())
        return false;
    return !ignoreTabs.contains(tabs[size_t(row)].workgroupId.value_or(QString()));
}

QString TabListLogic::title(int row, const QString &signedInUserName) const
{
    if (row < 0 || row >= count())
        return {};
    const ManagedUserGroup &group = tabs[size_t(row)];
    if (group.workgroupId && *group.workgroupId == signedInUserName)
        return QCoreApplication::translate("TabListLogic", "Home Workgroup");
    return group.title();
}

void TabListLogic::toggle(int row)
{
    if (row < 0 || row >= count())
        return;
    const QString id = tabs[size_t(row)].workgroupId.value_or(QString());
    // Removing all copies makes one toggle enough to show a tab whose id was listed twice.
    if (ignoreTabs.contains(id))
        ignoreTabs.removeAll(id);
    else
        ignoreTabs.append(id);
}

void TabListLogic::reorder(int oldIndex, int newIndex)
{
    if (oldIndex < 0 || oldIndex >= count())
        return;
    // The gap was counted with the row still in the list. Moving row 0 to gap 2 inserts it at
    // index 1 after the erase; gaps 0 and 1 both leave it in place.
    if (oldIndex < newIndex)
        newIndex -= 1;
    newIndex = qBound(0, newIndex, count() - 1);
    if (newIndex == oldIndex)
        return;
    ManagedUserGroup moved = std::move(tabs[size_t(oldIndex)]);
    tabs.erase(tabs.begin() + oldIndex);
    tabs.insert(tabs.begin() + newIndex, std::move(moved));
}
