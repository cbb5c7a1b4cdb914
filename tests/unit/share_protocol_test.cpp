// The shared control port's protocol: requests parsed from the lines clients send, and answers
// compared with the bytes rigctld (Hamlib 4.5) writes for the same requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "share/answers.h"
#include "share/dump_state.h"
#include "share/requests.h"

namespace {

using share::Command;
using share::Reply;

// For lines that should hold exactly one request: checks the count and the fault and returns the
// command, so a test can compare it in one expression.
Command only(std::string_view line, Reply expectedFault = Reply::ok) {
    const auto requests = share::parseLine(line);
    EXPECT_EQ(requests.size(), 1u) << line;
    // EXPECT lets the test run on after a wrong count, so this return keeps the next line from
    // indexing an empty vector.
    if (requests.size() != 1) return Command::unsupported;
    EXPECT_EQ(requests[0].fault, expectedFault) << line;
    return requests[0].command;
}

// Letters and long names lead to the same command, and blanks around a letter are skipped. Quit is
// the one command here with two letters, q and Q.
TEST(ShareRequests, ShortLettersAndLongNamesNameTheSameCommands) {
    struct Case {
        const char* line;
        Command command;
    } cases[] = {
        {"f", Command::getFrequency},
        {"\\get_freq", Command::getFrequency},
        {"m", Command::getMode},
        {"\\get_mode", Command::getMode},
        {"v", Command::getVfo},
        {"\\get_vfo", Command::getVfo},
        {"s", Command::getSplitVfo},
        {"\\get_split_vfo", Command::getSplitVfo},
        {"t", Command::getPtt},
        {"\\get_ptt", Command::getPtt},
        {"\\get_powerstat", Command::getPowerStatus},
        {"\\chk_vfo", Command::checkVfo},
        {"\\dump_state", Command::dumpState},
        {"q", Command::quit},
        {"Q", Command::quit},
        {"\\quit", Command::quit},
        {"   f   ", Command::getFrequency},
        {"\\get_lock_mode", Command::getLockMode},
    };
    for (const Case& c : cases) EXPECT_EQ(only(c.line), c.command) << c.line;
}

// Numbers arrive as decimal text and are kept as whole hertz, modes and VFOs as codes. A line may
// hold several requests, hence the index [0] on each result.
TEST(ShareRequests, SetArgumentsAreReadAsHamlibWritesThem) {
    // Hamlib's NET rigctl backend writes "F 7074000.000000" (a fixed six-decimal number).
    auto r = share::parseLine("F 7074000.000000");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].fault, Reply::ok);
    EXPECT_EQ(r[0].frequencyHz, 7074000);
    EXPECT_EQ(share::parseLine("\\set_freq 7.074e6")[0].frequencyHz, 7074000);
    // A fraction is rounded to the nearest hertz, not cut off: .6 takes 14074000 to 14074001.
    EXPECT_EQ(share::parseLine("F 14074000.6")[0].frequencyHz, 14074001);
    // An argument may follow its letter with no blank between them.
    EXPECT_EQ(share::parseLine("F7030000")[0].frequencyHz, 7030000);

    r = share::parseLine("M USB 0");
    EXPECT_EQ(r[0].modeCode, 0x01);
    EXPECT_EQ(r[0].passbandHz, 0);
    r = share::parseLine("\\set_mode CW -1");
    EXPECT_EQ(r[0].modeCode, 0x03);
    // A passband of -1 is passed on as it is and is no fault, unlike a negative frequency.
    EXPECT_EQ(r[0].passbandHz, -1);
    // The packet modes take the code of their plain sideband: 0x01 as for USB, and 0x00 for the
    // lower one.
    EXPECT_EQ(share::parseLine("M PKTUSB 0")[0].modeCode, 0x01);
    EXPECT_EQ(share::parseLine("M PKTLSB 0")[0].modeCode, 0x00);
    EXPECT_EQ(share::parseLine("M RTTY 2400")[0].modeCode, 0x04);

    EXPECT_EQ(share::parseLine("V VFOB")[0].vfo, share::Vfo::b);
    // Sub is accepted as another name for VFO B.
    EXPECT_EQ(share::parseLine("V Sub")[0].vfo, share::Vfo::b);
    EXPECT_EQ(share::parseLine("\\set_vfo VFOA")[0].vfo, share::Vfo::a);
    r = share::parseLine("S 1 VFOB");
    EXPECT_TRUE(r[0].split);
    EXPECT_EQ(r[0].vfo, share::Vfo::b);
    EXPECT_EQ(share::parseLine("T 1")[0].ptt, 1);
}

// Covers missing, unreadable and out of range arguments. "nan" and "inf" are listed because common
// number parsers accept them, and "7074000x" because a number has to use up the whole word. at(0)
// throws if a line gave no request at all.
TEST(ShareRequests, MalformedRequestsAreInvalidParameters) {
    for (const char* line :
         {"F",       "F abc",      "F -7074000", "F nan", "F inf", "F 7074000x", "M USB",
          "M FOO 0", "M USB wide", "M",          "V",     "V foo", "V VFOZ",     "S 2 VFOA",
          "S 1",     "S x VFOA",   "T",          "T 9",   "T on",  "\\set_freq"})
        EXPECT_EQ(share::parseLine(line).at(0).fault, Reply::invalidParameter) << line;
}

TEST(ShareRequests, ProtocolCommandsTheRigCannotDoTakeTheirArgumentsAndAreNotAvailable) {
    auto r = share::parseLine("l STRENGTH f");
    // The argument has to be consumed even though the command can't be carried out. Otherwise
    // STRENGTH would be read as further command letters and the f after it would be lost.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].fault, Reply::notAvailable);
    EXPECT_EQ(r[0].arguments, std::vector<std::string>{"STRENGTH"});
    EXPECT_EQ(r[1].command, Command::getFrequency);
    EXPECT_EQ(only("\\send_dtmf 1", Reply::notAvailable), Command::unsupported);
    EXPECT_EQ(only("\\get_dcd", Reply::notAvailable), Command::unsupported);
    EXPECT_EQ(only("y", Reply::notAvailable), Command::unsupported);
}

// After an unknown name the parser can't tell how many arguments follow, so the rest of the line
// is given up: "\\foo f" gives one fault and no get. A known name with an extra letter,
// "\\get_freqq", is unknown too.
TEST(ShareRequests, UnknownNamesEndTheLineWithOneFault) {
    for (const char* line : {"\\foo f", "k", "\xff\xfe\x01 f", "?", "\\", "\\get_freqq"}) {
        const auto r = share::parseLine(line);
        ASSERT_EQ(r.size(), 1u) << line;
        EXPECT_EQ(r[0].fault, Reply::invalidParameter) << line;
    }
}

TEST(ShareRequests, SeveralCommandsOnOneLineComeInOrder) {
    // Commands without arguments can stand side by side with no blanks, since each is a single
    // letter.
    const auto r = share::parseLine("fmv");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].command, Command::getFrequency);
    EXPECT_EQ(r[1].command, Command::getMode);
    EXPECT_EQ(r[2].command, Command::getVfo);

    const auto s = share::parseLine("F 7074000 +f M USB 0");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].command, Command::setFrequency);
    // The + in the middle of the line marks only the f after it. The frequency before it ended at
    // the blank.
    EXPECT_EQ(s[1].separator, '\n');
    EXPECT_EQ(s[2].command, Command::setMode);
}

TEST(ShareRequests, ExtendedFormMarksApplyToTheirCommandOnly) {
    const auto r = share::parseLine("+fm");
    ASSERT_EQ(r.size(), 2u);
    // The plus sign stands for a newline between the parts of the answer, while the other marks
    // stand for themselves. The m after it has separator 0, the plain form.
    EXPECT_EQ(r[0].separator, '\n');
    EXPECT_EQ(r[1].separator, 0);
    EXPECT_EQ(share::parseLine(";f")[0].separator, ';');
    EXPECT_EQ(share::parseLine("|\\get_freq")[0].separator, '|');
    EXPECT_EQ(share::parseLine(",m")[0].separator, ',');
}

// A mark with no command after it, "+", holds no request either. An empty result is not a fault,
// so such a line needs no answer.
TEST(ShareRequests, BlankLinesAndCommentsHoldNoRequest) {
    for (const char* line : {"", "   ", "\t\r", "# f m v", "+"})
        EXPECT_TRUE(share::parseLine(line).empty()) << line;
}

TEST(ShareRequests, CommandTableHasNoLetterOrNameTwiceButQuit) {
    const auto names = share::commandNames();
    // Compares each pair of entries once. A repeated letter or name would make the lookup depend
    // on the order of the table.
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            // A letter of 0 means that the command has only a long name. Several entries may share
            // it, so they are left out.
            if (names[i].letter != 0) {
                EXPECT_NE(names[i].letter, names[j].letter) << i;
            }
            // Quit is exempt because its two letters, q and Q, are two entries with the same long
            // name.
            if (names[i].command != Command::quit) {
                EXPECT_STRNE(names[i].longName, names[j].longName);
            }
        }
}

// Parses the line and formats a given answer for it, with no station or session involved. The
// request is needed as well as the answer, since it supplies the separator and the name and
// arguments that the extended form repeats.
std::string answered(std::string_view line, const share::Answer& answer) {
    const auto requests = share::parseLine(line);
    EXPECT_EQ(requests.size(), 1u) << line;
    return requests.empty() ? "" : share::formatAnswer(requests[0], answer);
}

// Expected bytes are what rigctld 4.5.4 answered to the same lines (dummy rig and IC-735).
TEST(ShareAnswers, PlainAndExtendedFormsMatchRigctld) {
    // The answer is made by hand and not worked out from the line, which is why a plain "F
    // 50000000" can be paired with a rejection.
    struct Case {
        const char* line;
        share::Answer answer;
        const char* bytes;
    } cases[] = {
        {"f", share::frequencyAnswer(7074000), "7074000\n"},
        {"\\get_freq", share::frequencyAnswer(14074000), "14074000\n"},
        {"+f", share::frequencyAnswer(7074000), "get_freq:\nFrequency: 7074000\nRPRT 0\n"},
        {";f", share::frequencyAnswer(7074000), "get_freq:;Frequency: 7074000;RPRT 0\n"},
        {"|f", share::frequencyAnswer(7074000), "get_freq:|Frequency: 7074000|RPRT 0\n"},
        {",f", share::frequencyAnswer(7074000), "get_freq:,Frequency: 7074000,RPRT 0\n"},
        {"+\\get_freq", share::frequencyAnswer(14074000),
         "get_freq:\nFrequency: 14074000\nRPRT 0\n"},
        {"F 7074000", share::doneAnswer(), "RPRT 0\n"},
        {"+F 7074000", share::doneAnswer(), "set_freq: 7074000\nRPRT 0\n"},
        {";F   7074000.5", share::doneAnswer(), "set_freq: 7074000.5;RPRT 0\n"},
        {"|F 14074000", share::doneAnswer(), "set_freq: 14074000|RPRT 0\n"},
        {"+F abc", share::faultAnswer(Reply::invalidParameter), "set_freq: abc\nRPRT -1\n"},
        {"F 50000000", share::faultAnswer(Reply::rejected), "RPRT -9\n"},
        {"m", share::modeAnswer(0x01, 2400), "USB\n2400\n"},
        {"m", share::modeAnswer(0x05, 15000), "FM\n15000\n"},
        {"+m", share::modeAnswer(0x05, 15000), "get_mode:\nMode: FM\nPassband: 15000\nRPRT 0\n"},
        {";m", share::modeAnswer(0x05, 15000), "get_mode:;Mode: FM;Passband: 15000;RPRT 0\n"},
        {"|m", share::modeAnswer(0x05, 15000), "get_mode:|Mode: FM|Passband: 15000|RPRT 0\n"},
        {"M USB 0", share::doneAnswer(), "RPRT 0\n"},
        {"+M USB 0", share::doneAnswer(), "set_mode: USB 0\nRPRT 0\n"},
        {"M FOO 0", share::faultAnswer(Reply::invalidParameter), "RPRT -1\n"},
        {"v", share::vfoAnswer(share::Vfo::a), "VFOA\n"},
        {"+v", share::vfoAnswer(share::Vfo::a), "get_vfo:\nVFO: VFOA\nRPRT 0\n"},
        {"V VFOB", share::doneAnswer(), "RPRT 0\n"},
        {"+V VFOB", share::doneAnswer(), "set_vfo: VFOB\nRPRT 0\n"},
        {"V foo", share::faultAnswer(Reply::invalidParameter), "RPRT -1\n"},
        {"s", share::splitAnswer(false, share::Vfo::a), "0\nVFOA\n"},
        {"+s", share::splitAnswer(false, share::Vfo::a),
         "get_split_vfo:\nSplit: 0\nTX VFO: VFOA\nRPRT 0\n"},
        {";s", share::splitAnswer(false, share::Vfo::a),
         "get_split_vfo:;Split: 0;TX VFO: VFOA;RPRT 0\n"},
        {"+S 0 VFOA", share::doneAnswer(), "set_split_vfo: 0 VFOA\nRPRT 0\n"},
        {"t", share::faultAnswer(Reply::notAvailable), "RPRT -11\n"},
        {"+t", share::faultAnswer(Reply::notAvailable), "get_ptt:\nRPRT -11\n"},
        {"+\\get_ptt", share::faultAnswer(Reply::notAvailable), "get_ptt:\nRPRT -11\n"},
        {"+\\set_ptt 1", share::faultAnswer(Reply::invalidParameter), "set_ptt: 1\nRPRT -1\n"},
        {"\\get_powerstat", share::powerStatusAnswer(true), "1\n"},
        {"+\\get_powerstat", share::powerStatusAnswer(true),
         "get_powerstat:\nPower Status: 1\nRPRT 0\n"},
        {"\\chk_vfo", share::checkVfoAnswer(), "0\n"},
        {"+\\chk_vfo", share::checkVfoAnswer(), "ChkVFO: 0\n"},
        {"\\set_vfo_opt 0", share::faultAnswer(Reply::notAvailable), "RPRT -11\n"},
        {"q", share::doneAnswer(), "RPRT 0\n"},
        {"+q", share::doneAnswer(), "RPRT 0\n"},
        {"\\get_lock_mode", share::lockModeAnswer(), "0\n"},
    };
    // The extended form gives the long name, the arguments, the labelled values and the result
    // code, joined by the separator: ";f" gives "get_freq:;Frequency: 7074000;RPRT 0" and a
    // newline. Repeated arguments keep their text but not extra blanks. Two commands differ:
    // chk_vfo has no result code, and q does not repeat its name.
    for (const Case& c : cases) EXPECT_EQ(answered(c.line, c.answer), c.bytes) << c.line;
}

// The dump brings its own newlines, so the plain form passes it through unchanged. The extended
// form puts the name before it and the result code after it.
TEST(ShareAnswers, TheStateDumpIsSentWholeInEveryForm) {
    EXPECT_EQ(answered("\\dump_state", share::stateAnswer("1\n2\ndone\n")), "1\n2\ndone\n");
    EXPECT_EQ(answered("+\\dump_state", share::stateAnswer("1\n2\ndone\n")),
              "dump_state:\n1\n2\ndone\nRPRT 0\n");
}

// Splits at newlines and returns the lines without them. Text after the last newline is not
// returned.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // start is one past the last newline, so it equals the size only if the text ends with one.
    // For "a\nb" it is 2 against a size of 3, and the check fails.
    EXPECT_EQ(start, text.size()) << "text ends without a newline";
    return lines;
}

TEST(ShareDumpState, TheOpeningClientFindsEveryListAndItsEnd) {
    // The facts are the lowest and highest frequency in hertz and the timeout. They come back as
    // the range in lines[3] and as timeout=1000 at the end.
    const std::string dump = share::dumpState({30000, 30000000, 1000});
    const std::vector<std::string> lines = linesOf(dump);
    // ASSERT, because the checks below index into the vector.
    ASSERT_GE(lines.size(), 30u);
    EXPECT_EQ(lines[0], "1");  // protocol version 1: the key=value part follows
    // A Hamlib client reads two lists of ranges here, for receiving and for transmitting, each
    // closed by a row of seven zeros. Without that row it would take the following lines for more
    // ranges.
    EXPECT_EQ(lines[3], "30000.000000 30000000.000000 0x3f -1 -1 0x3 0x0");
    EXPECT_EQ(lines[4], "0 0 0 0 0 0 0");
    EXPECT_EQ(lines[5], lines[3]);
    EXPECT_EQ(lines[6], "0 0 0 0 0 0 0");
    // The tuning steps: a mask of modes and a step of 10 Hz, with "0 0" closing the list.
    EXPECT_EQ(lines[7], "0x3f 10");
    EXPECT_EQ(lines[8], "0 0");
    EXPECT_EQ(lines[12], "0 0");  // end of the filters
    EXPECT_EQ(lines.back(), "done");
    for (const std::string& line : lines) EXPECT_LT(line.size(), 96u) << line;
    // The leading newline makes the key match only at the start of a line.
    EXPECT_NE(dump.find("\ntimeout=1000\n"), std::string::npos);
    EXPECT_NE(dump.find("\nptt_type=0x0\n"), std::string::npos);
}

TEST(ShareLines, LinesAreCutAtNewlinesWhereverTheBytesArrive) {
    share::LineAssembler a;
    // Without a newline nothing is returned. The piece is held and joined to the "fo" of the next
    // call, as the m below is held until its newline comes.
    EXPECT_TRUE(a.take("\\chk_v").empty());
    auto lines = a.take("fo\nf\r\nm");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "\\chk_vfo");
    EXPECT_EQ(lines[1].text, "f");  // a carriage return before the newline is dropped
    lines = a.take("\n\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "m");
    // An empty line is returned and not skipped here. It is parseLine that finds no request in it.
    EXPECT_EQ(lines[1].text, "");
}

TEST(ShareLines, AnEndlessLineIsDroppedAsItComesAndEndsAsOneOverlongLine) {
    share::LineAssembler a;
    const std::string chunk(4096, 'x');
    for (int i = 0; i < 256; ++i) {  // 1 MiB without a newline
        EXPECT_TRUE(a.take(chunk).empty());
        // What is held stays within the limit although 256 * 4096 = 1048576 bytes have come in, so
        // a client can't make the buffer grow by leaving out the newline.
        EXPECT_LE(a.held(), share::lineLimit);
    }
    auto lines = a.take("x\nf\n");
    ASSERT_EQ(lines.size(), 2u);
    // Only the flag tells that a line was too long, since its text is gone. An empty text alone
    // would look like a blank line, which gets no answer.
    EXPECT_TRUE(lines[0].overlong);
    EXPECT_TRUE(lines[0].text.empty());
    // The newline also ends the dropping, so the next line is read as usual.
    EXPECT_FALSE(lines[1].overlong);
    EXPECT_EQ(lines[1].text, "f");

    // The longest line kept is exactly the limit.
    lines = a.take(std::string(share::lineLimit, 'f') + "\n" +
                   std::string(share::lineLimit + 1, 'f') + "\n");
    ASSERT_EQ(lines.size(), 2u);
    // The newline doesn't count towards the limit: lineLimit characters before it are kept, and
    // one more makes the line overlong.
    EXPECT_FALSE(lines[0].overlong);
    EXPECT_TRUE(lines[1].overlong);
}

}  // namespace
