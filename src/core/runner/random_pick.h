#pragma once

#include <functional>
#include <utility>
#include <vector>

// The random source of a run: a whole number drawn uniformly from
// 0 .. upper (inclusive). Handed in by whoever starts the run, so that
// shuffles can be replayed in tests.
using RandomPick = std::function<int(int upper)>;

// Fisher-Yates over the whole list with the run's random source.
template <class T>
void shuffleWith(std::vector<T> &items, const RandomPick &random)
{
    for (int i = int(items.size()) - 1; i >= 1; --i) {
        const int j = random(i);
        if (j < 0 || j > i)
            continue;
        std::swap(items[size_t(i)], items[size_t(j)]);
    }
}
