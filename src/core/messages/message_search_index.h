#pragma once

#include "net/records/message_bean.h"

#include <QString>

#include <vector>

// The texts a message search looks through (the title, the content and each
// receiver's name, as MessageRules::matches forms them), for every message
// of one list, written once when the list is loaded into one buffer laid end
// to end. A keystroke then scans that buffer in one pass instead of visiting
// tens of thousands of messages scattered over the heap and forming each
// receiver's name anew.
//
// A match counts only inside one text, never across the end of one and the
// start of the next, so the answer is the one MessageRules::matches gives
// for each message: the same texts, case-sensitive, nothing trimmed.
class MessageSearchIndex {
public:
    MessageSearchIndex() = default;
    // `japanese`: the name order the receivers are searched in.
    static MessageSearchIndex build(const std::vector<ReceivedMessage> &messages, bool japanese);
    static MessageSearchIndex build(const std::vector<SentMessage> &messages, bool japanese);

    int rowCount() const { return int(_rowSegments.size()) - 1; }
    bool japanese() const { return _japanese; }

    // The rows, in order, that `search` finds; an empty search finds every
    // row.
    std::vector<int> find(const QString &search) const;
    // The same among `rows` only (ascending, each < rowCount()): the rows a
    // shorter search found, when the new one holds it.
    std::vector<int> find(const QString &search, const std::vector<int> &rows) const;

private:
    class Needle;
    template <typename Message>
    static MessageSearchIndex of(const std::vector<Message> &messages, bool japanese);
    void addText(const QString &text);
    void endRow() { _rowSegments.push_back(int(_segmentEnds.size())); }
    qsizetype segmentStart(int segment) const { return segment == 0 ? 0 : _segmentEnds[size_t(segment) - 1]; }
    // Whether the needle lies inside one text of `row`.
    bool rowHolds(int row, const Needle &needle) const;

    QString _text;
    // Where each text ends in _text (texts that are empty are left out).
    std::vector<qsizetype> _segmentEnds;
    // The first text of each row, and one past the last row's last.
    std::vector<int> _rowSegments{0};
    bool _japanese = false;
};
