#pragma once

#include "base/json.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// A repository listing read straight off the wire. The envelope and each
// item's members become small trees; each item's book text ("metadata", a
// JSON text of tens of kilobytes) stays where it lies in the body, so a
// listing of thousands of books is not copied into a tree first, and the
// texts of books that did not change are never unescaped nor read.
class ListingReader {
public:
    struct Item {
        // The item's members, a text "metadata" left out; an element that is
        // not an object, whole.
        Json fields;
        // The "metadata" text as it stands in the body: a JSON string
        // literal, quotes and escapes included (checked, not yet unescaped);
        // none when absent or not a text. Valid while the reader lives and
        // reads nothing else.
        std::optional<std::string_view> metadata;
    };

    ListingReader();
    ~ListingReader();
    ListingReader(const ListingReader &) = delete;
    ListingReader &operator=(const ListingReader &) = delete;

    // The reply's envelope. A "response" that is a list is kept here, not in
    // the envelope (hasList()); one of any other kind stays in it. Throws
    // JsonParseError for a text that is not JSON or nests too deeply; a text
    // that only the general reader accepts comes back whole, as its tree.
    // Each call forgets what the previous one read.
    Json read(const QByteArray &body);

    bool hasList() const { return _hasList; }
    std::vector<Item> &items() { return _items; }

private:
    struct Document;
    std::unique_ptr<Document> _document;
    QByteArray _body;
    std::vector<Item> _items;
    bool _hasList = false;
};
