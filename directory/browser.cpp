// The directory browser: pages of 40 entries in two columns, the prompt on row 25 and its
// dispatch to tuning, editing, memory loading and scanning; quitting saves a changed directory.
#include "directory/browser.h"

#include "commands/tones.h"
#include "console/console.h"
#include "directory/editor.h"
#include "directory/memory_loading.h"
#include "directory/scan.h"
#include "directory/store.h"
#include "link/status_poll.h"
#include "records/records.h"

namespace directory {
namespace {

constexpr std::string_view title = " *** STATION DIRECTORY *** ";
constexpr int firstPageRow = 3;
constexpr int rowsPerPage = pageEntries / 2;
constexpr int rightColumn = 40;

bool colourMonitor() {
    return records::settings().colorMonitor == 1;
}

void setTitleColors() {
    if (colourMonitor())
        console::setColors(4, 3);
    else
        console::setColors(0, 7);
}

// A page shows at most the editor's 30 characters of a name, so that a longer name from a
// hand-written file can never push a column past its place or a line onto the next row.
void writeNumberAndName(int n) {
    console::writeNumber(static_cast<float>(n));
    console::writeText(std::string_view(entry(n).name).substr(0, longestName));
}

void showPage(int pageStart) {
    console::clearWindow();
    setTitleColors();
    console::moveCursor(1, 25);
    console::writeLine(title);
    console::writeLine("");
    setBodyColors();
    for (int k = 0; k < rowsPerPage && console::cursorRow() < firstPageRow + rowsPerPage; ++k) {
        writeNumberAndName(pageStart + k);
        console::tabTo(rightColumn);
        writeNumberAndName(pageStart + k + rowsPerPage);
        console::writeLine("");
    }
}

void quitBrowser() {
    saveDirectory();
    console::setColors(7, 0, 0);
    console::clearWindow();
    riglink::requestStatus();
}

enum class AfterAnswer { samePrompt, nextPage, samePage, quit };

AfterAnswer dispatch(const std::string& answer) {
    if (answer.empty()) return AfterAnswer::nextPage;
    const double value = console::textValue(answer);
    if (value > 0 && value < lastPagedEntry + 1) {
        tuneToEntry(static_cast<float>(value), true);
        return AfterAnswer::samePrompt;
    }
    if (answer == "E") {
        editEntry();
        return AfterAnswer::samePage;
    }
    if (answer == "L") {
        loadOneMemory();
        return AfterAnswer::samePrompt;
    }
    if (answer == "B") {
        blockLoadMemories();
        return AfterAnswer::samePrompt;
    }
    if (answer == "S") {
        scanDirectory();
        return AfterAnswer::samePrompt;
    }
    if (answer == "Q") return AfterAnswer::quit;
    return AfterAnswer::nextPage;
}

// Pages forward until the operator quits.
void browsePages() {
    int pageStart = lastPagedEntry + 1;  // starts the visit as the wrap after the last page does
    for (;;) {
        if (pageStart > lastPagedEntry) {
            console::resetWindow();
            setBodyColors();
            pageStart = 1;
        }
        showPage(pageStart);
        AfterAnswer next = AfterAnswer::samePrompt;
        while (next == AfterAnswer::samePrompt) {
            const std::string answer = console::upperCase(askOnPromptLine(promptQuestion));
            commands::beep();
            next = dispatch(answer);
        }
        if (next == AfterAnswer::quit) return;
        if (next == AfterAnswer::nextPage) pageStart += pageEntries;
    }
}

}  // namespace

void setBodyColors() {
    if (colourMonitor())
        console::setColors(7, 1, 1);
    else
        console::setColors(7, 0, 0);
}

void clearPromptLine() {
    console::moveCursor(25, 1);
    console::writeText(std::string(console::columns, ' '));
}

std::string askOnPromptLine(std::string_view question) {
    clearPromptLine();
    console::moveCursor(25, 1);
    console::writeText(question);
    return console::readLine("", true, true);
}

float askNumberOnPromptLine(std::string_view question) {
    clearPromptLine();
    console::moveCursor(25, 1);
    console::writeText(question);
    return console::readNumber("", true, true);
}

void browseDirectory() {
    {
        const records::FlagScope browsing(records::controlFlags().browsingDirectory);
        browsePages();
    }
    quitBrowser();
}

}  // namespace directory
