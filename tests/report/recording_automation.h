#pragma once

#include "automation/automation.h"

#include <memory>
#include <string>
#include <vector>

namespace talvinor::test {

// Records every call made through the automation layer as one line
// "<object>.<member> <how>[ <argument>...]", where an object is named after the member
// that returned it. Members whose result is used return a new recording object.
class CallLog {
public:
    std::vector<std::string> lines;
    // Throw AutomationError on the call whose line starts with this text.
    std::string failOn;
};

class RecordingObject : public automation::AutomationObject {
public:
    RecordingObject(std::shared_ptr<CallLog> log, std::string name)
        : m_log(std::move(log)), m_name(std::move(name)) {}

    automation::Variant invoke(std::string_view member, automation::Invocation how,
                               std::span<const automation::Variant> args) override {
        std::string line =
            m_name + "." + std::string(member) + " " + std::string(automation::invocationName(how));
        for (const auto& arg : args)
            line += " " + arg.describe();
        m_log->lines.push_back(line);
        if (!m_log->failOn.empty() && line.rfind(m_log->failOn, 0) == 0)
            throw automation::AutomationError("Сбой сервера: " + line);
        if (how == automation::Invocation::MethodOrGet ||
            how == automation::Invocation::PropertyGet)
            return automation::Variant::object(
                std::make_shared<RecordingObject>(m_log, std::string(member)));
        return {};
    }

private:
    std::shared_ptr<CallLog> m_log;
    std::string m_name;
};

class RecordingFactory : public automation::AutomationFactory {
public:
    automation::AutomationRef create(std::string_view serverName) override {
        created.emplace_back(serverName);
        if (failCreation)
            throw automation::ServerCreationError("no server");
        return std::make_shared<RecordingObject>(log, "word");
    }
    automation::AutomationFactory* wordStandIn() override { return standIn; }

    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::vector<std::string> created;
    bool failCreation = false;
    automation::AutomationFactory* standIn = nullptr;
};

} // namespace talvinor::test
