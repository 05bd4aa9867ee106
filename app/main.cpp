#include "app/application.h"
#include "app/console.h"

#ifndef _WIN32
#include <cstdlib>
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
    return talvinor::app::run(argc, argv);
}
