#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

// XML that could not be read: not well-formed, not UTF-8, nested too
// deeply, or with a document type declaration.
class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A small read-only tree of an XML document, for the old book archives.
//
// Archives come from outside, so a document type declaration is refused
// outright: no entity of the document's own is ever expanded and nothing
// external is ever fetched. Only the five predefined entities and character
// references are read.
class XmlNode {
public:
    enum class Kind { Document, Element, Text, CData };

    Kind kind = Kind::Document;
    QString name;                              // elements
    QList<QPair<QString, QString>> attributes; // elements, in document order
    QString text;                              // text and CDATA nodes
    std::vector<XmlNode> children;

    // The document; throws XmlError.
    static XmlNode parse(const QByteArray &utf8);
    static XmlNode parse(const QString &text);
    // Deeper nesting is refused (no archive of this kind comes near it).
    static constexpr int maxDepth = 200;

    // The root element of a document; none when it has none.
    const XmlNode *rootElement() const;
    // Every element of that name below this node, in document order.
    std::vector<const XmlNode *> findAll(const QString &elementName) const;
    // The first of them; none when there is none.
    const XmlNode *findFirst(const QString &elementName) const;
    // The inner text of the first descendant of that name, else `fallback`.
    std::optional<QString> firstValue(const QString &elementName,
                                      const std::optional<QString> &fallback = std::nullopt) const;
    std::optional<QString> attribute(const QString &attributeName) const;
    // All text below this node, joined.
    QString innerText() const;
    // The markup of all children, joined (CDATA sections as written).
    QString innerMarkup() const;

private:
    void collectText(QString &out) const;
    void writeMarkup(QString &out) const;
    void collect(const QString &elementName, std::vector<const XmlNode *> &out) const;
};
