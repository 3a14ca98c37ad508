// The framed title bar, the two help pages and the "Press a key" pause line.
#include "lister/titlehelp.h"

#include <string>

#include "lister/promptparts.h"
#include "lister/state.h"
#include "lister/terminal.h"
#include "platform/geometry.h"
#include "session/output.h"

namespace {

// Builds colour-coded lines from the configured colours and sends them to the caller as a framed
// title, two help pages and a pause. Help runs straight through: each page clears the screen,
// draws its body between two title bars and then waits in the pause for a key. Widths count
// visible characters, so text that carries @X codes is measured by a helper that allows for them
// before the frame's right edge is added.
constexpr int kTitleWidth = 72;
// The visible length of "[-Press a key-]": 2 + 11 + 2 = 15, colour codes not counted. It has to
// change together with that text, since the cursor steps back by it.
constexpr int16_t kPressAKeyWidth = 15;
constexpr int kBlankedWidth = geometry::kColumns;

const CountedString& C(ColourRole role) { return Config.Colour(role); }

// A heading of a help page: a space, the heading in brackets, grey after it.
CountedString Heading(const char* lead, const char* text, const char* tail) {
  // The bracket colour is set again before the tail because the tail begins with the closing
  // bracket. The tail also carries the @X07 that ends the heading's colours.
  return lead + C(bracketColour) + "[" + C(valueColour) + text + C(bracketColour) + tail;
}

constexpr const char* kTaggingKeys[] = {
    "     UP/DN   Up/Down one item",
    "     SPACE   Tag/Untag file for download ",
    "     ENTER   Quit tagging                                 More info -> ",
};

constexpr const char* kScanModeText[] = {
    " This reverse file lister has several options to scan the filelists. ",
    " By using the scanmode-key 'M' you can select three different types",
    " of scanning: (Current scanmode is shown in statusbar)",
    " 1. Screen by screen    when the maximum screenlength is reached ",
    "                        the prompt/statusbar will appear.",
    " 2. File_id by File_id  All file_id's whil be shows complete.",
    "                        A prompt will appear a file_id does not fit    ",
    "                        anymore.",
    " 3. Line by line        After every line the prompt will appear.       ",
    " Tagging while using option 1 and 2 uses the actual screen for tagging.",
    " Tagging with option 3 or after nonstop scanning uses a different",
    " Tagline. In this case you can tag the last 50 files shown. ",
    " ",
    " There is allways the ordinary flagging option (F) where you can type",
    " Either a filename or a filename with wildcards.",
};

void HelpPageOne() {
  SendCodes("@CLS@");
  DrawTitleBar();
  SendCodesLine(Heading("@X07 ", "Functions on the commandline", "]@X07 "));
  SendCodesLine(C(labelColour) + "     0       private sysop directory");
  SendCodesLine(Heading(" ", "Prompt functions in VX-DOOR", "]@X07"));
  // Commands without a help line are passed over, so the page follows the command table.
  for (const ScanCommand& row : kScanCommands)
    if (row.helpLine != nullptr) SendCodesLine(C(labelColour) + row.helpLine);
  SendCodesLine(Heading(" ", "Functions while tagging", "]@X07"));
  for (const char* line : kTaggingKeys) SendCodesLine(C(labelColour) + line);
  DrawTitleBar();
  PressAKey();
}

void HelpPageTwo() {
  SendCodes("@CLS@");
  DrawTitleBar();
  SendCodesLine(Heading(" ", "File scanmodes", "]@X07"));
  // These lines carry no colour code of their own and run on in the @X07 that ended the heading.
  for (const char* line : kScanModeText) SendCodesLine(line);
  DrawTitleBar();
  PressAKey();
  // Page one needs no such clearing, as page two begins with one; this one removes page two before
  // the caller goes on.
  SendCodesLine("@CLS@");
}

}  // namespace

void DrawTitleBar() {
  SendCodesLine(C(titleFrameColour) + ".--[ @X07VORLIX 3.3 " + C(titleFrameColour) +
                "]----------------------------------------[ @X07DuVaKo/bRENKs " +
                C(titleFrameColour) + "]--.");
  // The row is 2 + 72 + 3 = 77 columns wide. Padding keeps the right edge in place for a short
  // title.
  SendCodesLine(C(titleFrameColour) + "| " + C(titleTextColour) +
                FitVisible(Config.titleText, kTitleWidth, true) + C(titleFrameColour) + "  |");
  SendCodesLine(C(titleFrameColour) + "`------------------------------------------------" +
                "---------------------------'  ");
}

// Every "@" allows four more characters: an @X colour code takes four and shows none.
CountedString FitVisible(const CountedString& text, int width, bool pad) {
  // With width 72, "@X0FHello" has one "@", so 76 characters are allowed: 4 for the code and 72
  // that show.
  int allowed = width;
  for (int i = 1; i <= text.Length(); ++i)
    if (text.At(i) == '@') allowed += 4;
  CountedString out = text.Copy(1, allowed);
  // The second bound ends the padding when the allowance is larger than a CountedString can hold.
  if (pad)
    while (out.Length() < allowed && out.Length() < CountedString::kMaxCapacity) out += ' ';
  return out;
}

void ShowHelp() {
  HelpPageOne();
  HelpPageTwo();
}

void PressAKey() {
  // The closing @X07 makes the blanks sent after the key grey on black instead of the bracket
  // colour.
  SendCodes(C(bracketColour) + "[" + C(dashColour) + "-" + C(labelColour) + "Press a key" +
            C(dashColour) + "-" + C(bracketColour) + "]@X07");
  // Waits until a key comes; which key it was does not matter.
  ReadPromptKey();
  CursorLeft(kPressAKeyWidth);
  SendText(CountedString(std::string(kBlankedWidth, ' ')));
  CursorLeft(kPressAKeyWidth);
  SendLine("");
}
