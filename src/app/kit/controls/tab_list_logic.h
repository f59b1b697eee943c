#pragma once

#include "account/managed_user_group.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the workgroup tab list does to the two lists the settings dialog owns:
// the order of the tabs and the ids of the hidden ones. Both are changed in
// place; nothing is stored until the dialog saves them.
class TabListLogic {
public:
    TabListLogic(QStringList &ignoreTabs, std::vector<ManagedUserGroup> &tabs)
        : ignoreTabs(ignoreTabs), tabs(tabs)
    {
    }

    QStringList &ignoreTabs;
    std::vector<ManagedUserGroup> &tabs;

    int count() const { return int(tabs.size()); }
    // Whether row i's tab is shown (its check mark).
    bool isShown(int row) const;
    // "Home Workgroup" for the signed-in user's own workgroup (its id is the
    // user's userName), else the group's title: its name, or its owner's
    // userName when it has none.
    QString title(int row, const QString &signedInUserName) const;
    // Hides a shown tab, shows a hidden one.
    void toggle(int row);
    // oldIndex: the row dragged; newIndex: the gap it was dropped in, 0 to
    // count() (before the first row to after the last).
    void reorder(int oldIndex, int newIndex);
};
