#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One answer of a question of an old book archive as read from its XML,
// before it becomes an Answer of the library. Only the fields its question
// type uses are set.
struct ImportedOldBookAnswer {
    QString id;                              // a new lower-case UUID
    std::optional<QString> value;            // Select, SelPic, Order
    std::optional<QStringList> values;       // FillBlank: the accepted texts
    std::optional<double> x;                 // Point: pixels until converted
    std::optional<double> y;
    std::optional<QString> title;            // Point: the title, with its tips
    std::optional<QString> tips;             // never set: tips go into title
    std::optional<bool> correct;             // Select, SelPic, Point
    std::optional<QString> left;             // Connect
    std::optional<QString> right;
    std::optional<QString> order;            // Order: the sort key
    std::optional<QString> imageFileName;    // SelPic: the name in "attachments"
    std::optional<QString> originalFileName; // SelPic: the same name
    std::optional<QString> imageUpdateTime;  // SelPic: when it was read
};

// One question of an old book archive as read from its XML.
struct ImportedOldBookQuestion {
    QString questionId; // a new lower-case UUID
    QString type;       // the question type's name
    QString description;
    std::vector<ImportedOldBookAnswer> answers;
    std::optional<QString> image; // Point: the picture's name in "attachments"
};
