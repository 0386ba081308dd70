// The HTML Format block (CF_HTML) around a fragment, as browsers write it,
// for the tests on both platforms and the programs they start.
#pragma once
#include <cstdio>
#include <string>

// A CF_HTML block around a fragment, as browsers write it: offsets of ten
// digits (or of `width`, 0 for as few as they need), and the selection's
// when asked for.
inline std::string CfHtml(const std::string& fragment, bool selection = false, int width = 10,
                          const std::string& outside = "") {
  const std::string before = "<html><body>\r\n" + outside + "<!--StartFragment-->";
  const std::string after = "<!--EndFragment-->\r\n</body>\r\n</html>";
  std::string header;
  for (size_t headerSize = 0;;) {
    const size_t startHtml = headerSize;
    const size_t startFragment = startHtml + before.size();
    const size_t endFragment = startFragment + fragment.size();
    const size_t endHtml = endFragment + after.size();
    auto field = [&](const char* key, size_t v) {
      char digits[32];
      snprintf(digits, sizeof digits, "%0*zu", width, v);
      return std::string(key) + ":" + digits + "\r\n";
    };
    std::string h = "Version:0.9\r\n" + field("StartHTML", startHtml) + field("EndHTML", endHtml) +
                    field("StartFragment", startFragment) + field("EndFragment", endFragment);
    if (selection) h += field("StartSelection", startFragment) + field("EndSelection", endFragment);
    h += "SourceURL:http://example.org/a:b\r\n";
    if (h.size() == headerSize) {
      header = h;
      break;
    }
    headerSize = h.size();
  }
  return header + before + fragment + after;
}
