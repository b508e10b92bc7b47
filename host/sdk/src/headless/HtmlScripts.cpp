/*
 * Scans raw HTML text for classic script elements and the title without building a tree.
 * ExtractScripts walks forward, skipping HTML comments and elements whose name only starts with
 * "script". For each script it uses TagEnd to find the end of the start tag, reads type and src
 * through Attribute, and takes the text up to the next "</script". Tag names match
 * case-insensitively through FindNoCase, and each script records the line where its text starts.
 */
#include "headless/HtmlScripts.hpp"

#include <algorithm>
#include <cctype>

namespace DG::Headless {

namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Case-insensitive search for an ASCII tag text.
std::size_t FindNoCase(const std::string& haystack, const std::string& needle, std::size_t from) {
    // A `from` past the end is clamped to the size, so the search range is empty and npos comes
    // back instead of an out-of-range iterator.
    auto it = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(std::min(from, haystack.size())),
                          haystack.end(), needle.begin(), needle.end(), [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          });
    return it == haystack.end() ? std::string::npos : static_cast<std::size_t>(it - haystack.begin());
}

// End of a start tag beginning at `from` ('>' outside quoted attribute values).
std::size_t TagEnd(const std::string& html, std::size_t from) {
    // Holds the quote character being skipped, or 0; a '>' inside either kind of quote does not
    // end the tag, and an unclosed quote makes the result npos.
    char quote = 0;
    for (std::size_t i = from; i < html.size(); ++i) {
        const char c = html[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string::npos;
}

// Value of attribute `name` in a start tag's attribute text; `present` tells an empty value apart.
std::string Attribute(const std::string& tag, const std::string& name, bool* present) {
    *present = false;
    std::size_t i = 0;
    // Each pass reads one name, an optional '=' and a quoted or bare value, returning on the first
    // name equal to `name`, so a later duplicate is ignored; `name` must be lowercase because only
    // the tag's names are lowercased.
    while (i < tag.size()) {
        while (i < tag.size() && (std::isspace(static_cast<unsigned char>(tag[i])) || tag[i] == '/'))
            ++i;
        const std::size_t nameStart = i;
        while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])) && tag[i] != '=' &&
               tag[i] != '>')
            ++i;
        const std::string attrName = Lower(tag.substr(nameStart, i - nameStart));
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
            ++i;
        std::string value;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i])))
                ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                const char q = tag[i++];
                const std::size_t end = tag.find(q, i);
                value = tag.substr(i, end == std::string::npos ? std::string::npos : end - i);
                i = end == std::string::npos ? tag.size() : end + 1;
            } else {
                const std::size_t start = i;
                while (i < tag.size() && !std::isspace(static_cast<unsigned char>(tag[i])))
                    ++i;
                value = tag.substr(start, i - start);
            }
        }
        if (attrName.empty()) {
            // An empty name with no '=' means nothing moved, as when a '>' that TagEnd skipped
            // inside quotes sits here; stepping one character keeps the loop from spinning.
            if (i == nameStart) ++i;
            continue;
        }
        if (attrName == name) {
            *present = true;
            return value;
        }
    }
    return std::string();
}

bool IsClassicScriptType(const std::string& type) {
    const std::string t = Lower(type);
    // An empty string also covers an absent attribute, since Attribute returns empty then.
    return t.empty() || t == "text/javascript" || t == "application/javascript" || t == "text/ecmascript" ||
           t == "application/ecmascript";
}

int LineAt(const std::string& html, std::size_t offset) {
    return 1 + static_cast<int>(
                   std::count(html.begin(), html.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

} // namespace

std::vector<PageScript> ExtractScripts(const std::string& html) {
    std::vector<PageScript> scripts;
    std::size_t pos = 0;
    while (pos < html.size()) {
        const std::size_t open = FindNoCase(html, "<script", pos);
        // A comment counts only when it opens before the next script tag; it is then jumped over
        // whole, so a script inside it is never seen, and an unterminated comment ends the scan.
        const std::size_t comment = html.find("<!--", pos);
        if (open == std::string::npos) break;
        if (comment != std::string::npos && comment < open) {
            const std::size_t end = html.find("-->", comment + 4);
            if (end == std::string::npos) break;
            pos = end + 3;
            continue;
        }
        // 7 is the length of "<script"; the next character must be whitespace, '>' or '/', so
        // "<scripts>" is passed over.
        const std::size_t afterName = open + 7;
        if (afterName < html.size() && !std::isspace(static_cast<unsigned char>(html[afterName])) &&
            html[afterName] != '>' && html[afterName] != '/') {
            pos = afterName; // another element whose name begins with "script"
            continue;
        }
        const std::size_t tagEnd = TagEnd(html, afterName);
        if (tagEnd == std::string::npos) break;
        const std::string attributes = html.substr(afterName, tagEnd - afterName);
        // Script text is not parsed, so the first "</script" in any case ends it; with none, the
        // text runs to the end of the document.
        const std::size_t close = FindNoCase(html, "</script", tagEnd + 1);
        const std::size_t textEnd = close == std::string::npos ? html.size() : close;
        bool hasType = false;
        bool hasSrc = false;
        const std::string type = Attribute(attributes, "type", &hasType);
        const std::string src = Attribute(attributes, "src", &hasSrc);
        // Scripts of other types are not collected, but their content is still skipped as a unit.
        if (IsClassicScriptType(type)) {
            PageScript script;
            script.line = LineAt(html, tagEnd + 1);
            // A src attribute, even an empty one, replaces the inline text.
            if (hasSrc)
                script.src = src;
            else
                script.source = html.substr(tagEnd + 1, textEnd - tagEnd - 1);
            scripts.push_back(std::move(script));
        }
        if (close == std::string::npos) break;
        const std::size_t closeEnd = html.find('>', close);
        pos = closeEnd == std::string::npos ? html.size() : closeEnd + 1;
    }
    return scripts;
}

std::string ExtractTitle(const std::string& html) {
    const std::size_t open = FindNoCase(html, "<title", 0);
    if (open == std::string::npos) return std::string();
    // 6 is the length of "<title"; the result is the raw content, neither trimmed nor
    // entity-decoded, and any missing piece gives an empty string.
    const std::size_t tagEnd = TagEnd(html, open + 6);
    if (tagEnd == std::string::npos) return std::string();
    const std::size_t close = FindNoCase(html, "</title", tagEnd + 1);
    if (close == std::string::npos) return std::string();
    return html.substr(tagEnd + 1, close - tagEnd - 1);
}

} // namespace DG::Headless
