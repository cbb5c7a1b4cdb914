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
#include "platform/station_lock.h"
#include "records/station_options.h"
#include "tools/dirtool/check.h"
#include "tools/dirtool/files.h"
#include "tools/dirtool/formats.h"
#include "tools/dirtool/report.h"
#include "tools/dirtool/schedule.h"

namespace dirtool {
namespace {

const char* const directoryName = "RIGDX.DIR";

// The synopsis of each command, and the options each takes (the program's own besides).
const char* const exportSynopsis = "rigdx-dir export --format chirp|gqrx [--output FILE]\n";
// The later lines carry their own indent of seven blanks, the width of "usage: ", so they line up
// both in the full usage and in the command's own help.
const char* const importSynopsis =
    "rigdx-dir import --format chirp|gqrx FILE [--replace|--append]\n"
    "       rigdx-dir import --format eibi FILE [--frequency LOW-HIGH] [--station TEXT]\n"
    "                        [--language CODE[,CODE...]] [--time HHMM] [--replace|--append]\n";
const char* const checkSynopsis = "rigdx-dir check\n";

// Each synopsis ends in its own line break, so only the indent of the next one is added between
// them.
std::string usageText() {
    return std::string("usage: ") + exportSynopsis + "       " + importSynopsis + "       " +
           checkSynopsis + "       rigdx-dir --help | --version | COMMAND --help\n";
}

// One bit for each help text, so that a row of the table can belong to several and optionLines can
// pick rows with a single mask.
enum Scope : unsigned { forExport = 1, forImport = 2, forCheck = 4, forProgram = 8 };
constexpr unsigned forCommands = forExport | forImport | forCheck;
struct OptionHelp {
    const char* option;
    const char* text;
    unsigned scope;
};
// Rows print in this order. `--format` has two rows because export takes fewer formats than
// import; the program's help shows only the longer one. refusal() searches the same table, so an
// option missing here is reported as unknown rather than as belonging to another command.
constexpr OptionHelp optionHelp[] = {
    {"--format chirp|gqrx", "the file's format: CHIRP's generic CSV or gqrx's bookmarks",
     forExport},
    {"--format chirp|gqrx|eibi", "the file's format: CHIRP, gqrx or an EiBi schedule",
     forImport | forProgram},
    {"--output FILE", "export to FILE, replaced atomically, not standard output",
     forExport | forProgram},
    {"--replace", "import: the stations become the whole directory", forImport | forProgram},
    {"--append", "import: the stations follow its entries (the default)", forImport | forProgram},
    {"--frequency LOW-HIGH", "eibi: kHz, both ends included, as 5900-6200", forImport | forProgram},
    {"--station TEXT", "eibi: stations whose name holds TEXT, in any case", forImport | forProgram},
    {"--language CODE[,CODE...]", "eibi: broadcasts in one of these languages, as E,F",
     forImport | forProgram},
    {"--time HHMM", "eibi: broadcasts on the air at that UTC time, as 2330",
     forImport | forProgram},
    {"--help, -h", "this text", forCommands | forProgram},
    {"--version", "the program's version", forProgram},
};

std::string optionLines(unsigned scope) {
    std::string text = "options:\n";
    for (const OptionHelp& o : optionHelp) {
        if ((o.scope & scope) == 0) continue;
        std::string option = std::string("  ") + o.option;
        // Pads to column 30, or by two blanks if the option is longer than 28 characters, so the
        // text never touches the option. "  --output FILE" has 15 characters and gets 15 blanks.
        option.resize(std::max<std::size_t>(option.size() + 2, 30), ' ');
        text += option + o.text + "\n";
    }
    return text;
}

const char* const statusText =
    "exit status: 0 all mapped (check: all usable), 1 something reported,\n"
    "2 a usage error or a file that cannot be read, written or is not of the format.\n";

std::string programHelp() {
    return usageText() +
           "\nImports, exports and checks RIGDX.DIR, the station directory in the current "
           "folder.\n\n"
           "commands:\n"
           "  export                      write the directory's entries in a peer's CSV format\n"
           "  import                      add the stations of FILE to the directory\n"
           "  check                       list the entries the controller would refuse\n\n" +
           optionLines(forProgram) + "\n" + statusText + "See rigdx-dir(1).\n";
}

// Whatever is neither export nor import gets the text of check, so the caller must have made sure
// that the command is one of the three; runTool does.
std::string commandHelp(const std::string& command) {
    const bool isExport = command == "export";
    const bool isImport = command == "import";
    const char* synopsis = isExport ? exportSynopsis : isImport ? importSynopsis : checkSynopsis;
    const char* what =
        isExport   ? "Writes every entry of RIGDX.DIR in the format, reporting those it leaves out."
        : isImport ? "Adds the stations of FILE to RIGDX.DIR, reporting all it cannot keep."
                   : "Lists the entries of RIGDX.DIR the controller would refuse or not load.";
    return std::string("usage: ") + synopsis + "\n" + what + "\n\n" +
           optionLines(isExport   ? forExport
                       : isImport ? forImport
                                  : forCheck) +
           "\n" + statusText;
}

// A type of its own lets runTool print the usage after the message, which it does not do for file
// errors.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An option of the program that `command` does not take, or no option at all.
std::string refusal(const std::string& command, const std::string& arg) {
    // Without a '=' find gives npos and the whole argument is the name.
    const std::string name = arg.substr(0, arg.find('='));
    // Table rows hold the value's placeholder too, so the name must be followed by a blank or be
    // the whole row: `check --output=x` finds "--output FILE", while "--out" matches nothing and
    // is called unknown.
    for (const OptionHelp& o : optionHelp)
        if (std::string_view(o.option).starts_with(name + " ") || o.option == name)
            return "\"" + name + "\" is no option of " + command;
    return arg.starts_with("-") ? "unknown option \"" + name + "\""
                                : "unexpected argument \"" + arg + "\"";
}

// What parsedOptions hands to the commands. For export `format` is set on return, and for import
// either `format` or `schedule` is, so the commands read `*format` without testing it again.
struct Options {
    std::string command;
    std::optional<Format> format;
    bool schedule = false;  // --format eibi
    ScheduleFilter filter;
    // Set by each of the four filter options, so that filters given without an EiBi schedule can
    // be refused once the whole line is read.
    bool filtered = false;
    std::optional<std::string> output;
    std::optional<std::string> input;
    bool replace = false;
    bool append = false;
};

// Reads the arguments in one pass, the command first and the rest in any order. Rules that involve
// more than one option wait until after the loop, because `--time 1830 --format eibi` is as good
// as the reverse.
Options parsedOptions(const std::vector<std::string>& args) {
    if (args.empty()) throw UsageError("no command given");
    Options options;
    options.command = args[0];
    if (options.command.starts_with("-"))
        throw UsageError("unknown option \"" + options.command + "\"");
    if (options.command != "export" && options.command != "import" && options.command != "check")
        throw UsageError("unknown command \"" + options.command + "\"");
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the value from "--option=VALUE" or from the next argument. The second form moves
        // `i` on, so the loop does not read the value as an argument again; call it once for each
        // option. "--option=" gives an empty value, which the callers have to judge.
        auto value = [&](const std::string& option) -> std::string {
            if (arg.size() > option.size() && arg.starts_with(option + "="))
                return arg.substr(option.size() + 1);
            if (i + 1 >= args.size()) throw UsageError(option + " needs a value");
            return args[++i];
        };
        // The '=' is part of the test, so a longer word such as "--formats" is not taken for
        // "--format".
        auto is = [&](const std::string& option) {
            return arg == option || arg.starts_with(option + "=");
        };
        if (is("--format") && options.command != "check") {
            const std::string name = value("--format");
            // Both members are set from the same name, so a repeated --format replaces the earlier
            // choice as a whole.
            options.format = formatNamed(name);
            options.schedule = name == "eibi";
            // Tested before the unknown-name case, so that `export --format eibi` is told why and
            // not that the format is unknown.
            if (options.schedule && options.command != "import")
                throw UsageError("EiBi schedules can only be imported");
            if (!options.format && !options.schedule)
                throw UsageError("unknown format \"" + name + "\"");
        } else if (is("--frequency") && options.command == "import") {
            const std::string text = value("--frequency");
            options.filter.frequencies = parseFrequencyRange(text);
            // An empty filter lets every row through, so a range that cannot be read has to stop
            // the run here; otherwise a typing error would import the schedule unfiltered.
            if (!options.filter.frequencies)
                throw UsageError("--frequency needs LOW-HIGH in kHz, as 5900-6200, not \"" + text +
                                 "\"");
            options.filtered = true;
        } else if (is("--station") && options.command == "import") {
            options.filter.station = value("--station");
            // An empty text would count as no filter at all.
            if (options.filter.station.empty()) throw UsageError("--station needs a text");
            options.filtered = true;
        } else if (is("--language") && options.command == "import") {
            const std::string text = value("--language");
            std::size_t start = 0;
            for (;;) {
                // Cuts the list at its commas: in "E,F" the comma at 1 gives "E", then the search
                // from 2 finds none and the rest, "F", is the last code. "E," and "E,,F" both
                // produce an empty code and are refused.
                const std::size_t comma = text.find(',', start);
                const std::string code = text.substr(start, comma - start);
                if (code.empty() || code.find(' ') != std::string::npos)
                    throw UsageError("--language needs codes such as E or E,F, not \"" + text +
                                     "\"");
                // Codes add up when --language is repeated, whereas a repeated --station,
                // --frequency or --time replaces the value before it.
                options.filter.languages.push_back(code);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            options.filtered = true;
        } else if (is("--time") && options.command == "import") {
            const std::string text = value("--time");
            options.filter.onAirAt = parseTimeOfDay(text);
            // "2400" is refused too: it can end a broadcast's window but is no time of day.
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
            // The first argument that is no option is the file, and a lone "-" counts as one. A
            // second such argument falls through to the refusal below.
            options.input = arg;
        } else {
            throw UsageError(refusal(options.command, arg));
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

// The texts are predicates without a subject: both callers put the directory file's name in front,
// so a new case must read on from it.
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

void report(std::ostream& to, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) to << line << "\n";
}

// The directory in the folder; raises console::Failure for a file the controller would refuse.
directory::StationDirectory loadedDirectory(const std::filesystem::path& folder) {
    const std::vector<std::uint8_t> bytes =
        readFileBytes(folder / directoryName, directory::directoryFileLimit);
    return directory::parseDirectoryFile(bytes);
}

ExitStatus exportCommand(const Options& options, const std::filesystem::path& folder,
                         std::ostream& out, std::ostream& err) {
    // Loaded before the output is touched, so a directory that cannot be parsed leaves an existing
    // export file as it was.
    const directory::StationDirectory directory = loadedDirectory(folder);
    // An output file that does not exist yet makes equivalent() fail; with the error code it then
    // returns false instead of throwing, and the export goes on. It compares the files themselves,
    // so another spelling of the path or a link is caught as well.
    std::error_code ignored;
    if (options.output &&
        std::filesystem::equivalent(*options.output, folder / directoryName, ignored))
        throw UsageError("the export would overwrite the directory file itself");
    const Export exported = exportStations(*options.format, directory);
    if (options.output) {
        // A view into `exported.text`, which must stay alive and unchanged until the write is
        // done.
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(exported.text.data()),
                              exported.text.size());
        writeFileAtomically(*options.output, bytes, false);
    } else {
        out << exported.text << std::flush;
    }
    // Notices go to the error stream, which keeps a CSV written to standard output free of them.
    report(err, reportLines(directoryName, Places::directoryEntries, exported.notices,
                            Repeats::counted));
    return exported.notices.empty() ? ExitStatus::clean : ExitStatus::reported;
}

// The stations of the input file, of which a schedule gives at most `room`.
struct ImportRead {
    Import imported;
    // Stays empty for the formats without a filter, and importCommand then prints no line about
    // matched rows.
    std::optional<int> matched;  // rows a schedule's filter let through
    int leftOut = 0;             // of them, those beyond `room`
};

// Reads the text in the chosen format. Only a schedule is told the `room`; stations of the other
// formats all come back, and placeStations deals with those that do not fit.
ImportRead readImport(const Options& options, std::string_view text, int room) {
    ImportRead read;
    try {
        if (options.schedule) {
            ScheduleImport schedule = importSchedule(text, options.filter, room);
            read.imported = std::move(schedule.imported);
            read.matched = schedule.matched;
            read.leftOut = schedule.leftOut;
        } else {
            read.imported = importStations(*options.format, text);
        }
    } catch (const FormatError& e) {
        // runTool has no handler for FormatError, so it becomes a FileError here, with the input's
        // name in front because the parsers see only the text.
        throw FileError(*options.input + ": " + e.what());
    }
    return read;
}

// Reads and places everything in memory and writes the directory once, as the last step that can
// fail, so an error on the way leaves the old file in place.
ExitStatus importCommand(const Options& options, const std::filesystem::path& folder,
                         std::ostream& out, std::ostream& err) {
    // Not while rigdx runs in the folder (it would save over this), and none while we write.
    const platform::StationLock folderLock(folder);
    if (folderLock.busy()) throw FileError(folderLock.refusal());
    const std::vector<std::uint8_t> input = readFileBytes(*options.input, inputFileLimit);
    directory::StationDirectory base;
    const std::filesystem::path target = folder / directoryName;
    // With --replace the old file is not even parsed, so a directory the controller would refuse
    // can still be replaced. Without a file the import starts from an empty directory.
    if (!options.replace && std::filesystem::exists(target)) base = loadedDirectory(folder);
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    // With 480 entries already there the schedule may give 20 more; `text` only points into
    // `input`, which outlives this call.
    const ImportRead read = readImport(options, text, directory::capacity - base.count);
    // A schedule may match thousands of rows: those beyond the 500 are counted, not listed.
    const Placement placement =
        placeStations(base, read.imported.stations,
                      options.schedule ? LeftOut::countOnly : LeftOut::eachReported);
    // Rows can be left out both while reading the schedule and while placing its stations; the sum
    // serves the message and the exit status.
    const int leftOut = read.leftOut + placement.leftOut;

    std::vector<Notice> notices = read.imported.notices;
    // Goes through pointers so that the two lists are not copied first.
    for (const auto* more : {&read.imported.unkept, &placement.notices})
        notices.insert(notices.end(), more->begin(), more->end());
    // Printed before the write, so the user sees what was not kept even if nothing is imported or
    // the write fails.
    report(err, reportLines(*options.input, Places::fileLines, notices, Repeats::counted));
    if (read.matched) {
        out << *options.input << ": " << *read.matched << (*read.matched == 1 ? " row" : " rows")
            << " matched\n";
        if (leftOut > 0)
            err << *options.input << ": " << leftOut
                << (leftOut == 1 ? " matching row" : " matching rows")
                << " left out to stay within the directory's 500 entries\n";
    }
    // Returns before the write, so --replace with a file that yields no station does not empty the
    // directory.
    if (placement.placed == 0) {
        err << *options.input << ": nothing to import; " << directoryName << " left unchanged\n";
        return ExitStatus::reported;
    }
    writeFileAtomically(target, directory::directoryFileBytes(placement.directory), true);
    out << "imported " << placement.placed << (placement.placed == 1 ? " entry" : " entries")
        << " into " << directoryName << ", which now holds " << placement.directory.count << "\n";
    // Rows left out of a schedule are only counted and may leave no notice, so the count has to be
    // tested as well.
    return notices.empty() && leftOut == 0 ? ExitStatus::clean : ExitStatus::reported;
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
    // The findings are what the command was asked for, so they go to standard output, unlike the
    // notices of export and import.
    report(out, reportLines(directoryName, Places::directoryEntries, findings, Repeats::listed));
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
    // The result has three cases: empty without the file, a fault, or the options. With the first
    // two dealt with, std::get below cannot throw.
    const auto result = records::readStationOptionsFile(folder / records::stationOptionsFileName);
    if (!result) return civ::firstRig;
    if (const auto* fault = std::get_if<records::OptionsFault>(&*result))
        throw records::OptionsError(*fault);
    return std::get<records::StationOptions>(*result).profile;
}

}  // namespace

ExitStatus runTool(const std::vector<std::string>& args, const std::filesystem::path& folder,
                   std::ostream& out, std::ostream& err) {
    const auto isHelp = [](const std::string& arg) { return arg == "--help" || arg == "-h"; };
    // The bare word "help" counts only when it stands alone; followed by anything else it is an
    // unknown command.
    if (args.size() == 1 && (isHelp(args[0]) || args[0] == "help")) {
        out << programHelp();
        return ExitStatus::clean;
    }
    const bool isCommand =
        !args.empty() && (args[0] == "export" || args[0] == "import" || args[0] == "check");
    // Looked for before the options are parsed, so `export --format nonsense --help` prints the
    // help and not an error.
    if (isCommand && std::any_of(args.begin() + 1, args.end(), isHelp)) {
        out << commandHelp(args[0]);
        return ExitStatus::clean;
    }
    try {
        const Options options = parsedOptions(args);
        // Set after the options are parsed and before any command runs: a usage error is reported
        // without reading RIGDX.INI, and a refused RIGDX.INI ends the run before a file is
        // written.
        coverageProfile() = folderProfile(folder);
        if (options.command == "export") return exportCommand(options, folder, out, err);
        if (options.command == "import") return importCommand(options, folder, out, err);
        return checkCommand(folder, out);
    } catch (const UsageError& e) {
        err << "rigdx-dir: " << e.what() << "\n" << usageText();
    } catch (const FileError& e) {
        err << "rigdx-dir: " << e.what() << "\n";
    } catch (const records::OptionsError& e) {
        err << "rigdx-dir: " << e.what() << "\n";
    } catch (const console::Failure& failure) {
        // No colon after the name, because conditionText continues the sentence: "RIGDX.DIR does
        // not begin with a count".
        err << "rigdx-dir: " << directoryName << " " << conditionText(failure) << "\n";
    }
    // Reached only from the handlers above, since each command returns its own status; exceptions
    // of other types pass on to the caller.
    return ExitStatus::failed;
}

}  // namespace dirtool
