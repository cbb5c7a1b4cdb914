// rigdx's command line and the advice after a first run in a folder without station files.
#include "shell/program_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "build_info.h"

namespace {

using shell::answerCommandLine;
using shell::firstRunAdvice;

// An empty optional means there is nothing to print and the station should run. A value carries
// the text and exit status to end with.
TEST(CommandLine, NoArgumentsRunTheStation) {
    EXPECT_FALSE(answerCommandLine({}, "/usr/share/rigdx/station").has_value());
}

TEST(CommandLine, ListRigsPrintsTheTable) {
    const auto rigs = answerCommandLine({"--list-rigs"}, "f");
    ASSERT_TRUE(rigs.has_value());
    EXPECT_EQ(rigs->status, 0);
    EXPECT_TRUE(rigs->text.starts_with("rig          address controller speed"));
    // The leading newline ties the match to the start of a row, so the columns are checked from
    // the rig's name onward.
    EXPECT_NE(rigs->text.find("\nIC-7300      94      E0         19200  5     99       30-74800"),
              std::string::npos);
    // The option is accepted only when it stands alone.
    EXPECT_EQ(answerCommandLine({"--list-rigs", "x"}, "f")->status, shell::usageStatus);
}

TEST(CommandLine, HelpAndVersionEndWell) {
    const auto help = answerCommandLine({"--help"}, "/opt/x/share/rigdx/station");
    ASSERT_TRUE(help.has_value());
    EXPECT_EQ(help->status, 0);
    EXPECT_TRUE(help->text.starts_with("usage: rigdx [--help | --version | --list-rigs]\n"));
    // The folder handed in as the second argument has to appear in the help text, since it differs
    // between installations.
    EXPECT_NE(help->text.find("A ready station folder to copy: /opt/x/share/rigdx/station\n"),
              std::string::npos);
    EXPECT_EQ(answerCommandLine({"-h"}, "f")->text, answerCommandLine({"--help"}, "f")->text);

    const auto version = answerCommandLine({"--version"}, "f");
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->status, 0);
    // Built from the build's own version constant, so a new release needs no edit here.
    EXPECT_EQ(version->text, "rigdx " + std::string(build_info::version) + "\n");
}

// An option counts only as the sole argument. With a known option first, the argument after it is
// named, so "--help x" names x; otherwise the first one is, so "a --help" names a. Case matters,
// and an empty string is still an argument, unlike an empty list.
TEST(CommandLine, AnyOtherArgumentIsAUsageErrorNamingIt) {
    struct Case {
        std::vector<std::string_view> arguments;
        const char* named;
    };
    const Case cases[] = {
        {{"RIGDX.PIF"}, "RIGDX.PIF"},
        {{"-v"}, "-v"},
        {{""}, ""},
        {{"--help", "x"}, "x"},
        {{"--version", "-h"}, "-h"},
        {{"a", "--help"}, "a"},
        {{"--HELP"}, "--HELP"},
    };
    for (const Case& c : cases) {
        const auto answer = answerCommandLine(c.arguments, "f");
        ASSERT_TRUE(answer.has_value());
        // The bare number pins the exit status that calling scripts see, which comparing with
        // shell::usageStatus would not.
        EXPECT_EQ(answer->status, 2);
        EXPECT_EQ(answer->text, "rigdx: unexpected argument \"" + std::string(c.named) +
                                    "\"\nusage: rigdx [--help | --version | --list-rigs]\n");
    }
}

// Without a third argument the advice ends in plain "rigdx". A folder free of special characters
// is left unquoted.
TEST(FirstRunAdvice, AMissingSettingsOrDirectoryFileNamesTheReadyFolder) {
    for (const char* file : {"RIGDX.PIF", "RIGDX.DIR"}) {
        const console::Failure missing(console::Condition::fileNotFound, file);
        EXPECT_EQ(firstRunAdvice(missing, "/usr/share/rigdx/station"),
                  "rigdx: start in a copy of the ready station folder: "
                  "cp -r /usr/share/rigdx/station ~/station && cd ~/station && rigdx")
            << file;
    }
}

TEST(FirstRunAdvice, AFolderNameThatTheShellWouldSplitIsQuoted) {
    const console::Failure missing(console::Condition::fileNotFound, "RIGDX.DIR");
    EXPECT_NE(firstRunAdvice(missing, "/home/op/My Radio/station")
                  .find("cp -r '/home/op/My Radio/station' ~/station"),
              std::string::npos);
    // An apostrophe can't stand inside single quotes, so the quoting is closed, an escaped
    // apostrophe added and the quoting opened again: it's becomes 'it'\''s'.
    EXPECT_NE(firstRunAdvice(missing, "/srv/it's/station").find("cp -r '/srv/it'\\''s/station' "),
              std::string::npos);
    // Single quotes keep the shell from expanding $HOME, which here is part of the folder's real
    // name.
    EXPECT_NE(firstRunAdvice(missing, "/a/$HOME/b").find("cp -r '/a/$HOME/b' "), std::string::npos);
}

// The advice's last command starts this same program after the cd: a build tree's rigdx is on no
// PATH, and a relative path no longer leads to it from ~/station.
TEST(FirstRunAdvice, NamesTheProgramAsItWasStarted) {
    // A name without a slash is left for PATH to find, and an absolute path is kept. Other paths
    // are joined to the starting folder: a leading "./" goes, a trailing slash on the folder isn't
    // doubled, and ".." stays as written. With no folder known, the path is returned unchanged.
    const struct {
        const char* startedAs;
        const char* folder;
        const char* command;
    } cases[] = {
        {"rigdx", "/home/op", "rigdx"},
        {"/usr/local/bin/rigdx", "/home/op", "/usr/local/bin/rigdx"},
        {"build/app/rigdx", "/home/op/src", "/home/op/src/build/app/rigdx"},
        {"./rigdx", "/home/op/src/build/app/", "/home/op/src/build/app/rigdx"},
        {"../app/rigdx", "/b/x", "/b/x/../app/rigdx"},
        {"build/app/rigdx", "", "build/app/rigdx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::programCommand(c.startedAs, c.folder), c.command) << c.startedAs;
    // The program's path is quoted by the same rule as the folder, because the space in "My src"
    // would split the command.
    const console::Failure missing(console::Condition::fileNotFound, "RIGDX.PIF");
    EXPECT_TRUE(firstRunAdvice(missing, "/r/station", "/home/op/My src/rigdx")
                    .ends_with(" ~/station && cd ~/station && '/home/op/My src/rigdx'"));
}

// Advice needs both the file-not-found condition and one of the two station files. Each entry
// breaks one of these, except the link, where the added detail alone holds the advice back.
// Callers get an empty string, not an optional.
TEST(FirstRunAdvice, OtherFailuresGetNone) {
    const console::Failure others[] = {
        {console::Condition::permissionDenied, "RIGDX.PIF"},
        {console::Condition::inputPastEnd, "RIGDX.PIF"},
        {console::Condition::subscriptOutOfRange, "RIGDX.DIR"},
        {console::Condition::fileNotFound, "COM1"},
        // There, as a link to a missing file: copying a folder is not the mend.
        {console::Condition::fileNotFound, "RIGDX.PIF",
         "a link to the missing file /mnt/RIGDX.PIF"},
        {console::Condition::fileNotFound, "SC1CRDX.SCR"},
        {console::Condition::fileNotFound, ""},
    };
    for (const console::Failure& failure : others)
        EXPECT_EQ(firstRunAdvice(failure, "/usr/share/rigdx/station"), "")
            << failure.subject() << " " << console::code(failure.condition());
}

}  // namespace
