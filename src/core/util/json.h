#pragma once

#include <nlohmann/json.hpp>

#include <QString>

// Every wire form, stored JSON file and archive JSON keeps its key order and
// the difference between 1 and 1.0, which QJsonObject loses.
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &s) { return s.toStdString(); }
inline QString fromStd(const std::string &s) { return QString::fromStdString(s); }
