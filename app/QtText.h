#pragma once

#include <QString>

#include <filesystem>
#include <string_view>

namespace kiv {

// Texts in memory are UTF-8; these are the only crossings into Qt's strings.
inline QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string toUtf8(const QString& text) {
    return text.toStdString();
}

inline QString toPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace kiv
