#pragma once

#include "store/file_writer.h"

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace talvinor::test {

// A file writer that refuses the steps its rule picks, as a failing disk would, and whose
// writes of the bytes may take fewer bytes than offered, be interrupted or fail part-way;
// with neither it writes like the real one. Hand it to the code under test instead of the
// system's.
class FailingFileWriter final : public store::FileWriter {
public:
    using Rule = std::function<bool(store::WriteStep step, const std::filesystem::path& target)>;

    // How the calls that write a file's bytes misbehave; each file starts afresh.
    struct ByteFaults {
        std::size_t mostPerCall = 0; // a short write: at most this many bytes a call (0: all)
        std::optional<std::size_t> failAfter; // after this many bytes every call fails with `error`
        int error = ENOSPC;
        int interruptions = 0; // that many calls fail with EINTR, every other call from the first
    };

    FailingFileWriter() = default;
    explicit FailingFileWriter(Rule rule) : m_rule(std::move(rule)) {}
    explicit FailingFileWriter(ByteFaults faults) : m_faults(faults) {}

    void setRule(Rule rule) { m_rule = std::move(rule); }
    void setByteFaults(ByteFaults faults) { m_faults = faults; }

    // Refuses the given step for every file.
    static Rule at(store::WriteStep refused) {
        return [refused](store::WriteStep step, const std::filesystem::path&) {
            return step == refused;
        };
    }

    // The calls that wrote bytes of the last file, the interrupted ones included.
    std::size_t callsOfLastFile() const { return m_calls; }

protected:
    bool refuses(store::WriteStep step, const std::filesystem::path& target) const override {
        if (step == store::WriteStep::Write) {
            m_written = 0;
            m_calls = 0;
            m_interruptionsLeft = m_faults.interruptions;
        }
        return m_rule && m_rule(step, target);
    }

    Written writeSome(TemporaryFile& file, std::string_view rest) const override {
        const bool interrupted = m_interruptionsLeft > 0 && m_calls % 2 == 0;
        ++m_calls;
        if (interrupted) {
            --m_interruptionsLeft;
            return {0, EINTR};
        }
        if (m_faults.failAfter && m_written >= *m_faults.failAfter)
            return {0, m_faults.error};
        std::size_t offered = rest.size();
        if (m_faults.mostPerCall != 0 && offered > m_faults.mostPerCall)
            offered = m_faults.mostPerCall;
        if (m_faults.failAfter && offered > *m_faults.failAfter - m_written)
            offered = *m_faults.failAfter - m_written;
        const Written took = file.put(rest.substr(0, offered));
        m_written += took.bytes;
        return took;
    }

private:
    Rule m_rule;                         // which steps fail; empty fails none
    ByteFaults m_faults;                 // how the byte writes fail; none by default
    mutable std::size_t m_written = 0;   // bytes of the current file written so far
    mutable std::size_t m_calls = 0;     // calls of writeSome for the current file
    mutable int m_interruptionsLeft = 0; // EINTR still to give for the current file
};

} // namespace talvinor::test
