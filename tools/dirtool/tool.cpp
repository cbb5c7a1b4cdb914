// Command-line handling for rigdx-dir and the three commands: each reads what it needs, maps
// it with the pure functions of formats.h and check.h, and reports what it could not map.
#include "tools/dirtool/tool.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <span>
#include <variant>

#include "console/failure.h"
#include "directory/store.h"
#include "records/station_options.h"
#include "serial/station_lock.h"
#include "tools/dirtool/check.h"
#include "tools/dirtool/files.h"
#include "tools/dirtool/formats.h"
#include "tools/dirtool/schedule.h"
#include "tools/dirtool/text437.h"

namespace dirtool {
namespace {

const char* const directoryName = "RIGDX.DIR";

const char* const usageText =
    "usage: rigdx-dir export --format chirp|gqrx [--output FILE]\n"
    "       rigdx-dir import --format chirp|gqrx FILE [--replace|--append]\n"
    "       rigdx-dir import --format eibi FILE [--frequency LOW-HIGH] [--station TEXT]\n"
    "                        [--language CODE[,CODE...]] [--time HHMM] [--replace|--append]\n"
    "       rigdx-dir check\n"
    "       rigdx-dir --help | --version\n";

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::string command;
    std::optional<Format> format;
    bool schedule = false;  // --format eibi
    ScheduleFilter filter;
    bool filtered = false;
    std::optional<std::string> output;
    std::optional<std::string> input;
    bool replace = false;
    bool append = false;
};

Options parsedOptions(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError("no command given");
    Options options;
    options.command = args[0];
    if (options.command != "export" && options.command != "import" && options.command != "check")
        throw UsageError("unknown command \"" + options.command + "\"");
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](const std::string& option) -> std::string {
            if (arg.size() > option.size() && arg.starts_with(option + "="))
                return arg.substr(option.size() + 1);
            if (i + 1 >= args.size()) throw UsageError(option + " needs a value");
            return args[++i];
        };
        auto is = [&](const std::string& option) {
            return arg == option || arg.starts_with(option + "=");
        };
        if (is("--format") && options.command != "check") {
            const std::string name = value("--format");
            options.format = formatNamed(name);
            options.schedule = name == "eibi";
            if (options.schedule && options.command != "import")
                throw UsageError("EiBi schedules can only be imported");
            if (!options.format && !options.schedule)
                throw UsageError("unknown format \"" + name + "\"");
        } else if (is("--frequency") && options.command == "import") {
            const std::string text = value("--frequency");
            options.filter.frequencies = parseFrequencyRange(text);
            if (!options.filter.frequencies)
                throw UsageError("--frequency needs LOW-HIGH in kHz, as 5900-6200, not \"" + text +
                                 "\"");
            options.filtered = true;
        } else if (is("--station") && options.command == "import") {
            options.filter.station = value("--station");
            if (options.filter.station.empty()) throw UsageError("--station needs a text");
            options.filtered = true;
        } else if (is("--language") && options.command == "import") {
            const std::string text = value("--language");
            std::size_t start = 0;
            for (;;) {
                const std::size_t comma = text.find(',', start);
                const std::string code = text.substr(start, comma - start);
                if (code.empty() || code.find(' ') != std::string::npos)
                    throw UsageError("--language needs codes such as E or E,F, not \"" + text +
                                     "\"");
                options.filter.languages.push_back(code);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            options.filtered = true;
        } else if (is("--time") && options.command == "import") {
            const std::string text = value("--time");
            options.filter.onAirAt = parseTimeOfDay(text);
            if (!options.filter.onAirAt)
                throw UsageError("--time needs a UTC time hhmm, as 1830, not \"" + text + "\"");
            options.filtered = true;
        } else if (is("--output") && options.command == "export") {
            options.output = value("--output");
        } else if (arg == "--replace" && options.command == "import") {
            options.replace = true;
        } else if (arg == "--append" && options.command == "import") {
            options.append = true;
        } else if (options.command == "import" && !options.input &&
                   (arg == "-" || !arg.starts_with("-"))) {
            options.input = arg;
        } else {
            throw UsageError("unexpected argument \"" + arg + "\"");
        }
    }
    if (options.command != "check" && !options.format && !options.schedule)
        throw UsageError("--format is required");
    if (options.filtered && !options.schedule)
        throw UsageError("--frequency, --station, --language and --time filter EiBi schedules");
    if (options.command == "import" && !options.input) throw UsageError("no file to import");
    if (options.replace && options.append)
        throw UsageError("--replace and --append exclude each other");
    return options;
}

std::string conditionText(const console::Failure& failure) {
    switch (failure.condition()) {
        case console::Condition::inputPastEnd:
            return "holds fewer entries than its count line announces";
        case console::Condition::subscriptOutOfRange:
            return "announces more than 500 entries";
        case console::Condition::badFileMode:
            return "does not begin with a count";
        default:
            return failure.what();
    }
}

void report(std::ostream& err, const std::string& where, const std::vector<Notice>& notices) {
    for (const Notice& notice : notices)
        err << where << ":" << notice.line << ": " << notice.text << "\n";
}

// Entry notices quote the directory's own code page 437 texts; the terminal shows UTF-8.
void reportEntries(std::ostream& to, const std::vector<Notice>& notices) {
    for (const Notice& notice : notices)
        to << directoryName << " entry " << notice.line << ": " << utf8FromCp437(notice.text)
           << "\n";
}

// The directory in the folder; raises console::Failure for a file the controller would refuse.
directory::StationDirectory loadedDirectory(const std::filesystem::path& folder) {
    const std::vector<std::uint8_t> bytes =
        readFileBytes(folder / directoryName, directory::directoryFileLimit);
    return directory::parseDirectoryFile(bytes);
}

ExitStatus exportCommand(const Options& options, const std::filesystem::path& folder,
                         std::ostream& out, std::ostream& err) {
    const directory::StationDirectory directory = loadedDirectory(folder);
    std::error_code ignored;
    if (options.output &&
        std::filesystem::equivalent(*options.output, folder / directoryName, ignored))
        throw UsageError("the export would overwrite the directory file itself");
    const Export exported = exportStations(*options.format, directory);
    if (options.output) {
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(exported.text.data()),
                              exported.text.size());
        writeFileAtomically(*options.output, bytes, false);
    } else {
        out << exported.text << std::flush;
    }
    reportEntries(err, exported.notices);
    return exported.notices.empty() ? ExitStatus::clean : ExitStatus::reported;
}

ExitStatus importCommand(const Options& options, const std::filesystem::path& folder,
                         std::ostream& out, std::ostream& err) {
    // Not while rigdx runs in the folder (it would save over this), and none while we write.
    const serial::StationLock folderLock(folder);
    if (folderLock.busy()) throw FileError(folderLock.refusal());
    const std::vector<std::uint8_t> input = readFileBytes(*options.input, inputFileLimit);
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    Import imported;
    std::optional<int> matched;  // rows a schedule's filter let through
    try {
        if (options.schedule) {
            ScheduleImport schedule = importSchedule(text, options.filter);
            imported = std::move(schedule.imported);
            matched = schedule.matched;
        } else {
            imported = importStations(*options.format, text);
        }
    } catch (const FormatError& e) {
        throw FileError(*options.input + ": " + e.what());
    }
    directory::StationDirectory base;
    const std::filesystem::path target = folder / directoryName;
    if (!options.replace && std::filesystem::exists(target)) base = loadedDirectory(folder);
    // A schedule may match thousands of rows: those beyond the 500 are counted, not listed.
    const Placement placement = placeStations(
        base, imported.stations, options.schedule ? LeftOut::countOnly : LeftOut::eachReported);

    std::vector<Notice> notices = imported.notices;
    notices.insert(notices.end(), placement.notices.begin(), placement.notices.end());
    std::stable_sort(notices.begin(), notices.end(),
                     [](const Notice& a, const Notice& b) { return a.line < b.line; });
    report(err, *options.input, notices);
    if (matched) {
        out << *options.input << ": " << *matched << (*matched == 1 ? " row" : " rows")
            << " matched\n";
        if (placement.leftOut > 0)
            err << *options.input << ": " << placement.leftOut
                << (placement.leftOut == 1 ? " matching row" : " matching rows")
                << " left out to stay within the directory's 500 entries\n";
    }
    if (placement.placed == 0) {
        err << *options.input << ": nothing to import; " << directoryName << " left unchanged\n";
        return ExitStatus::reported;
    }
    writeFileAtomically(target, directory::directoryFileBytes(placement.directory), true);
    out << "imported " << placement.placed << (placement.placed == 1 ? " entry" : " entries")
        << " into " << directoryName << ", which now holds " << placement.directory.count << "\n";
    return notices.empty() && placement.leftOut == 0 ? ExitStatus::clean : ExitStatus::reported;
}

ExitStatus checkCommand(const std::filesystem::path& folder, std::ostream& out) {
    directory::StationDirectory directory;
    try {
        directory = loadedDirectory(folder);
    } catch (const console::Failure& failure) {
        out << directoryName << ": " << conditionText(failure)
            << "; the controller refuses to start with it\n";
        return ExitStatus::reported;
    }
    const std::vector<Notice> findings = checkDirectory(directory);
    reportEntries(out, findings);
    if (findings.empty())
        out << directoryName << ": " << directory.count
            << (directory.count == 1 ? " entry" : " entries") << ", all usable\n";
    return findings.empty() ? ExitStatus::clean : ExitStatus::reported;
}

}  // namespace

namespace {

// The folder's transceiver: its RIGDX.INI profile, the first rig without the file; a file the
// controller would refuse is refused here too (OptionsError).
civ::RigProfile folderProfile(const std::filesystem::path& folder) {
    const auto result = records::readStationOptionsFile(folder / records::stationOptionsFileName);
    if (!result) return civ::firstRig;
    if (const auto* fault = std::get_if<records::OptionsFault>(&*result))
        throw records::OptionsError(*fault);
    return std::get<records::StationOptions>(*result).profile;
}

}  // namespace

ExitStatus runTool(const std::vector<std::string>& args, const std::filesystem::path& folder,
                   std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        out << usageText;
        return ExitStatus::clean;
    }
    try {
        const Options options = parsedOptions(args);
        coverageProfile() = folderProfile(folder);
        if (options.command == "export") return exportCommand(options, folder, out, err);
        if (options.command == "import") return importCommand(options, folder, out, err);
        return checkCommand(folder, out);
    } catch (const UsageError& e) {
        err << "rigdx-dir: " << e.what() << "\n" << usageText;
    } catch (const FileError& e) {
        err << "rigdx-dir: " << e.what() << "\n";
    } catch (const records::OptionsError& e) {
        err << "rigdx-dir: " << e.what() << "\n";
    } catch (const console::Failure& failure) {
        err << "rigdx-dir: " << directoryName << " " << conditionText(failure) << "\n";
    }
    return ExitStatus::failed;
}

}  // namespace dirtool
