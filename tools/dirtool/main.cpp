// rigdx-dir: moves the station directory file to and from the CSV formats of radio
// programmers and SDR receivers, and checks it against what the controller accepts.
#include <exception>
#include <iostream>

#include "build_info.h"
#include "tools/dirtool/tool.h"

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 1 && args[0] == "--version") {
            std::cout << "rigdx-dir (rigdx) " << build_info::version << "\n";
            return 0;
        }
        return static_cast<int>(dirtool::runTool(args, ".", std::cout, std::cerr));
    } catch (const std::exception& e) {
        std::cerr << "rigdx-dir: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "rigdx-dir: unexpected failure\n";
    }
    return 2;
}
