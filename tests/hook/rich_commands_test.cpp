// The case commands in a rich-text control: the cut's `Rich Text Format` and
// `HTML Format` are changed beside its text and offered for the paste with
// their formatting, a form that cannot be read is dropped while the others
// go, and every other command pastes the plain text alone.
#include "tests/support/command_fixture.h"

#include <map>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/keys.h"
#include "tests/support/rich_check.h"

namespace {

const char RTF[] = "Rich Text Format";
const char HTML[] = "HTML Format";

// The selection's five pieces of text — a plain start, a bold one, a red
// one, an italic one and a link's text — in an RTF document as a word
// processor writes it, with a font and a colour table, a bookmark and the
// link's field, ending with its paragraph.
std::string RtfOf(const std::vector<std::string>& p) {
  return R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Arial;}}{\colortbl ;\red255\green0\blue0;})"
         R"({\*\generator Riched20 10.0;}\viewkind4\uc1\pard\f0\fs20 )" +
         p[0] + R"(\b )" + p[1] + R"(\b0  {\cf1 )" + p[2] + R"(}{\i )" + p[3] +
         R"(} {\field{\*\fldinst{HYPERLINK "http://example.org/Path"}}{\fldrslt{\ul\cf1 )" + p[4] +
         R"(}}}{\*\bkmkstart Mark}\par})";
}

// The same pieces as a browser's HTML Format fragment.
std::string HtmlOf(const std::vector<std::string>& p) {
  return CfHtml(p[0] + "<b>" + p[1] + R"(</b> <span style="color:Red">)" + p[2] + "</span><i>" + p[3] +
                R"(</i> <a href="http://example.org/Path">)" + p[4] + "</a><!-- Note -->");
}

std::u16string PlainOf(const std::vector<std::string>& p) {
  std::string s = p[0] + p[1] + " " + p[2] + p[3] + " " + p[4];
  return std::u16string(s.begin(), s.end());
}

const std::vector<std::string> CUT = {"h", "Ello", "w", "Orld", "Link"};

class RichCommands : public CommandTest {
 protected:
  // The control holds "<" the cut ">" with the cut selected, and its cut
  // puts `forms` beside the text.
  static void SelectCut(std::vector<sim::NamedForm> forms) {
    sim::SetAppRichForms(std::move(forms));
    sim::SetAppWideText(u"<" + PlainOf(CUT) + u">");
    sim::SelectInApp(1, 1 + PlainOf(CUT).size());
  }
  static std::string Block(const char* name) {
    const auto bytes = sim::ClipboardBytes(plat::RegisterClipboardFormatByName(name));
    return bytes ? *bytes : "<none>";
  }
  static std::string Pasted(const char* name) {
    const auto& pasted = sim::AppPastedForms();
    const auto found = pasted.find(name);
    return found == pasted.end() ? "<none>" : found->second;
  }
};

// A clipboard block carries its NUL.
std::string WithNul(const std::string& s) { return s + '\0'; }

TEST_F(RichCommands, EachCaseCommandPastesItsRichFormsChangedWithTheText) {
  const struct {
    unsigned vk;
    std::vector<std::string> out;
  } rows[] = {
      {'Q', {"H", "ELLO", "W", "ORLD", "LINK"}},
      {'Z', {"h", "ello", "w", "orld", "link"}},
      {'A', {"H", "eLLO", "W", "oRLD", "lINK"}},
      // The words follow the text across the bold and the colour.
      {'S', {"H", "ello", "W", "orld", "Link"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.vk);
    SelectCut({{RTF, RtfOf(CUT)}, {HTML, HtmlOf(CUT)}});
    CapsChord(row.vk);
    EXPECT_EQ(sim::AppWideText(), u"<" + PlainOf(row.out) + u">");
    EXPECT_EQ(Pasted(RTF), WithNul(RtfOf(row.out)));
    EXPECT_EQ(Pasted(HTML), WithNul(HtmlOf(row.out)));
    EXPECT_EQ(WideClipboard(), PlainOf(row.out));
  }
}

// Each form on its own, and a cut whose plain text is not its rich form's
// reading (an application that writes its paragraph as CR LF, or leaves
// hidden text out): the form is held against its own reading and still goes.
TEST_F(RichCommands, AFormGoesAloneAndWhereTheApplicationsTextReadsOtherwise) {
  const std::string hidden = R"({\rtf1\ansi hEllo {\v secret }wOrld Link\par})";
  const struct {
    const char* name;
    std::vector<sim::NamedForm> forms;
    const char* form;
    std::string expected;
  } rows[] = {
      {"rtf alone", {{RTF, RtfOf(CUT)}}, RTF, RtfOf({"H", "ELLO", "W", "ORLD", "LINK"})},
      {"html alone", {{HTML, HtmlOf(CUT)}}, HTML, HtmlOf({"H", "ELLO", "W", "ORLD", "LINK"})},
      {"hidden text", {{RTF, hidden}}, RTF, R"({\rtf1\ansi HELLO {\v SECRET }WORLD LINK\par})"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SelectCut(row.forms);
    CapsChord('Q');
    EXPECT_EQ(sim::AppWideText(), u"<HELLO WORLD LINK>");
    EXPECT_EQ(Pasted(row.form), WithNul(row.expected));
    EXPECT_EQ(sim::AppPastedForms().size(), 1u);
  }
}

// A form that cannot be read safely is left out of the paste; the other form
// and the plain text go as they would without it.
TEST_F(RichCommands, AFormThatCannotBeReadIsDroppedAndTheRestPastes) {
  // A document `levels` groups deep, its own group counted.
  auto nested = [](int levels) {
    return "{\\rtf1 " + std::string(static_cast<size_t>(levels - 1), '{') + "abc" + std::string(static_cast<size_t>(levels), '}');
  };
  const struct {
    const char* name;
    std::string rtf, html;
    bool rtfGoes, htmlGoes;
  } rows[] = {
      {"unbalanced rtf", R"({\rtf1\ansi \b hEllo wOrld Link)", HtmlOf(CUT), false, true},
      {"rtf at the depth limit", nested(RTF_DEPTH_LIMIT), HtmlOf(CUT), true, true},
      {"rtf past the depth limit", nested(RTF_DEPTH_LIMIT + 1), HtmlOf(CUT), false, true},
      // A code page the system does not have: its 8-bit letter cannot be
      // read, and would stay as it was; ASCII letters alone are read.
      {"8-bit text in an unknown code page", R"({\rtf1\ansi\ansicpg4242 \'e9abc})", HtmlOf(CUT), false, true},
      {"ascii in an unknown code page", R"({\rtf1\ansi\ansicpg4242 hEllo wOrld Link})", HtmlOf(CUT), true, true},
      {"html offsets past the end", RtfOf(CUT), "Version:0.9\r\nStartHTML:0\r\nEndHTML:9999\r\n"
                                                "StartFragment:0\r\nEndFragment:9999\r\nabc", true, false},
      {"unknown html reference", RtfOf(CUT), CfHtml("hEllo &nosuch; wOrld Link"), true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SelectCut({{RTF, row.rtf}, {HTML, row.html}});
    CapsChord('Q');
    EXPECT_EQ(sim::AppWideText(), u"<HELLO WORLD LINK>");
    EXPECT_EQ(Pasted(RTF) != "<none>", row.rtfGoes);
    EXPECT_EQ(Pasted(HTML) != "<none>", row.htmlGoes);
    EXPECT_EQ(Block(RTF) != "<none>", row.rtfGoes);
    EXPECT_EQ(Block(HTML) != "<none>", row.htmlGoes);
    if (row.htmlGoes) {
      EXPECT_EQ(Pasted(HTML), WithNul(HtmlOf({"H", "ELLO", "W", "ORLD", "LINK"})));
    }
  }
}

TEST_F(RichCommands, TheOtherCommandsPasteThePlainTextAlone) {
  const unsigned rows[] = {VK_TAB_KEY, 'W', 'R', 'T'};
  CaptureAll({"> "});
  for (unsigned vk : rows) {
    SCOPED_TRACE(vk);
    SelectCut({{RTF, RtfOf(CUT)}, {HTML, HtmlOf(CUT)}});
    CapsChord(vk);
    EXPECT_EQ(sim::AppWideText(), u"<" + WideClipboard() + u">");
    EXPECT_TRUE(sim::AppPastedForms().empty());
    EXPECT_EQ(Block(RTF), "<none>");
    EXPECT_EQ(Block(HTML), "<none>");
  }
}

}  // namespace
