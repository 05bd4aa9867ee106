// A GUI program (no console of its own, like talvinor.exe) that prints on both streams after
// taking its parent's console: through the C runtime, and through the program's own writer in
// Russian. It ends with status 3, which its starter must see.
#include "app/console.h"

#include <cstdio>
#include <iostream>

int main() {
    talvinor::app::attachParentConsole();
    std::printf("probe stdout\n");
    std::fprintf(stderr, "probe stderr\n");
    std::cout << "probe cout" << std::endl;
    talvinor::app::writeText(talvinor::app::ConsoleStream::output, "проба вывода: «Тальвинор»\n");
    talvinor::app::writeText(talvinor::app::ConsoleStream::errors, "проба ошибок\n");
    return 3;
}
