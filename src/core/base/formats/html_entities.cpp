/*
 * Finds the HTML character references in a text and rewrites them, either to the characters they
 * stand for or to a form a strict XML parser accepts. Both public functions hand rewriteReferences
 * a lambda; for each "&" it asks referenceAt what starts there and passes the answer to the
 * lambda. The lambda appends the replacement and returns how many characters it used up, which
 * decides where the search goes on. What has been appended is not searched again, so "&amp;lt;"
 * decodes to "&lt;" and not to "<". The functions share no state but the constant table of names.
 */
#include "base/formats/html_entities.h"

#include <QHash>

#include <optional>

namespace html_entities_reading {

// The named references of HTML 4, which old archives and Office parts use.
const QHash<QString, char32_t> &namedEntities()
{
    // Built at the first call and kept for the rest of the run. The keys leave out the "&" and ";"
    // and are matched with their case: "dagger" and "Dagger" are two entries with different
    // characters.
    static const QHash<QString, char32_t> table{
        {QStringLiteral("amp"), U'&'},      {QStringLiteral("lt"), U'<'},        {QStringLiteral("gt"), U'>'},
        {QStringLiteral("quot"), U'"'},     {QStringLiteral("apos"), U'\''},     {QStringLiteral("nbsp"), 0xA0},
        {QStringLiteral("iexcl"), 0xA1},    {QStringLiteral("cent"), 0xA2},      {QStringLiteral("pound"), 0xA3},
        {QStringLiteral("curren"), 0xA4},   {QStringLiteral("yen"), 0xA5},       {QStringLiteral("brvbar"), 0xA6},
        {QStringLiteral("sect"), 0xA7},     {QStringLiteral("uml"), 0xA8},       {QStringLiteral("copy"), 0xA9},
        {QStringLiteral("ordf"), 0xAA},     {QStringLiteral("laquo"), 0xAB},     {QStringLiteral("not"), 0xAC},
        {QStringLiteral("shy"), 0xAD},      {QStringLiteral("reg"), 0xAE},       {QStringLiteral("macr"), 0xAF},
        {QStringLiteral("deg"), 0xB0},      {QStringLiteral("plusmn"), 0xB1},    {QStringLiteral("sup2"), 0xB2},
        {QStringLiteral("sup3"), 0xB3},     {QStringLiteral("acute"), 0xB4},     {QStringLiteral("micro"), 0xB5},
        {QStringLiteral("para"), 0xB6},     {QStringLiteral("middot"), 0xB7},    {QStringLiteral("cedil"), 0xB8},
        {QStringLiteral("sup1"), 0xB9},     {QStringLiteral("ordm"), 0xBA},      {QStringLiteral("raquo"), 0xBB},
        {QStringLiteral("frac14"), 0xBC},   {QStringLiteral("frac12"), 0xBD},    {QStringLiteral("frac34"), 0xBE},
        {QStringLiteral("iquest"), 0xBF},   {QStringLiteral("Agrave"), 0xC0},    {QStringLiteral("Aacute"), 0xC1},
        {QStringLiteral("Acirc"), 0xC2},    {QStringLiteral("Atilde"), 0xC3},    {QStringLiteral("Auml"), 0xC4},
        {QStringLiteral("Aring"), 0xC5},    {QStringLiteral("AElig"), 0xC6},     {QStringLiteral("Ccedil"), 0xC7},
        {QStringLiteral("Egrave"), 0xC8},   {QStringLiteral("Eacute"), 0xC9},    {QStringLiteral("Ecirc"), 0xCA},
        {QStringLiteral("Euml"), 0xCB},     {QStringLiteral("Igrave"), 0xCC},    {QStringLiteral("Iacute"), 0xCD},
        {QStringLiteral("Icirc"), 0xCE},    {QStringLiteral("Iuml"), 0xCF},      {QStringLiteral("ETH"), 0xD0},
        {QStringLiteral("Ntilde"), 0xD1},   {QStringLiteral("Ograve"), 0xD2},    {QStringLiteral("Oacute"), 0xD3},
        {QStringLiteral("Ocirc"), 0xD4},    {QStringLiteral("Otilde"), 0xD5},    {QStringLiteral("Ouml"), 0xD6},
        {QStringLiteral("times"), 0xD7},    {QStringLiteral("Oslash"), 0xD8},    {QStringLiteral("Ugrave"), 0xD9},
        {QStringLiteral("Uacute"), 0xDA},   {QStringLiteral("Ucirc"), 0xDB},     {QStringLiteral("Uuml"), 0xDC},
        {QStringLiteral("Yacute"), 0xDD},   {QStringLiteral("THORN"), 0xDE},     {QStringLiteral("szlig"), 0xDF},
        {QStringLiteral("agrave"), 0xE0},   {QStringLiteral("aacute"), 0xE1},    {QStringLiteral("acirc"), 0xE2},
        {QStringLiteral("atilde"), 0xE3},   {QStringLiteral("auml"), 0xE4},      {QStringLiteral("aring"), 0xE5},
        {QStringLiteral("aelig"), 0xE6},    {QStringLiteral("ccedil"), 0xE7},    {QStringLiteral("egrave"), 0xE8},
        {QStringLiteral("eacute"), 0xE9},   {QStringLiteral("ecirc"), 0xEA},     {QStringLiteral("euml"), 0xEB},
        {QStringLiteral("igrave"), 0xEC},   {QStringLiteral("iacute"), 0xED},    {QStringLiteral("icirc"), 0xEE},
        {QStringLiteral("iuml"), 0xEF},     {QStringLiteral("eth"), 0xF0},       {QStringLiteral("ntilde"), 0xF1},
        {QStringLiteral("ograve"), 0xF2},   {QStringLiteral("oacute"), 0xF3},    {QStringLiteral("ocirc"), 0xF4},
        {QStringLiteral("otilde"), 0xF5},   {QStringLiteral("ouml"), 0xF6},      {QStringLiteral("divide"), 0xF7},
        {QStringLiteral("oslash"), 0xF8},   {QStringLiteral("ugrave"), 0xF9},    {QStringLiteral("uacute"), 0xFA},
        {QStringLiteral("ucirc"), 0xFB},    {QStringLiteral("uuml"), 0xFC},      {QStringLiteral("yacute"), 0xFD},
        {QStringLiteral("thorn"), 0xFE},    {QStringLiteral("yuml"), 0xFF},      {QStringLiteral("ensp"), 0x2002},
        {QStringLiteral("emsp"), 0x2003},   {QStringLiteral("thinsp"), 0x2009},  {QStringLiteral("zwnj"), 0x200C},
        {QStringLiteral("zwj"), 0x200D},    {QStringLiteral("ndash"), 0x2013},   {QStringLiteral("mdash"), 0x2014},
        {QStringLiteral("lsquo"), 0x2018},  {QStringLiteral("rsquo"), 0x2019},   {QStringLiteral("sbquo"), 0x201A},
        {QStringLiteral("ldquo"), 0x201C},  {QStringLiteral("rdquo"), 0x201D},   {QStringLiteral("bdquo"), 0x201E},
        {QStringLiteral("dagger"), 0x2020}, {QStringLiteral("Dagger"), 0x2021},  {QStringLiteral("bull"), 0x2022},
        {QStringLiteral("hellip"), 0x2026}, {QStringLiteral("permil"), 0x2030},  {QStringLiteral("prime"), 0x2032},
        {QStringLiteral("Prime"), 0x2033},  {QStringLiteral("lsaquo"), 0x2039},  {QStringLiteral("rsaquo"), 0x203A},
        {QStringLiteral("euro"), 0x20AC},   {QStringLiteral("trade"), 0x2122},   {QStringLiteral("larr"), 0x2190},
        {QStringLiteral("uarr"), 0x2191},   {QStringLiteral("rarr"), 0x2192},    {QStringLiteral("darr"), 0x2193},
        {QStringLiteral("harr"), 0x2194},   {QStringLiteral("minus"), 0x2212},   {QStringLiteral("le"), 0x2264},
        {QStringLiteral("ge"), 0x2265},     {QStringLiteral("ne"), 0x2260},      {QStringLiteral("infin"), 0x221E},
        {QStringLiteral("hearts"), 0x2665}, {QStringLiteral("spades"), 0x2660}, {QStringLiteral("clubs"), 0x2663},
        {QStringLiteral("diams"), 0x2666},
        {QStringLiteral("fnof"), 0x192}, {QStringLiteral("OElig"), 0x152}, {QStringLiteral("oelig"), 0x153},
        {QStringLiteral("Scaron"), 0x160}, {QStringLiteral("scaron"), 0x161}, {QStringLiteral("Yuml"), 0x178},
        {QStringLiteral("circ"), 0x2C6}, {QStringLiteral("tilde"), 0x2DC}, {QStringLiteral("Alpha"), 0x391},
        {QStringLiteral("Beta"), 0x392}, {QStringLiteral("Gamma"), 0x393}, {QStringLiteral("Delta"), 0x394},
        {QStringLiteral("Epsilon"), 0x395}, {QStringLiteral("Zeta"), 0x396}, {QStringLiteral("Eta"), 0x397},
        {QStringLiteral("Theta"), 0x398}, {QStringLiteral("Iota"), 0x399}, {QStringLiteral("Kappa"), 0x39A},
        {QStringLiteral("Lambda"), 0x39B}, {QStringLiteral("Mu"), 0x39C}, {QStringLiteral("Nu"), 0x39D},
        {QStringLiteral("Xi"), 0x39E}, {QStringLiteral("Omicron"), 0x39F}, {QStringLiteral("Pi"), 0x3A0},
        {QStringLiteral("Rho"), 0x3A1}, {QStringLiteral("Sigma"), 0x3A3}, {QStringLiteral("Tau"), 0x3A4},
        {QStringLiteral("Upsilon"), 0x3A5}, {QStringLiteral("Phi"), 0x3A6}, {QStringLiteral("Chi"), 0x3A7},
        {QStringLiteral("Psi"), 0x3A8}, {QStringLiteral("Omega"), 0x3A9}, {QStringLiteral("alpha"), 0x3B1},
        {QStringLiteral("beta"), 0x3B2}, {QStringLiteral("gamma"), 0x3B3}, {QStringLiteral("delta"), 0x3B4},
        {QStringLiteral("epsilon"), 0x3B5}, {QStringLiteral("zeta"), 0x3B6}, {QStringLiteral("eta"), 0x3B7},
        {QStringLiteral("theta"), 0x3B8}, {QStringLiteral("iota"), 0x3B9}, {QStringLiteral("kappa"), 0x3BA},
        {QStringLiteral("lambda"), 0x3BB}, {QStringLiteral("mu"), 0x3BC}, {QStringLiteral("nu"), 0x3BD},
        {QStringLiteral("xi"), 0x3BE}, {QStringLiteral("omicron"), 0x3BF}, {QStringLiteral("pi"), 0x3C0},
        {QStringLiteral("rho"), 0x3C1}, {QStringLiteral("sigmaf"), 0x3C2}, {QStringLiteral("sigma"), 0x3C3},
        {QStringLiteral("tau"), 0x3C4}, {QStringLiteral("upsilon"), 0x3C5}, {QStringLiteral("phi"), 0x3C6},
        {QStringLiteral("chi"), 0x3C7}, {QStringLiteral("psi"), 0x3C8}, {QStringLiteral("omega"), 0x3C9},
        {QStringLiteral("thetasym"), 0x3D1}, {QStringLiteral("upsih"), 0x3D2}, {QStringLiteral("piv"), 0x3D6},
        {QStringLiteral("lrm"), 0x200E}, {QStringLiteral("rlm"), 0x200F}, {QStringLiteral("oline"), 0x203E},
        {QStringLiteral("frasl"), 0x2044}, {QStringLiteral("weierp"), 0x2118}, {QStringLiteral("image"), 0x2111},
        {QStringLiteral("real"), 0x211C}, {QStringLiteral("alefsym"), 0x2135}, {QStringLiteral("crarr"), 0x21B5},
        {QStringLiteral("lArr"), 0x21D0}, {QStringLiteral("uArr"), 0x21D1}, {QStringLiteral("rArr"), 0x21D2},
        {QStringLiteral("dArr"), 0x21D3}, {QStringLiteral("hArr"), 0x21D4}, {QStringLiteral("forall"), 0x2200},
        {QStringLiteral("part"), 0x2202}, {QStringLiteral("exist"), 0x2203}, {QStringLiteral("empty"), 0x2205},
        {QStringLiteral("nabla"), 0x2207}, {QStringLiteral("isin"), 0x2208}, {QStringLiteral("notin"), 0x2209},
        {QStringLiteral("ni"), 0x220B}, {QStringLiteral("prod"), 0x220F}, {QStringLiteral("sum"), 0x2211},
        {QStringLiteral("lowast"), 0x2217}, {QStringLiteral("radic"), 0x221A}, {QStringLiteral("prop"), 0x221D},
        {QStringLiteral("ang"), 0x2220}, {QStringLiteral("and"), 0x2227}, {QStringLiteral("or"), 0x2228},
        {QStringLiteral("cap"), 0x2229}, {QStringLiteral("cup"), 0x222A}, {QStringLiteral("int"), 0x222B},
        {QStringLiteral("there4"), 0x2234}, {QStringLiteral("sim"), 0x223C}, {QStringLiteral("cong"), 0x2245},
        {QStringLiteral("asymp"), 0x2248}, {QStringLiteral("equiv"), 0x2261}, {QStringLiteral("sub"), 0x2282},
        {QStringLiteral("sup"), 0x2283}, {QStringLiteral("nsub"), 0x2284}, {QStringLiteral("sube"), 0x2286},
        {QStringLiteral("supe"), 0x2287}, {QStringLiteral("oplus"), 0x2295}, {QStringLiteral("otimes"), 0x2297},
        {QStringLiteral("perp"), 0x22A5}, {QStringLiteral("sdot"), 0x22C5}, {QStringLiteral("lceil"), 0x2308},
        {QStringLiteral("rceil"), 0x2309}, {QStringLiteral("lfloor"), 0x230A}, {QStringLiteral("rfloor"), 0x230B},
        {QStringLiteral("lang"), 0x2329}, {QStringLiteral("rang"), 0x232A}, {QStringLiteral("loz"), 0x25CA},
    };
    return table;
}

// The longest reference body looked at ("#x10FFFF", "thetasym" and a few
// leading zeros): the ";" is looked for this far and no further, so text full
// of "&" without ";" costs one pass.
constexpr qsizetype maxReferenceBody = 11;

// The character a numeric reference names: plain digits of its base only
// (no sign, space or "0x"); none for no digits, NUL, a surrogate or a value
// past Unicode.
std::optional<char32_t> codePoint(QStringView digits, int base)
{
    // "&#;" and "&#x;" arrive here with nothing after their prefix.
    if (digits.isEmpty())
        return std::nullopt;
    // Read digit by digit from the left: "20AC" in base 16 goes through 0x2, 0x20 and 0x20A to
    // 0x20AC, the euro sign.
    char32_t code = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        int value = -1;
        if (u >= u'0' && u <= u'9')
            value = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            value = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F')
            value = u - u'A' + 10;
        // A value still at -1 means the character is no digit of this base. The whole reference is
        // then refused, so "12a" in base 10 gives nothing rather than 12.
        if (value < 0 || value >= base)
            return std::nullopt;
        code = code * char32_t(base) + char32_t(value);
        // Checked after each digit, not once at the end, so the sum cannot wrap around: before the
        // next digit the code is at most 0x10FFFF, and 0x10FFFF * 16 + 15 = 0x10FFFFF still fits
        // 32 bits.
        if (code > 0x10FFFF)
            return std::nullopt;
    }
    // A surrogate is half of a UTF-16 pair and no character by itself.
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return code;
}

// What referenceAt found. The body is a view into the text that was searched, so a Reference must
// not outlive that text.
struct Reference {
    // The body between "&" and ";".
    QStringView body;
    // The character it stands for.
    char32_t character = 0;
    // Set when the body starts with "#". XML reads such references too, so htmlToXmlMarkup leaves
    // them as written; decodeHtmlEntities has no need to look at it.
    bool numeric = false;
};

// The reference that starts at the "&" at `amp`, when one does: its ";"
// within reach and its body a known name or a well-formed number.
std::optional<Reference> referenceAt(QStringView text, qsizetype amp)
{
    // One character more than the longest body, to leave room for the ";": a body of 11 characters
    // has its ";" at index 11 of these 12. Near the end of the text the window is just shorter,
    // and empty after a final "&".
    const QStringView window = text.mid(amp + 1, maxReferenceBody + 1);
    const qsizetype semi = window.indexOf(u';');
    // The index of the ";" is also the length of the body: -1 means none within reach, 0 means
    // "&;" with nothing to name.
    if (semi <= 0)
        return std::nullopt;
    Reference reference;
    reference.body = window.first(semi);
    if (reference.body.startsWith(u'#')) {
        // The size is tested first because the body of "&#;" is "#" alone, and at(1) would read
        // past its end.
        const bool hex = reference.body.size() > 1 && (reference.body.at(1) == u'x' || reference.body.at(1) == u'X');
        // Skips "#x" or "#" and reads the rest: "#xE9" gives "E9" in base 16 and "#233" gives
        // "233" in base 10, both 233.
        const std::optional<char32_t> code = codePoint(reference.body.mid(hex ? 2 : 1), hex ? 16 : 10);
        if (!code)
            return std::nullopt;
        reference.character = *code;
        reference.numeric = true;
        return reference;
    }
    // The table is keyed by QString, so the view is copied for the lookup; the window keeps that
    // copy to 11 characters at most.
    const auto it = namedEntities().constFind(reference.body.toString());
    if (it == namedEntities().constEnd())
        return std::nullopt;
    reference.character = *it;
    return reference;
}

// Whether a name is one of the five that XML knows without a declaration. Case counts, as it does
// in the table.
bool isXmlEntity(QStringView name)
{
    return name == u"amp" || name == u"lt" || name == u"gt" || name == u"quot" || name == u"apos";
}

// One pass over the text: what lies between references is copied as it
// stands, each "&" goes to `onAmpersand`, which appends what it stands for
// and says how many characters after the "&" it took.
template <typename OnAmpersand>
QString rewriteReferences(const QString &text, OnAmpersand onAmpersand)
{
    qsizetype amp = text.indexOf(QLatin1Char('&'));
    // Text without any "&" is handed back as it is, with nothing rebuilt.
    if (amp < 0)
        return text;
    QString out;
    // Only a first guess at the size: a lone "&" grows to the five characters of "&amp;" in
    // htmlToXmlMarkup, and append makes more room when the guess is too small.
    out.reserve(text.size() + 16);
    // The index of the first character neither copied nor taken by a reference yet.
    qsizetype done = 0;
    while (amp >= 0) {
        out.append(QStringView(text).mid(done, amp - done));
        // In "a&lt;b" the "&" is at 1 and the callback returns 3 for "lt;", so done becomes 5, the
        // "b". A return of 0 resumes right after the "&": in "&a&lt;" the first "&" has the
        // unknown body "a&lt", and the second is still found and read. The callback must not
        // return a negative number, since the loop ends only because done moves past each "&".
        done = amp + 1 + onAmpersand(out, referenceAt(text, amp));
        amp = text.indexOf(QLatin1Char('&'), done);
    }
    // The rest after the last "&" handled; empty when the text ends with a reference.
    out.append(QStringView(text).mid(done));
    return out;
}

// Goes through fromUcs4 because a character above 0xFFFF takes two UTF-16 units: U+1F600 is
// appended as 0xD83D 0xDE00, which a single QChar could not hold.
void appendCharacter(QString &out, char32_t character)
{
    out.append(QString::fromUcs4(&character, 1));
}
} // namespace html_entities_reading

// Turns "caf&eacute; &#38; &bogus;" into "café & &bogus;": what referenceAt recognises becomes its
// character, and any other "&" is copied.
QString decodeHtmlEntities(const QString &text)
{
    using namespace html_entities_reading;
    // The return type is spelled out because one return gives the int 0 and the other a qsizetype,
    // which need not be the same type.
    return rewriteReferences(text, [](QString &out, const std::optional<Reference> &reference) -> qsizetype {
        if (!reference) {
            out += QLatin1Char('&');
            // Nothing after the "&" is taken, so the characters that follow are copied as ordinary
            // text.
            return 0;
        }
        appendCharacter(out, reference->character);
        // The body and its ";"; rewriteReferences counts the "&" itself.
        return reference->body.size() + 1;
    });
}

// Turns "&nbsp;&lt;b & c" into a no-break space followed by "&lt;b &amp; c". Tags and all other
// text between the ampersands pass through unchanged.
QString htmlToXmlMarkup(const QString &markup)
{
    using namespace html_entities_reading;
    return rewriteReferences(markup, [](QString &out, const std::optional<Reference> &reference) -> qsizetype {
        if (!reference) {
            // An ampersand that starts no reference is text in HTML.
            out += QStringLiteral("&amp;");
            return 0;
        }
        const qsizetype taken = reference->body.size() + 1;
        // These must stay escaped: writing "&lt;" or "&#60;" as a bare "<" would make the parser
        // see the start of a tag where the markup has text.
        if (reference->numeric || isXmlEntity(reference->body)) {
            // Put together again from its parts, since the body holds neither the "&" nor the ";".
            // The case of a hexadecimal number and its leading zeros are kept.
            out += QLatin1Char('&');
            out += reference->body;
            out += QLatin1Char(';');
        } else {
            // Can be written bare: apart from the five names handled above, the table holds only
            // characters from 0xA0 up, and none of them is markup in XML.
            appendCharacter(out, reference->character);
        }
        return taken;
    });
}
