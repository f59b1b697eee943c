#include "messages/message_search_index.h"

#include "messages/message_rules.h"

#include <QStringMatcher>
#include <QStringView>

#include <numeric>

// The search text prepared once per keystroke.
class MessageSearchIndex::Needle {
public:
    explicit Needle(const QString &search) : _search(search), _matcher(search, Qt::CaseSensitive) {}
    qsizetype size() const { return _search.size(); }
    qsizetype indexIn(QStringView text, qsizetype from) const
    {
        // One character: the vectorised scan for a character beats a skip
        // table, which has nothing to skip.
        if (_search.size() == 1)
            return text.indexOf(_search.front(), from, Qt::CaseSensitive);
        return _matcher.indexIn(text, from);
    }

private:
    QString _search;
    QStringMatcher _matcher;
};

template <typename Message>
MessageSearchIndex MessageSearchIndex::of(const std::vector<Message> &messages, bool japanese)
{
    MessageSearchIndex index;
    index._japanese = japanese;
    qsizetype size = 0;
    size_t texts = 0;
    for (const Message &message : messages) {
        size += (message.title ? message.title->size() : 0) + (message.content ? message.content->size() : 0)
            + 40 * qsizetype(message.receivers.size());
        texts += 2 + message.receivers.size();
    }
    index._text.reserve(size);
    index._segmentEnds.reserve(texts);
    index._rowSegments.reserve(messages.size() + 1);
    for (const Message &message : messages) {
        if (message.title)
            index.addText(*message.title);
        if (message.content)
            index.addText(*message.content);
        for (const Receiver &receiver : message.receivers)
            index.addText(MessageRules::receiverName(receiver, japanese));
        index.endRow();
    }
    return index;
}

MessageSearchIndex MessageSearchIndex::build(const std::vector<ReceivedMessage> &messages, bool japanese)
{
    return of(messages, japanese);
}

MessageSearchIndex MessageSearchIndex::build(const std::vector<SentMessage> &messages, bool japanese)
{
    return of(messages, japanese);
}

void MessageSearchIndex::addText(const QString &text)
{
    // An empty text holds no search that is not empty.
    if (text.isEmpty())
        return;
    _text.append(text);
    _segmentEnds.push_back(_text.size());
}

std::vector<int> MessageSearchIndex::find(const QString &search) const
{
    std::vector<int> rows;
    if (search.isEmpty()) {
        rows.resize(size_t(rowCount()));
        std::iota(rows.begin(), rows.end(), 0);
        return rows;
    }
    const Needle needle(search);
    const QStringView text(_text);
    const int segments = int(_segmentEnds.size());
    qsizetype from = 0;
    int segment = 0;
    int row = 0;
    while (segment < segments) {
        const qsizetype hit = needle.indexIn(text, from);
        if (hit < 0)
            break;
        // The text the hit starts in; hits only move on, and so does this.
        while (_segmentEnds[size_t(segment)] <= hit)
            ++segment;
        if (hit + needle.size() > _segmentEnds[size_t(segment)]) {
            // Across the end of one text into the next: no match; one
            // further on may be.
            from = hit + 1;
            continue;
        }
        // Its row (rows without texts are passed over).
        while (_rowSegments[size_t(row) + 1] <= segment)
            ++row;
        rows.push_back(row);
        // The row is found: on with the next one's first text.
        ++row;
        segment = _rowSegments[size_t(row)];
        from = segmentStart(segment);
    }
    return rows;
}

std::vector<int> MessageSearchIndex::find(const QString &search, const std::vector<int> &rows) const
{
    if (search.isEmpty())
        return rows;
    const Needle needle(search);
    std::vector<int> found;
    for (int row : rows)
        if (row >= 0 && row < rowCount() && rowHolds(row, needle))
            found.push_back(row);
    return found;
}

bool MessageSearchIndex::rowHolds(int row, const Needle &needle) const
{
    const int first = _rowSegments[size_t(row)];
    const int last = _rowSegments[size_t(row) + 1];
    const qsizetype end = segmentStart(last);
    const QStringView text = QStringView(_text).first(end);
    qsizetype from = segmentStart(first);
    int segment = first;
    while (from < end) {
        const qsizetype hit = needle.indexIn(text, from);
        if (hit < 0)
            return false;
        while (_segmentEnds[size_t(segment)] <= hit)
            ++segment;
        if (hit + needle.size() <= _segmentEnds[size_t(segment)])
            return true;
        from = hit + 1;
    }
    return false;
}
