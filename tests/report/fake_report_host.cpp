#include "fake_report_host.h"

#include "store/file_writer.h"
#include "store/utf8_path.h"

#include <stdexcept>

namespace talvinor::test {

void FakeReportHost::setProgressRange(int min, int max) {
    minimum = min;
    maximum = max;
    events.push_back("range " + std::to_string(min) + " " + std::to_string(max));
}

void FakeReportHost::setProgressPosition(int position) {
    positions.push_back(position);
    events.push_back("position " + std::to_string(position));
}

void FakeReportHost::saveSnapshot(const std::string& reportName) {
    events.push_back("save");
    if (failSave)
        throw store::WriteError("talvinor.ini", "Permission denied");
    store::systemFileWriter().write("talvinor.ini", workingFileContent);
    store::systemFileWriter().copy("talvinor.ini",
                                   store::pathFromUtf8("data/" + reportName + ".data"));
}

void FakeReportHost::information(const std::string& text) {
    notices.push_back(text);
    events.push_back("info " + text);
}

} // namespace talvinor::test
