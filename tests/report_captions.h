// Reads a preset-test page back for the tests that write one (the command line and the
// Presets tab).
#pragma once

#include <string>
#include <vector>

namespace lmd::test {

// The captions of the report's cells, in page order.
inline std::vector<std::string> ReportCaptions(const std::string& page) {
    std::vector<std::string> captions;
    const std::string open = "<tr><td>", close = "</td></tr>";
    size_t pos = 0;
    while ((pos = page.find(open, pos)) != std::string::npos) {
        pos += open.size();
        const size_t end = page.find(close, pos);
        const std::string text = page.substr(pos, end - pos);
        if (text.rfind("<img", 0) != 0) captions.push_back(text);
        pos = end;
    }
    return captions;
}

} // namespace lmd::test
