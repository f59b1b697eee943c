#pragma once

#include <vector>

// The selection marks of the studio's lists live on the records
// (`isSelect`); each change makes a new list.
namespace ListMarks {

// A copy of the list with every record passed through `change`.
template <typename Record, typename Change>
std::vector<Record> changed(std::vector<Record> list, Change change)
{
    for (Record &record : list)
        change(record);
    return list;
}

// The marked records, in list order.
template <typename Record>
std::vector<Record> selected(const std::vector<Record> &list)
{
    std::vector<Record> out;
    for (const Record &record : list)
        if (record.isSelect)
            out.push_back(record);
    return out;
}

} // namespace ListMarks
