#pragma once

#include "automation/document_opener.h"

#include <filesystem>
#include <vector>

namespace talvinor::test {

// An opener that only remembers what it was asked to open, in order.
class RecordingOpener : public automation::DocumentOpener {
public:
    void open(const std::filesystem::path& document) noexcept override {
        opened.push_back(document);
    }
    std::vector<std::filesystem::path> opened;
};

} // namespace talvinor::test
