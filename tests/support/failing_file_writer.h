#pragma once

#include "store/file_writer.h"

#include <filesystem>
#include <functional>
#include <utility>

namespace talvinor::test {

// A file writer that refuses the steps its rule picks, as a failing disk would; with no rule
// it writes like the real one. Hand it to the code under test instead of the system's.
class FailingFileWriter final : public store::FileWriter {
public:
    using Rule = std::function<bool(store::WriteStep step, const std::filesystem::path& target)>;

    FailingFileWriter() = default;
    explicit FailingFileWriter(Rule rule) : m_rule(std::move(rule)) {}

    void setRule(Rule rule) { m_rule = std::move(rule); }

    // Refuses the given step for every file.
    static Rule at(store::WriteStep refused) {
        return [refused](store::WriteStep step, const std::filesystem::path&) {
            return step == refused;
        };
    }

protected:
    bool refuses(store::WriteStep step, const std::filesystem::path& target) const override {
        return m_rule && m_rule(step, target);
    }

private:
    Rule m_rule; // which steps fail; empty fails none
};

} // namespace talvinor::test
