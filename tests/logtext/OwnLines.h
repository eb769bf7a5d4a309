// The program's own lines ("ccdview: ...") in what a test captured of standard error, where
// GStreamer's and Qt's logs share it.
#pragma once

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> OwnLines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("ccdview: ", 0) == 0) lines.push_back(line);
    return lines;
}
