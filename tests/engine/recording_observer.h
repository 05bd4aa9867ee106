#pragma once

#include "engine/closing_record.h"

#include <string>
#include <vector>

namespace talvinor::engine {

// Records what the window would be shown, in order: "range N", "position N", "warning text".
class RecordingObserver : public PreparationObserver {
public:
    std::vector<std::string> events;

    void progressRange(std::int32_t maximum) override {
        events.push_back("range " + std::to_string(maximum));
    }
    void progressPosition(std::int32_t position) override {
        events.push_back("position " + std::to_string(position));
    }
    void duplicateWarning(const std::string& message) override {
        events.push_back("warning " + message);
    }
};

} // namespace talvinor::engine
