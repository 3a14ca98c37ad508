// The web page that serve --web offers: the files it is made of, where they are installed, and
// its HTML with the BBS's title filled in (pure, apart from WebPageDir).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

// One file the page loads: the URL it asks for, the file in the page's directory, its type.
struct WebAsset {
  std::string_view url;
  std::string_view file;
  std::string_view mime;
};
std::span<const WebAsset> WebAssets();
// The page's own HTML file in that directory; its "@TITLE@" stands for the BBS's title.
inline constexpr char kPageFile[] = "index.html";

// The page's directory: web/ beside this program (a build tree), else share/vorlix/web under
// its prefix (an install); "" when neither holds the page.
std::filesystem::path WebPageDir();

// The title line of a VORLIX.CFG's text, as the lister reads it, without its colour codes, in
// UTF-8 and trimmed; "" when it has none.
std::string BbsTitle(std::string_view configText);
// The page's HTML: every "@TITLE@" of the template replaced by the title, HTML-escaped
// ("VORLIX" when the title is empty).
std::string PageHtml(std::string_view pageTemplate, std::string_view title);
