// The command line of rigdx and the advice of a first run in the wrong folder.
#include "shell/program_entry.h"

#include "build_info.h"
#include "civ/rig_profiles.h"
#include "console/devices.h"

namespace shell {
namespace {

// Answers the command line and builds the start-up advice purely as text: nothing here prints or
// ends the program, so the caller writes the result and uses its status. The usage line is shared
// by the help text and the usage error. For the advice, the caller first turns the program's own
// path into a command with programCommand and hands that to firstRunAdvice, which quotes it for
// the shell.
constexpr std::string_view usageLine = "usage: rigdx [--help | --version | --list-rigs]\n";

// `path` as a shell word: as it stands when it holds only plain characters, else quoted.
std::string shellWord(std::string_view path) {
    // An empty path counts as not plain and becomes '', since a bare empty word would vanish from
    // the command. A tilde is not in the list either, so a path holding one is quoted and the
    // shell leaves it alone.
    const bool plain = !path.empty() && path.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789_./+-:,@%=") == std::string_view::npos;
    if (plain) return std::string(path);
    std::string word = "'";
    for (char c : path) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and the quoting reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    word += '\'';
    return word;
}

std::string helpText(std::string_view readyFolder) {
    std::string text(usageLine);
    text +=
        "The keyboard-driven station controller for an ICOM transceiver on a CI-V line.\n"
        "Run it in a station folder, the folder that holds RIGDX.PIF (settings), RIGDX.DIR\n"
        "(station directory) and the four .SCR screen pictures; it takes no other\n"
        "arguments and everything is set in those files (key O edits the settings).\n"
        "A ready station folder to copy: ";
    text += readyFolder;
    text +=
        "\n  --help       show this text\n"
        "  --version    show the version\n"
        "  --list-rigs  show the rigs that \"rig = NAME\" in RIGDX.INI picks from\n"
        "See rigdx(1).\n";
    return text;
}

}  // namespace

std::optional<CommandLineAnswer> answerCommandLine(const std::vector<std::string_view>& arguments,
                                                   std::string_view readyFolder) {
    if (arguments.empty()) return std::nullopt;
    const std::string_view first = arguments[0];
    const bool help = first == "--help" || first == "-h";
    const bool version = first == "--version";
    const bool listRigs = first == "--list-rigs";
    // A known option is answered only when it stands alone; with a second argument it falls
    // through to the usage error below.
    if (arguments.size() == 1 && listRigs) return CommandLineAnswer{0, civ::rigTableText()};
    if (arguments.size() == 1 && help) return CommandLineAnswer{0, helpText(readyFolder)};
    if (arguments.size() == 1 && version) {
        std::string text = "rigdx ";
        text += build_info::version;
        text += '\n';
        return CommandLineAnswer{0, text};
    }
    // The argument that does not belong: the first, or the one after a known option.
    std::string text = "rigdx: unexpected argument \"";
    // The second argument is there to read: a known option standing alone has already returned
    // above. For "--help x" the message names x, for "x --help" it names x too.
    text += help || version || listRigs ? arguments[1] : first;
    text += "\"\n";
    text += usageLine;
    return CommandLineAnswer{usageStatus, text};
}

std::string firstRunAdvice(const console::Failure& failure, std::string_view readyFolder,
                           std::string_view program) {
    if (!console::fileAbsent(failure)) return {};
    // Another absent file gets no advice; only these two names count as the sign of a wrong
    // folder.
    if (failure.subject() != "RIGDX.PIF" && failure.subject() != "RIGDX.DIR") return {};
    std::string advice = "rigdx: start in a copy of the ready station folder: cp -r ";
    advice += shellWord(readyFolder);
    advice += " ~/station && cd ~/station && ";
    advice += shellWord(program);
    return advice;
}

std::string programCommand(std::string_view startedAs, std::string_view workingFolder) {
    if (startedAs.find('/') == std::string_view::npos) return "rigdx";
    // The slash found above means the text is not empty, so front() may be read. With no working
    // folder known, a relative path stays relative.
    if (startedAs.front() == '/' || workingFolder.empty()) return std::string(startedAs);
    std::string command(workingFolder);
    // Keeps the root folder from giving a double slash: "/" and "bin/rigdx" make "/bin/rigdx".
    if (command.back() != '/') command += '/';
    // "./rigdx" from the build folder: the folder's own name reads better than "/./".
    command += startedAs.starts_with("./") ? startedAs.substr(2) : startedAs;
    return command;
}

}  // namespace shell
