/*
 * Turns XML text into a tree of nodes held by value, then searches that tree, joins its text or
 * writes it back as markup. Parsing goes from bytes to checked text to a token loop that attaches
 * nodes to the innermost open element. Searches walk depth first and hand out pointers into the
 * tree, so the tree must outlive them and stay unchanged while they are used.
 */
#include "archives/xml_node.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

XmlNode XmlNode::parse(const QByteArray &utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding is lazy and happens on conversion to QString, so the error check below is
    // meaningful only after this assignment. Being stateless, the decoder counts a sequence cut
    // off at the end as an error instead of waiting for more bytes.
    const QString text = decoder.decode(utf8);
    if (decoder.hasError())
        throw XmlError("The XML text is not UTF-8");
    return parse(text);
}

XmlNode XmlNode::parse(const QString &text)
{
    QXmlStreamReader reader(text);
    XmlNode document;
    // Path from the document to the innermost open element. The raw pointers survive vector growth
    // because only the last entry gains children, and its earlier children are already closed and
    // popped.
    std::vector<XmlNode *> open{&document};
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            throw XmlError("XML with a document type declaration is not accepted");
        case QXmlStreamReader::EntityReference:
            throw XmlError("XML with an undeclared entity is not accepted");
        case QXmlStreamReader::StartElement: {
            // The document itself takes one entry, so 200 nested elements pass and the 201st is
            // refused. This also bounds the recursion of the tree walks.
            if (int(open.size()) > maxDepth)
                throw XmlError("The XML is nested too deeply");
            XmlNode element;
            element.kind = Kind::Element;
            // The local name, without a namespace prefix, whereas attributes keep theirs: searches
            // find <a:answer> as "answer".
            element.name = reader.name().toString();
            for (const QXmlStreamAttribute &a : reader.attributes())
                element.attributes.append({a.qualifiedName().toString(), a.value().toString()});
            open.back()->children.push_back(std::move(element));
            open.push_back(&open.back()->children.back());
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        case QXmlStreamReader::Characters: {
            if (open.size() < 2)
                break; // white space around the root element
            XmlNode node;
            node.kind = reader.isCDATA() ? Kind::CData : Kind::Text;
            node.text = reader.text().toString();
            open.back()->children.push_back(std::move(node));
            break;
        }
        default:
            break;
        }
    }
    // A syntax error also ends the loop, so the tree may be partial here and must not be returned
    // unchecked.
    if (reader.hasError())
        throw XmlError(("XML not well-formed: " + reader.errorString() + QStringLiteral(" (line %1)").arg(reader.lineNumber()))
                           .toStdString());
    return document;
}

const XmlNode *XmlNode::rootElement() const
{
    for (const XmlNode &child : children)
        if (child.kind == Kind::Element)
            return &child;
    return nullptr;
}

void XmlNode::collect(const QString &elementName, std::vector<const XmlNode *> &out) const
{
    for (const XmlNode &child : children) {
        if (child.kind != Kind::Element)
            continue;
        if (child.name == elementName)
            out.push_back(&child);
        // Descends into matches too, so an element nested in one of the same name is listed after
        // it.
        child.collect(elementName, out);
    }
}

std::vector<const XmlNode *> XmlNode::findAll(const QString &elementName) const
{
    std::vector<const XmlNode *> out;
    collect(elementName, out);
    return out;
}

const XmlNode *XmlNode::findFirst(const QString &elementName) const
{
    for (const XmlNode &child : children) {
        if (child.kind != Kind::Element)
            continue;
        if (child.name == elementName)
            return &child;
        // The whole subtree comes before the next sibling: in <r><a><x/></a><x/></r> the inner x
        // wins.
        if (const XmlNode *found = child.findFirst(elementName))
            return found;
    }
    return nullptr;
}

std::optional<QString> XmlNode::firstValue(const QString &elementName, const std::optional<QString> &fallback) const
{
    // An element that is present but empty yields "", not the fallback.
    if (const XmlNode *found = findFirst(elementName))
        return found->innerText();
    return fallback;
}

std::optional<QString> XmlNode::attribute(const QString &attributeName) const
{
    for (const auto &[key, value] : attributes)
        if (key == attributeName)
            return value;
    return std::nullopt;
}

void XmlNode::collectText(QString &out) const
{
    for (const XmlNode &child : children) {
        // Markup is dropped and order kept: a<b>c</b>d gives "acd".
        if (child.kind == Kind::Text || child.kind == Kind::CData)
            out += child.text;
        else
            child.collectText(out);
    }
}

QString XmlNode::innerText() const
{
    QString out;
    collectText(out);
    return out;
}

namespace {
QString escaped(const QString &text, bool attribute)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else if (attribute && c == QLatin1Char('"'))
            out += QStringLiteral("&quot;");
        else
            out += c;
    }
    return out;
}
} // namespace

void XmlNode::writeMarkup(QString &out) const
{
    switch (kind) {
    case Kind::Text:
        out += escaped(text, false);
        return;
    case Kind::CData:
        // Written unescaped, since entities are not read inside CDATA.
        out += QStringLiteral("<![CDATA[") + text + QStringLiteral("]]>");
        return;
    case Kind::Document:
        for (const XmlNode &child : children)
            child.writeMarkup(out);
        return;
    case Kind::Element:
        out += QLatin1Char('<') + name;
        for (const auto &[key, value] : attributes)
            out += QLatin1Char(' ') + key + QStringLiteral("=\"") + escaped(value, true) + QLatin1Char('"');
        // An element without children takes the short form, so <p></p> comes back as <p/>.
        if (children.empty()) {
            out += QStringLiteral("/>");
            return;
        }
        out += QLatin1Char('>');
        for (const XmlNode &child : children)
            child.writeMarkup(out);
        out += QStringLiteral("</") + name + QLatin1Char('>');
        return;
    }
}

QString XmlNode::innerMarkup() const
{
    // The node's own tag is left out, and a node without children gives "".
    QString out;
    for (const XmlNode &child : children)
        child.writeMarkup(out);
    return out;
}
