#pragma once

#include <QtGlobal>

#include <algorithm>

// At least `limit` entries of `all` are one account's (`mine`); they are
// counted only once `all` itself holds that many, so the usual case costs
// no walk over everything kept.
template <typename List, typename Mine>
bool holdsAtLeast(const List &all, qsizetype limit, Mine mine)
{
    return qsizetype(all.size()) >= limit && std::count_if(all.cbegin(), all.cend(), mine) >= limit;
}
