// The web page's title from a BBS's VORLIX.CFG, and the page's HTML around it.
#include <gtest/gtest.h>

#include "tools/host/web_page.h"

namespace {

// Checks BbsTitle and PageHtml on plain strings, without a file or a connection. The first takes a
// VORLIX.CFG's text and finds the title in it; the second puts a title into an HTML template. A
// TitleCase is one config with the title expected of it.
struct TitleCase {
  const char* what;
  std::string config;
  std::string title;
};

TEST(WebPageHtml, TitleIsTheConfigsTitleLineAsTheCallerSeesIt) {
  const TitleCase cases[] = {
      {"colour codes show nothing", "; comment\r\n@X0EThe Demo Board @x07- @X0Bnewest\r\n@X01\r\n",
       "The Demo Board - newest"},
      {"code page 437 glyphs in UTF-8", "\xCD\xCD Board \xCD\xCD\n",
       "\u2550\u2550 Board \u2550\u2550"},
      {"blanks around it trimmed", "   Spaced   \r\n", "Spaced"},
      {"a code cut off by the end shows as it is", "Board@X0\r\n", "Board@X0"},
      {"only comments: no title", "; one\r\n; two\r\n", ""},
  };
  for (const TitleCase& c : cases) EXPECT_EQ(BbsTitle(c.config), c.title) << c.what;
}

TEST(WebPageHtml, PageHtmlEscapesTheTitleWhereverTheTemplateNamesIt) {
  const std::string page = PageHtml("<title>@TITLE@</title><h1>@TITLE@</h1>",
                                    "<b>A&B's \"board\"</b>");
  // The title holds all five characters that HTML needs escaped, and the template names it twice,
  // so replacing just the first @TITLE@ would fail here.
  EXPECT_EQ(page,
            "<title>&lt;b&gt;A&amp;B&#39;s &quot;board&quot;&lt;/b&gt;</title>"
            "<h1>&lt;b&gt;A&amp;B&#39;s &quot;board&quot;&lt;/b&gt;</h1>");
  // An empty title falls back to VORLIX, so the page is not left nameless.
  EXPECT_EQ(PageHtml("<title>@TITLE@</title>", ""), "<title>VORLIX</title>");
}

}  // namespace
