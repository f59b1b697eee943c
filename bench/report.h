#pragma once

// The one shape in which a bench states a figure held to a goal: a line for
// people and a line for scripts/bench, which runs every bench three times and
// judges each goal by the median.
//
// The machine line starts with "#figure" and has tab-separated fields:
//   name, value, unit, baseline name ("-": none), baseline value ("-"),
//   what the goal judges ("value" or "ratio": value / baseline),
//   comparison ("<=", "<", ">=", ">"), bound, "met" or "missed"
// Names never hold tabs or line breaks (they are replaced by spaces).

#include <QString>

#include <cstdio>
#include <optional>
#include <string>

namespace benchreport {

enum class Compare { atMost, below, atLeast, above };

struct Goal {
    Compare compare;
    double bound;
    bool onRatio = false;
};

inline Goal atMost(double bound) { return {Compare::atMost, bound, false}; }
inline Goal below(double bound) { return {Compare::below, bound, false}; }
inline Goal atLeast(double bound) { return {Compare::atLeast, bound, false}; }
inline Goal ratioAtMost(double bound) { return {Compare::atMost, bound, true}; }
inline Goal ratioBelow(double bound) { return {Compare::below, bound, true}; }
inline Goal ratioAtLeast(double bound) { return {Compare::atLeast, bound, true}; }

struct Baseline {
    QString name;
    double value;
};

inline const char *compareText(Compare c)
{
    switch (c) {
    case Compare::atMost:
        return "<=";
    case Compare::below:
        return "<";
    case Compare::atLeast:
        return ">=";
    case Compare::above:
        return ">";
    }
    return "?";
}

inline bool holds(Compare c, double judged, double bound)
{
    switch (c) {
    case Compare::atMost:
        return judged <= bound;
    case Compare::below:
        return judged < bound;
    case Compare::atLeast:
        return judged >= bound;
    case Compare::above:
        return judged > bound;
    }
    return false;
}

inline std::string oneLine(const QString &text)
{
    QString flat = text;
    for (QChar &c : flat)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return flat.toStdString();
}

// Prints the figure and returns whether its goal is met. `holdsOtherwise`
// carries a condition the bench checks beside the number (the work was
// done, the count was right): false marks the goal missed whatever the
// figure.
inline bool report(const QString &name, double value, const QString &unit, Goal goal,
                   std::optional<Baseline> baseline = std::nullopt, bool holdsOtherwise = true)
{
    const bool ratioKnown = baseline && baseline->value != 0;
    const double ratio = ratioKnown ? value / baseline->value : 0;
    const bool judgeable = !goal.onRatio || ratioKnown;
    const bool met = holdsOtherwise && judgeable && holds(goal.compare, goal.onRatio ? ratio : value, goal.bound);
    const std::string n = oneLine(name);
    const std::string u = oneLine(unit);
    const std::string goalText = goal.onRatio
        ? std::string("ratio ") + compareText(goal.compare) + ' ' + QString::number(goal.bound).toStdString() + 'x'
        : std::string(compareText(goal.compare)) + ' ' + QString::number(goal.bound).toStdString() + ' ' + u;
    if (baseline) {
        const std::string b = oneLine(baseline->name);
        std::printf("%-56s %10.2f %-3s  %s %.2f %s  ratio %.2fx  goal %s  %s\n", n.c_str(), value, u.c_str(), b.c_str(),
                    baseline->value, u.c_str(), ratio, goalText.c_str(), met ? "met" : "MISSED");
        std::printf("#figure\t%s\t%.9g\t%s\t%s\t%.9g\t%s\t%s\t%.9g\t%s\n", n.c_str(), value, u.c_str(), b.c_str(),
                    baseline->value, goal.onRatio ? "ratio" : "value", compareText(goal.compare), goal.bound,
                    met ? "met" : "missed");
    } else {
        std::printf("%-56s %10.2f %-3s  goal %s  %s\n", n.c_str(), value, u.c_str(), goalText.c_str(), met ? "met" : "MISSED");
        std::printf("#figure\t%s\t%.9g\t%s\t-\t-\t%s\t%s\t%.9g\t%s\n", n.c_str(), value, u.c_str(),
                    goal.onRatio ? "ratio" : "value", compareText(goal.compare), goal.bound, met ? "met" : "missed");
    }
    std::fflush(stdout);
    return met;
}

} // namespace benchreport
