// Reading the virtual card library's trace file while the program still writes it.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QString>

#include <nlohmann/json.hpp>

// The trace lines written so far, one JSON object per call. A line is flushed whole as its
// call returns, so only a last line without its line break can still be in the writing: it
// is left for the next read.
inline std::vector<nlohmann::json> readTrace(const QString &path) {
    std::ifstream file(path.toStdString(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<nlohmann::json> lines;
    for (size_t begin = 0, end = text.find('\n'); end != std::string::npos;
         begin = end + 1, end = text.find('\n', begin)) {
        lines.push_back(nlohmann::json::parse(text.substr(begin, end - begin)));
    }
    return lines;
}

// The lines of `trace` whose "op" is `op`, in order.
inline std::vector<nlohmann::json> linesOf(const std::vector<nlohmann::json> &trace,
                                           const std::string &op) {
    std::vector<nlohmann::json> lines;
    for (const nlohmann::json &line : trace) {
        if (line.value("op", "") == op) {
            lines.push_back(line);
        }
    }
    return lines;
}
