#include "app/application.h"
#include "app/command_line.h"
#include "app/console.h"

#ifndef _WIN32
#include <cstdlib>
#endif

#ifdef TALVINOR_WINDOW_MODULE
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Loads the window's module, found beside the program (the build folder) or in the program's
// library folder (installed), and runs the window from it.
int runWindowModule(int argc, char** argv) {
    std::error_code ec;
    const auto folder = std::filesystem::canonical("/proc/self/exe", ec).parent_path();
    std::string problem = "the program's folder is unknown";
    if (!ec)
        for (const auto& module : {folder / TALVINOR_WINDOW_MODULE,
                                   folder / TALVINOR_WINDOW_MODULE_DIR / TALVINOR_WINDOW_MODULE}) {
            if (!std::filesystem::exists(module, ec)) {
                problem = module.string() + " is missing";
                continue;
            }
            void* loaded = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
            using Entry = int (*)(int, char**);
            if (auto entry =
                    loaded ? reinterpret_cast<Entry>(dlsym(loaded, "talvinorRunWindow")) : nullptr)
                return entry(argc, argv);
            const char* why = dlerror();
            problem = why ? why : module.string() + " has no window entry";
            break;
        }
    const std::string text = "talvinor: окно программы не запускается: " + problem + "\n";
    talvinor::app::writeText(talvinor::app::ConsoleStream::errors, text);
    return 1;
}

} // namespace
#endif

int main(int argc, char** argv) {
#ifndef _WIN32
    // A minimal install or a container sets no locale at all. The program's texts are UTF-8
    // whatever the locale; Qt 6.8 would switch to C.UTF-8 itself, but with a warning on the
    // standard error ahead of the program's own lines. A locale the user did set stays as it is.
    auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return !value || !*value;
    };
    if (unset("LC_ALL") && unset("LC_CTYPE") && unset("LANG"))
        setenv("LC_CTYPE", "C.UTF-8", 1);
#endif
    talvinor::app::attachParentConsole();
#ifdef TALVINOR_WINDOW_MODULE
    // Help, version and reports need no GUI library at all.
    if (talvinor::app::runsWithoutWindow(argc, argv))
        return talvinor::app::runWithoutWindow(argc, argv);
    return runWindowModule(argc, argv);
#else
    return talvinor::app::run(argc, argv);
#endif
}
