// The small pieces of HTML and URL handling the headless browser relies on.

#include <gtest/gtest.h>

#include "headless/HtmlScripts.hpp"
#include "headless/Urls.hpp"

using namespace DG::Headless;

TEST(PageParsing, ResolvesReferencesAgainstThePage) {
    struct Case {
        const char* base;
        const char* reference;
        const char* expected;
    };
    // A relative path replaces the last segment and drops the query; a root path keeps only scheme
    // and host; a query-only or fragment-only reference replaces just that part; a scheme-relative
    // one takes the base's scheme; a base without a path gains a slash; an absolute reference is
    // kept as written, case included; file URLs resolve like any other.
    const Case cases[] = {
        {"https://www.mivo.test/api/plugin/ui?v=1.0.0", "app.js", "https://www.mivo.test/api/plugin/app.js"},
        {"https://www.mivo.test/api/plugin/ui?v=1.0.0", "/static/a.js", "https://www.mivo.test/static/a.js"},
        {"https://www.mivo.test/api/plugin/ui?v=1.0.0", "?v=2", "https://www.mivo.test/api/plugin/ui?v=2"},
        {"https://www.mivo.test/a#x", "#y", "https://www.mivo.test/a#y"},
        {"https://www.mivo.test/a", "//cdn.example/b", "https://cdn.example/b"},
        {"https://www.mivo.test", "b", "https://www.mivo.test/b"},
        {"https://www.mivo.test/a", "HTTP://other/", "HTTP://other/"},
        {"file:///tmp/mivo_panel/offline.html", "next.html", "file:///tmp/mivo_panel/next.html"},
        {"file:///tmp/mivo_panel/offline.html", "/etc/x", "file:///etc/x"},
        {"about:blank", "data:text/html,x", "data:text/html,x"},
    };
    // The streamed base and reference name whichever case fails.
    for (const Case& c : cases)
        EXPECT_EQ(ResolveUrl(c.base, c.reference), c.expected) << c.base << " + " << c.reference;
}

TEST(PageParsing, FilePathsFromFileUrls) {
    std::string path;
    // The query is dropped and escapes are decoded; an empty or localhost host, the single-slash
    // form and an upper-case scheme are accepted, while any other host or non-file scheme is
    // rejected.
    EXPECT_TRUE(FilePathFromUrl("file:///tmp/a%20b/c.html?x=1", &path));
    EXPECT_EQ(path, "/tmp/a b/c.html");
    EXPECT_TRUE(FilePathFromUrl("file://localhost/tmp/x", &path));
    EXPECT_EQ(path, "/tmp/x");
    EXPECT_TRUE(FilePathFromUrl("FILE:/tmp/y", &path));
    EXPECT_EQ(path, "/tmp/y");
    EXPECT_FALSE(FilePathFromUrl("file://server/share/x", &path));
    EXPECT_FALSE(FilePathFromUrl("https://www.mivo.test/x", &path));
    // Only complete escapes with two hex digits are decoded, so "%zz" and the trailing "%4" stay
    // as they are.
    EXPECT_EQ(PercentDecode("%41%zz%4"), "A%zz%4");
}

TEST(PageParsing, ExtractsClassicScriptsInOrder) {
    // Upper-case tags and a quoted type count as scripts; a "scripts" tag, a module script and a
    // commented one do not; a '>' inside a quoted attribute does not end the tag; the split
    // '</scr' + 'ipt>' does not close the script; and an unterminated last script still yields its
    // text.
    const std::string html = "<!DOCTYPE html><html><head><title>T &amp; U</title>\n"
                             "<SCRIPT type='text/javascript'>one()</SCRIPT>\n"
                             "<scripts>not a script</scripts>"
                             "<script src=\"a.js?x=1&amp;y\" defer></script>"
                             "<script type=module>skipped()</script>"
                             "<!-- <script>commented()</script> -->"
                             "<script data-x=\"a>b\">two('</scr' + 'ipt>')</script>"
                             "<script>unterminated()";
    const auto scripts = ExtractScripts(html);
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_EQ(scripts[0].source, "one()");
    // The line is counted from 1, and the SCRIPT tag sits on the second line, after the newline
    // that follows the title.
    EXPECT_EQ(scripts[0].line, 2);
    // Entities in src and in the title are kept as written, not decoded.
    EXPECT_EQ(scripts[1].src, "a.js?x=1&amp;y");
    EXPECT_EQ(scripts[2].source, "two('</scr' + 'ipt>')");
    EXPECT_EQ(scripts[3].source, "unterminated()");
    EXPECT_EQ(ExtractTitle(html), "T &amp; U");
}
