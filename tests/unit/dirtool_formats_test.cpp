// Import and export of the two CSV formats against sample files written for these tests, the
// refusals each reports, the placement limits and the check report.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "tests/support/import_rows.h"
#include "tools/dirtool/check.h"
#include "tools/dirtool/formats.h"

namespace {

using dirtool::Format;
using dirtool::Notice;

using importrows::Row;
using importrows::rows;

// Runs the two CSV formats in both directions and checks the placement and check steps that
// surround them. Import turns a file's text into stations plus two lists of remarks: notices for
// skipped or altered rows, and unkept for settings the directory has no place for. Placement
// appends those stations to a directory, export turns a directory back into text, and the check
// lists entries that cannot be used. Results are compared whole and in order, so an extra remark
// fails a test just as a lost one does. This helper flattens each remark to its number and text;
// the number is a line of the imported file, or an entry number for export and check.
std::vector<std::string> texts(const std::vector<Notice>& notices) {
    std::vector<std::string> out;
    for (const Notice& n : notices) out.push_back(std::to_string(n.line) + ": " + n.text);
    return out;
}

// The count is raised before it is used as the index, so the first entry lands at 1 and the count
// ends at the number of entries. An empty entry in the list still takes up a number.
directory::StationDirectory directoryOf(const std::vector<directory::DirectoryEntry>& entries) {
    directory::StationDirectory d;
    for (const auto& e : entries) d.entries[static_cast<std::size_t>(++d.count)] = e;
    return d;
}

// As a radio programmer saves an HF-capable handheld's memories.
const char* const chirpSample =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,Mode,"
    "TStep,Skip,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\r\n"
    "0,WWV 5,5.000000,,0.000000,,88.5,88.5,023,NN,AM,5.00,,,,,,\r\n"
    "1,40M CW NET,7.040500,,0.000000,,88.5,88.5,023,NN,CW,5.00,,,,,,\r\n"
    "2,20M FT8,14.074000,,0.000000,,88.5,88.5,023,NN,USB,5.00,,,,,,\r\n"
    "3,80M NET,3.940000,,0.000000,,88.5,88.5,023,NN,LSB,5.00,,,,,,\r\n"
    "4,PSK31,14.070150,,0.000000,,88.5,88.5,023,NN,DIG,0.01,,,,,,\r\n"
    "5,10M SIMPLEX,29.600000,,0.000000,,88.5,88.5,023,NN,NFM,5.00,,,,,,\r\n"
    "6,2M CALLING,146.520000,,0.000000,,88.5,88.5,023,NN,FM,5.00,,,,,,\r\n"
    "7,\"Club, Rpt\",29.620000,-,0.100000,Tone,103.5,88.5,023,NN,FM,5.00,,,,,,\r\n"
    "8,DSTAR HF,14.130000,,0.000000,,88.5,88.5,023,NN,DV,5.00,,,,,,\r\n"
    "9,,3.573000,,0.000000,,88.5,88.5,023,NN,USB,5.00,,,,,,\r\n"
    "10,15 METRE DIGITAL WATERING HOLE EU,21.074000,,0.000000,,88.5,88.5,023,NN,USB,5.00,,,,,,\r\n"
    "11,CW BEACON,28.200000,,0.000000,,88.5,88.5,023,NN,CWR,5.00,,,,,,\r\n"
    "12,LOW,0.099990,,0.000000,,88.5,88.5,023,NN,AM,5.00,,,,,,\r\n"
    "13,TOP,29.999990,,0.000000,,88.5,88.5,023,NN,USB,5.00,,,,,,\r\n"
    "14,OVER,29.999991,,0.000000,,88.5,88.5,023,NN,USB,5.00,,,,,,\r\n"
    "15,BLANK FREQ,,,0.000000,,88.5,88.5,023,NN,USB,5.00,,,,,,\r\n";

TEST(DirtoolChirp, SampleFileMapsWhatItCanAndReportsEveryOtherRow) {
    const dirtool::Import imported = dirtool::importStations(Format::chirp, chirpSample);
    EXPECT_EQ(rows(imported), (std::vector<Row>{
                                  {2, "WWV 5", "5000", "AM"},
                                  {3, "40M CW NET", "7040.5", "CW"},
                                  {4, "20M FT8", "14074", "USB"},
                                  {5, "80M NET", "3940", "LSB"},
                                  {6, "PSK31", "14070.15", "USB"},
                                  {7, "10M SIMPLEX", "29600", "FM"},
                                  {9, "Club Rpt", "29620", "FM"},
                                  {11, "3573", "3573", "USB"},
                                  {12, "15 METRE DIGITAL WATERING HOLE", "21074", "USB"},
                                  {13, "CW BEACON", "28200", "CW"},
                                  {15, "TOP", "29999.99", "USB"},
                              }));
    EXPECT_EQ(texts(imported.notices),
              (std::vector<std::string>{
                  "8: frequency 146520 kHz lies outside 100 to 29999.99 kHz; row skipped",
                  "9: comma in the name replaced by a blank",
                  "9: transmit offset (Duplex \"-\") not kept",
                  "9: tone setting (Tone \"Tone\") not kept",
                  "10: mode \"DV\" has no equivalent; row skipped",
                  "11: empty name; the frequency is used as the name",
                  "12: name \"15 METRE DIGITAL WATERING HOLE EU\" cut to 30 characters",
                  "14: frequency 99.99 kHz lies outside 100 to 29999.99 kHz; row skipped",
                  "16: frequency 29999.991 kHz lies outside 100 to 29999.99 kHz; row skipped",
                  "17: empty frequency; row skipped",
              }));
}

TEST(DirtoolChirp, ColumnsAreFoundByNameInAnyOrderAndOptionalOnesMayBeMissing) {
    // Header names match in lower case too, and the mode usb is stored as USB. With the name in
    // the last column, a reader that went by position would mix up the fields.
    const dirtool::Import imported =
        dirtool::importStations(Format::chirp,
                                "mode,frequency,comment,name\n"
                                "usb,14.2,\"from the log, 2023\",\"W1AW, bulletins\"\n"
                                "AM,\"5.000\",,\n"
                                "FM,29.6,,\"\"\"Quoted\"\" start\"\n");
    // The last name decodes from its doubled quotes to "Quoted" start. Its first quote has to go,
    // because a directory item that begins with a quote is read as a quoted item; the second one
    // is inside the text and stays.
    EXPECT_EQ(rows(imported), (std::vector<Row>{
                                  {2, "W1AW bulletins", "14200", "USB"},
                                  {3, "5000", "5000", "AM"},
                                  {4, "Quoted\" start", "29600", "FM"},
                              }));
    EXPECT_EQ(texts(imported.notices), (std::vector<std::string>{
                                           "2: comma in the name replaced by a blank",
                                           "2: comment \"from the log, 2023\" not kept",
                                           "3: empty name; the frequency is used as the name",
                                           "4: leading double quote dropped from the name",
                                       }));
}

TEST(DirtoolChirp, AFileWithoutFrequencyColumnIsNoChirpFile) {
    // Frequency is the one column that cannot be missing. Name and Mode alone are not enough, and
    // neither an empty text nor a lone comment line has a header to search.
    for (const char* text : {"", "Location,Name,Mode\n1,NET,LSB\n", "# only a comment\n"})
        EXPECT_THROW(dirtool::importStations(Format::chirp, text), dirtool::FormatError) << text;
}

TEST(DirtoolChirp, WithoutModeColumnRowsTakeChirpsDefaultModeAndThatIsReported) {
    // The default applies to each row, yet it is reported once, at the header's line, so that a
    // long file does not repeat the same notice for every station.
    const dirtool::Import imported = dirtool::importStations(Format::chirp,
                                                             "Location,Name,Frequency\r\n"
                                                             "1,NET,3.940000\r\n"
                                                             "2,10M,29.600000\r\n");
    EXPECT_EQ(rows(imported),
              (std::vector<Row>{{2, "NET", "3940", "FM"}, {3, "10M", "29600", "FM"}}));
    EXPECT_EQ(texts(imported.notices),
              (std::vector<std::string>{
                  "1: the header names no Mode column: every row takes CHIRP's default mode FM"}));
}

// CHIRP skips a record whose first field begins with #, wherever it stands, and refuses a row
// with fewer fields than its header.
TEST(DirtoolChirp, CommentLinesAnywhereAreSkippedAndShortRowsRefused) {
    const dirtool::Import imported = dirtool::importStations(Format::chirp,
                                                             "# exported for the club\r\n"
                                                             "#,second comment, with fields\r\n"
                                                             "Location,Name,Frequency,Mode\r\n"
                                                             "1,NET,3.940000,LSB\r\n"
                                                             "# nets below\r\n"
                                                             "\"# quoted\",still a comment\r\n"
                                                             "2,FT8,14.074000,USB\r\n"
                                                             "3,SHORT,7.040000\r\n"
                                                             " #4,BLANK FIRST,7.050000,CW\r\n"
                                                             "# the end\r\n");
    EXPECT_EQ(rows(imported), (std::vector<Row>{
                                  {4, "NET", "3940", "LSB"},
                                  {7, "FT8", "14074", "USB"},
                                  {9, "BLANK FIRST", "7050", "CW"},
                              }));
    EXPECT_EQ(texts(imported.notices),
              (std::vector<std::string>{
                  "1: comment line not kept",
                  "2: comment line not kept",
                  "5: comment line not kept",
                  "6: comment line not kept",
                  "8: the row has 3 fields where the header names 4; row skipped",
                  "10: comment line not kept",
              }));
}

// Names arrive as UTF-8 and are stored as code page 437 bytes.
TEST(DirtoolChirp, NamesBecomeCodePage437AndWhatItLacksIsReported) {
    // utf8 is the name as it stands in the imported file, stored is the expected name with one
    // byte per character, and replaced says whether the notice about lacking characters must
    // appear.
    struct Case {
        const char* utf8;
        const char* stored;
        bool replaced;
    };
    // The literals are split because a hex escape takes in every hex digit that follows: without
    // the break, the b and e of "berall" would become part of \x9C. Each bad or unmappable piece
    // becomes one question mark, be it a four-byte character, a lone Latin-1 byte or a sequence
    // cut off after \xC3. A tab turns into a blank without a notice, while the bell byte is
    // replaced and reported.
    const Case cases[] = {
        {"M\xC3\xBC"
         "nchen \xC3\x9C"
         "berall",
         "M\x81nchen \x9A"
         "berall",
         false},
        {"R\xC3\xA1"
         "dio Espa\xC3\xB1"
         "a",
         "R\xA0"
         "dio Espa\xA4"
         "a",
         false},
        {"\xC2\xA3 \xC3\x9F \xC2\xB0 \xCE\xA9", "\x9C \xE1 \xF8 \xEA", false},
        {"Euro \xE2\x82\xAC", "Euro ?", true},
        {"Radio \xF0\x9F\x93\xBB", "Radio ?", true},
        {"Latin-1 \xFC", "Latin-1 ?", true},
        {"cut \xC3", "cut ?", true},
        {"bell\x07", "bell?", true},
        {"\"tab\there\"", "tab here", false},
    };
    for (const Case& c : cases) {
        const std::string file = std::string("Name,Frequency,Mode\n") +
                                 (c.utf8[0] == '"' ? "" : "\"") + c.utf8 +
                                 (c.utf8[0] == '"' ? "" : "\"") + ",9.690,AM\n";
        const dirtool::Import imported = dirtool::importStations(Format::chirp, file);
        ASSERT_EQ(imported.stations.size(), 1u) << c.utf8;
        EXPECT_EQ(imported.stations[0].entry.name, c.stored) << c.utf8;
        const std::vector<std::string> expected =
            c.replaced ? std::vector<std::string>{"2: characters code page 437 lacks replaced by ? "
                                                  "in the name"}
                       : std::vector<std::string>{};
        EXPECT_EQ(texts(imported.notices), expected) << c.utf8;
    }
}

TEST(DirtoolChirp, ThirtyCharactersAreCountedInCodePage437AndUnclosedQuotesReported) {
    // 30 letters of which 10 take two bytes in UTF-8: they fit without a cut.
    const std::string umlauts =
        "\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C";
    // Ten two-byte letters and A to T make 30 characters in 40 bytes, so a limit counted in bytes
    // would cut the first row. The second row has a U more, 31 characters, and loses just that
    // letter. The quote opened in the last row is never closed and swallows its frequency and
    // mode, so no station can come of it.
    const dirtool::Import imported = dirtool::importStations(
        Format::chirp, "Name,Frequency,Mode\n" + umlauts + "ABCDEFGHIJKLMNOPQRST,9.7,AM\n" +
                           umlauts + "ABCDEFGHIJKLMNOPQRSTU,9.75,AM\n\"never closed,9.8,AM\n");
    ASSERT_EQ(imported.stations.size(), 2u);
    // Stored names take one byte per character: ten times 0x9A and twenty letters. Both rows end
    // up with the same 30 bytes.
    EXPECT_EQ(imported.stations[0].entry.name, std::string(10, '\x9A') + "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(imported.stations[1].entry.name, std::string(10, '\x9A') + "ABCDEFGHIJKLMNOPQRST");
    // The notice quotes the whole name in UTF-8, as it stood in the file, and not the shortened
    // code page bytes.
    EXPECT_EQ(texts(imported.notices),
              (std::vector<std::string>{
                  "3: name \"" + umlauts + "ABCDEFGHIJKLMNOPQRSTU\" cut to 30 characters",
                  "4: quoted field is never closed; row skipped",
              }));
}

TEST(DirtoolChirp, ExportWritesExactMegahertzAndReportsWhatItCannotHold) {
    // Entries 4, 6, 7 and 8 cannot be exported. The others keep their entry number as Location, so
    // the numbers run 1, 2, 3, 5, 9 and still point at the right entries.
    const auto d = directoryOf({
        {"TIME SIGNAL", "5000", "AM"},
        {"NET", "7040.5", "LSB"},
        {"Club, East", "14250 KHZ", "USB"},
        {},
        {"ODD", "123.4567", "CW"},
        {"LOWER", "3940", "lsb"},
        {"NONUMBER", "ABC", "AM"},
        {"SPLIT", "14 250", "USB"},
        {"DATA", "14070.15", "RTTY"},
    });
    const dirtool::Export exported = dirtool::exportStations(Format::chirp, d);
    // Frequencies are MHz with six decimals, which is whole hertz: 123.4567 kHz is 0.1234567 MHz
    // and becomes 0.123457. The columns the directory knows nothing of get fixed values, the ones
    // import treats as ordinary. RTTY goes out under its own name here, unlike in the gqrx format.
    EXPECT_EQ(exported.text,
              "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,"
              "DtcsPolarity,Mode,TStep,Skip,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\r\n"
              "1,TIME SIGNAL,5.000000,,0.000000,,88.5,88.5,023,NN,AM,5.00,,,,,,\r\n"
              "2,NET,7.040500,,0.000000,,88.5,88.5,023,NN,LSB,5.00,,,,,,\r\n"
              "3,\"Club, East\",14.250000,,0.000000,,88.5,88.5,023,NN,USB,5.00,,,,,,\r\n"
              "5,ODD,0.123457,,0.000000,,88.5,88.5,023,NN,CW,5.00,,,,,,\r\n"
              "9,DATA,14.070150,,0.000000,,88.5,88.5,023,NN,RTTY,5.00,,,,,,\r\n");
    // Text after the number is dropped only when it reads as a unit. "14 250" is refused, because
    // taking its leading number would export 14 kHz without a word. Modes must match exactly on
    // export, so lsb is refused although import accepts lower case.
    EXPECT_EQ(texts(exported.notices),
              (std::vector<std::string>{
                  "3: \"KHZ\" after the frequency number dropped",
                  "4: empty entry; not exported",
                  "5: frequency rounded to whole hertz (0.123457 MHz)",
                  "6: mode \"lsb\" is not one of LSB USB AM CW RTTY FM; not exported",
                  "7: frequency \"ABC\" is no plain number; not exported",
                  "8: frequency \"14 250\" is no plain number; not exported",
              }));
}

// As an SDR receiver saves its bookmarks.
const char* const gqrxSample =
    "# Tag name          ;  color\n"
    "Untagged            ; #c0c0c0\n"
    "Broadcast           ; #ff557f\n"
    "Ham                 ; #55aa00\n"
    "\n"
    "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n"
    "     5000000; WWV                      ; AM                  ;      10000; Broadcast\n"
    "     7040500; QRP CW                   ; CW-U                ;        500; Ham\n"
    "     3573000; FT8 80m                  ; USB                 ;       2800; Ham\n"
    "     3940000; Evening net              ; LSB                 ;       2800; Ham\n"
    "    29600000; 10m FM calling           ; Narrow FM           ;      10000; Ham\n"
    "    88500000; Local FM, Stereo         ; WFM (stereo)        ;     160000; Broadcast\n"
    "    10136000; WSPR 30m                 ; CW-L                ;        500; Ham,Untagged\n"
    "     1090000; Raw capture              ; Raw I/Q             ;     200000; Untagged\n"
    "     6000000; Shortwave, Europe        ; AM                  ;      10000; Broadcast\n"
    "    14230000; SSTV                     ; USB                 ;       2800\n"
    "  bad line without fields\n";

TEST(DirtoolGqrx, SampleFileMapsWhatItCanAndReportsEveryOtherRow) {
    const dirtool::Import imported = dirtool::importStations(Format::gqrx, gqrxSample);
    EXPECT_EQ(rows(imported), (std::vector<Row>{
                                  {7, "WWV", "5000", "AM"},
                                  {8, "QRP CW", "7040.5", "CW"},
                                  {9, "FT8 80m", "3573", "USB"},
                                  {10, "Evening net", "3940", "LSB"},
                                  {11, "10m FM calling", "29600", "FM"},
                                  {13, "WSPR 30m", "10136", "CW"},
                                  {15, "Shortwave Europe", "6000", "AM"},
                              }));
    EXPECT_EQ(texts(imported.notices),
              (std::vector<std::string>{
                  "7: tag \"Broadcast\" not kept",
                  "8: tag \"Ham\" not kept",
                  "9: tag \"Ham\" not kept",
                  "10: tag \"Ham\" not kept",
                  "11: tag \"Ham\" not kept",
                  "12: frequency 88500 kHz lies outside 100 to 29999.99 kHz; row skipped",
                  "13: tag \"Ham\" not kept",
                  "14: mode \"Raw I/Q\" has no equivalent; row skipped",
                  "15: comma in the name replaced by a blank",
                  "15: tag \"Broadcast\" not kept",
                  "16: not a bookmark line (4 fields instead of 5); line skipped",
                  "17: not a bookmark line (1 fields instead of 5); line skipped",
              }));
}

TEST(DirtoolGqrx, ExportWritesWholeHertzAndTheSixModesAsModulations) {
    // One entry for each of the six modes, then one whose frequency falls on half a hertz. The
    // name with the semicolon is there because that character separates the fields of this format.
    const auto d = directoryOf({
        {"LSB NET", "3940", "LSB"},
        {"USB", "14250", "USB"},
        {"AM", "5000", "AM"},
        {"CW", "7040.5", "CW"},
        {"RTTY", "14085", "RTTY"},
        {"FM; 10m", "29600", "FM"},
        {"SUB HZ", "7040.5005", "CW"},
    });
    // 7040.5005 kHz is 7040500.5 Hz and is rounded up to 7040501. RTTY goes out as USB, so it
    // would not come back as RTTY. The semicolon becomes a blank next to the one already there,
    // hence the two blanks in "FM  10m". The bandwidth follows from the mode: 2700 for sideband,
    // 500 for CW, 10000 for AM and FM.
    const dirtool::Export exported = dirtool::exportStations(Format::gqrx, d);
    EXPECT_EQ(
        exported.text,
        "# Tag name          ;  color\n"
        "Untagged            ; #c0c0c0\n"
        "\n"
        "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n"
        "     3940000; LSB NET                  ; LSB                 ;       2700; Untagged\n"
        "    14250000; USB                      ; USB                 ;       2700; Untagged\n"
        "     5000000; AM                       ; AM                  ;      10000; Untagged\n"
        "     7040500; CW                       ; CW-U                ;        500; Untagged\n"
        "    14085000; RTTY                     ; USB                 ;       2700; Untagged\n"
        "    29600000; FM  10m                  ; Narrow FM           ;      10000; Untagged\n"
        "     7040501; SUB HZ                   ; CW-U                ;        500; Untagged\n");
    EXPECT_EQ(texts(exported.notices), (std::vector<std::string>{
                                           "5: RTTY has no bookmark modulation; exported as USB",
                                           "6: semicolon in the name replaced by a blank",
                                           "7: frequency rounded to whole hertz (7040501 Hz)",
                                       }));
}

// What a peer keeps per memory and the directory has no place for: reported as unkept unless
// it is the peer's ordinary value, which its own export writes on every row.
TEST(DirtoolChirp, SettingsTheDirectoryCannotHoldAreUnkeptUnlessOrdinary) {
    // Row n stands on line n + 1. Each row from 5 to 9 departs from the ordinary values in one
    // column only, so each expected remark has a single cause. Bank is not among the columns the
    // import knows by meaning, so its remark names it by its header. Row 1 also has an offset of
    // 0.600000, which goes unreported because its Duplex is empty.
    const dirtool::Import imported = dirtool::importStations(
        Format::chirp,
        "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,"
        "RxDtcsCode,CrossMode,Mode,TStep,Skip,Power,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE,"
        "Bank\r\n"
        // CHIRP's ordinary values throughout, the step written three ways.
        "1,PLAIN,7.074000,,0.600000,,88.5,88.5,023,NN,023,Tone->Tone,USB,5.00,,,,,,,,\r\n"
        "2,PLAIN 5,7.075000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,USB,5,,,,,,,,\r\n"
        "3,PLAIN 5.0,7.076000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,USB,5.0,,,,,,,,\r\n"
        // Tone values without a Tone mode mean nothing: not reported.
        "4,CODES,7.077000,,0.000000,,103.5,131.8,754,RR,311,DTCS->,USB,5.00,,,,,,,,\r\n"
        "5,STEP,7.078000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,USB,12.50,,,,,,,,\r\n"
        "6,SKIP,7.079000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,USB,5.00,S,,,,,,,\r\n"
        "7,POWER,7.080000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,USB,5.00,,50W,,,,,,\r\n"
        "8,BANK,7.081000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,USB,5.00,,,,,,,,A\r\n"
        "9,DSTAR,7.082000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,USB,5.00,,,,CQCQCQ,,,,\r\n"
        // A skipped row reports its reason alone.
        "10,HIGH,146.520000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,FM,25.00,P,5W,,,,,,B\r\n");
    // A setting that is lost does not cost the station: of the ten rows only the one outside the
    // frequency range is missing.
    EXPECT_EQ(imported.stations.size(), 9u);
    EXPECT_EQ(texts(imported.unkept), (std::vector<std::string>{
                                          "6: tuning step (TStep \"12.50\") not kept",
                                          "7: scan skip (Skip \"S\") not kept",
                                          "8: power (Power \"50W\") not kept",
                                          "9: column \"Bank\" \"A\" not kept",
                                          "10: D-STAR call (URCALL \"CQCQCQ\") not kept",
                                      }));
    // The skipped row also has an unusual step, skip, power and bank. Reporting those would only
    // blur why the station is missing.
    EXPECT_EQ(texts(imported.notices),
              (std::vector<std::string>{
                  "11: frequency 146520 kHz lies outside 100 to 29999.99 kHz; row skipped"}));
    // The sample file's DIG row steps by 0.01 kHz: unkept, not a notice.
    EXPECT_EQ(texts(dirtool::importStations(Format::chirp, chirpSample).unkept),
              (std::vector<std::string>{"6: tuning step (TStep \"0.01\") not kept"}));
}

TEST(DirtoolGqrx, BandwidthsOtherThanTheExportsOwnAreUnkeptAndWideFmIsReported) {
    // Both remark lists are compared in full, so an empty list in a case means that nothing may be
    // reported.
    struct Case {
        const char* modulation;
        const char* bandwidth;
        const char* mode;
        std::vector<std::string> unkept;
        std::vector<std::string> notices;
    };
    // Which bandwidth is ordinary depends on the modulation: 2700 for USB and LSB, 500 for CW,
    // 10000 for AM and FM. A number is reported with its unit, any other text in quotes. Wide FM
    // draws a notice whatever its bandwidth, since the stored FM no longer tells it from narrow
    // FM.
    const Case cases[] = {
        {"USB", "2700", "USB", {}, {}},
        {"LSB", "2700", "LSB", {}, {}},
        {"CW-L", "500", "CW", {}, {}},
        {"AM-Sync", "10000", "AM", {}, {}},
        {"Narrow FM", "10000", "FM", {}, {}},
        {"USB", "2800", "USB", {"2: bandwidth 2800 Hz not kept"}, {}},
        {"CW-U", "250", "CW", {"2: bandwidth 250 Hz not kept"}, {}},
        {"AM", "5600", "AM", {"2: bandwidth 5600 Hz not kept"}, {}},
        {"AM", "wide", "AM", {"2: bandwidth \"wide\" not kept"}, {}},
        {"WFM (mono)",
         "160000",
         "FM",
         {"2: bandwidth 160000 Hz not kept"},
         {"2: mode \"WFM (mono)\" imported as FM, which the directory does not keep apart from "
          "it"}},
        {"WFM (stereo oirt)",
         "10000",
         "FM",
         {},
         {"2: mode \"WFM (stereo oirt)\" imported as FM, which the directory does not keep "
          "apart from it"}},
    };
    for (const Case& c : cases) {
        const std::string file =
            std::string("\n7100000;X;") + c.modulation + ";" + c.bandwidth + ";Untagged\n";
        const dirtool::Import imported = dirtool::importStations(Format::gqrx, file);
        ASSERT_EQ(imported.stations.size(), 1u) << c.modulation;
        EXPECT_EQ(imported.stations[0].entry.mode, c.mode) << c.modulation;
        EXPECT_EQ(texts(imported.unkept), c.unkept) << c.modulation << " " << c.bandwidth;
        EXPECT_EQ(texts(imported.notices), c.notices) << c.modulation;
    }
    // The wide FM notice reads the same for both formats. The row is put at 29.6 MHz because an
    // actual broadcast frequency would be skipped as out of range before its mode mattered.
    const dirtool::Import chirp =
        dirtool::importStations(Format::chirp, "Name,Frequency,Mode\nBC,29.6,WFM\n");
    EXPECT_EQ(texts(chirp.notices),
              (std::vector<std::string>{
                  "2: mode \"WFM\" imported as FM, which the directory does not keep apart from "
                  "it"}));
}

// A 5-byte rig tunes to the hertz: three places of kHz survive import and export exactly; a
// finer digit is rounded away, and that is said.
TEST(DirtoolFormats, FrequenciesAreKeptToTheHertz) {
    // kilohertz is the text the entry must hold, and notices is empty when no digit was lost.
    struct Case {
        Format format;
        const char* frequency;
        const char* kilohertz;
        std::vector<std::string> notices;
    };
    // Rounding is done once, from the full number: 7074.12349 gives 7074.123. Going by way of four
    // places would make it 7074.1235 and then 7074.124. A true half, as in 14074.1235, goes up.
    // Values with three or fewer places in kHz pass without a notice.
    const Case cases[] = {
        {Format::chirp, "7.074123", "7074.123", {}},
        {Format::chirp, "29.999989", "29999.989", {}},
        {Format::chirp, "0.100001", "100.001", {}},
        {Format::chirp,
         "14.0741235",
         "14074.124",
         {"2: frequency 14074.1235 kHz rounded to the hertz (14074.124 kHz)"}},
        {Format::chirp,
         "7.07412349",
         "7074.123",
         {"2: frequency 7074.12349 kHz rounded to the hertz (7074.123 kHz)"}},
        {Format::gqrx, "7074123", "7074.123", {}},
        {Format::gqrx, "10000001", "10000.001", {}},
    };
    for (const Case& c : cases) {
        const std::string file =
            c.format == Format::chirp
                ? std::string("Name,Frequency,Mode\nX,") + c.frequency + ",USB\n"
                : std::string("\n") + c.frequency + ";X;USB;2700;Untagged\n";
        const dirtool::Import imported = dirtool::importStations(c.format, file);
        ASSERT_EQ(imported.stations.size(), 1u) << c.frequency;
        EXPECT_EQ(imported.stations[0].entry.frequency, c.kilohertz) << c.frequency;
        EXPECT_EQ(texts(imported.notices), c.notices) << c.frequency;
    }
    // Rounding that reaches the coverage's edge is judged on the rounded value.
    EXPECT_EQ(
        rows(dirtool::importStations(Format::chirp, "Name,Frequency,Mode\nX,29.9999904,USB\n")),
        (std::vector<Row>{{2, "X", "29999.99", "USB"}}));

    const auto d = directoryOf({{"HZ", "7074.123", "USB"}, {"TOP", "29999.989", "CW"}});
    const std::string chirp = dirtool::exportStations(Format::chirp, d).text;
    // The line end in front and the comma behind fix the whole field, so a number with an extra
    // digit would not be found.
    EXPECT_NE(chirp.find("\r\n1,HZ,7.074123,"), std::string::npos) << chirp;
    EXPECT_NE(chirp.find("\r\n2,TOP,29.999989,"), std::string::npos) << chirp;
    const std::string gqrx = dirtool::exportStations(Format::gqrx, d).text;
    // The number is set to the right in 12 columns: five blanks before seven digits here, four
    // before eight below.
    EXPECT_NE(gqrx.find("     7074123; HZ "), std::string::npos) << gqrx;
    EXPECT_NE(gqrx.find("    29999989; TOP "), std::string::npos) << gqrx;
}

TEST(DirtoolGqrx, AFileWithNoBookmarksAtAllIsNoBookmarksFile) {
    // A file is refused only when it yields no bookmark at all. The sample with its two malformed
    // lines is still accepted, and those lines are merely reported.
    EXPECT_THROW(dirtool::importStations(Format::gqrx, "Name,Frequency\nNET,3.94\n"),
                 dirtool::FormatError);
    EXPECT_TRUE(dirtool::importStations(Format::gqrx, gqrxSample).stations.size() > 0);
}

// gqrx reads bookmarks only after the blank line that ends the tag lines, each with exactly
// five fields and a whole number of hertz; its modulation names match without regard to case.
TEST(DirtoolGqrx, LinesAreReadByGqrxsOwnRules) {
    const dirtool::Import imported = dirtool::importStations(
        Format::gqrx,
        "# Tag name          ;  color\r\n"
        "Broadcast           ; #ff557f\r\n"
        "     9999000; Early                    ; AM                  ;      10000; Untagged\r\n"
        "a stray line\r\n"
        "   \r\n"
        "# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\r\n"
        "     6070000; CFRX                     ; AM-Sync             ;      10000; Broadcast\r\n"
        "     7040500.5; HALF HERTZ             ; CW-U                ;        500; Untagged\r\n"
        "     3573000; lower case               ; usb                 ;       2700;\r\n"
        "    10000000; WWV ; am ; 10000 ; Broadcast, Time,Untagged\r\n"
        "# a comment among bookmarks\r\n"
        "      -5000; NEGATIVE                  ; AM                  ;      10000; Untagged\r\n"
        "    29000000; Demod off                ; Demod Off           ;          0; Untagged\r\n");
    // Modulations are matched without regard to case, so usb and am are stored as USB and AM.
    EXPECT_EQ(rows(imported), (std::vector<Row>{
                                  {7, "CFRX", "6070", "AM"},
                                  {9, "lower case", "3573", "USB"},
                                  {10, "WWV", "10000", "AM"},
                              }));
    EXPECT_EQ(
        texts(imported.notices),
        (std::vector<std::string>{
            "3: bookmark before the blank line that ends the tag lines, where gqrx does not "
            "read it; line skipped",
            "4: neither a tag nor a bookmark line (1 fields); line skipped",
            "7: tag \"Broadcast\" not kept",
            "8: frequency \"7040500.5\" is no whole number of hertz, which gqrx reads as 0; row "
            "skipped",
            "10: tags \"Broadcast, Time\" not kept",
            "12: frequency \"-5000\" is no whole number of hertz, which gqrx reads as 0; row "
            "skipped",
            "13: mode \"Demod Off\" has no equivalent; row skipped",
        }));
}

TEST(DirtoolFormats, ForeignModesMapAsTheirProgramsMeanThem) {
    struct Case {
        Format format;
        const char* foreign;
        const char* mode;
    };
    // Only the stored mode is compared. The fixed bandwidth of 2700 is unusual for some of these
    // modulations and would leave a remark in the unkept list, which this test does not look at.
    const Case cases[] = {
        {Format::chirp, "DIG", "USB"},     {Format::chirp, "dig", "USB"},
        {Format::chirp, "FSK", "RTTY"},    {Format::chirp, "NFM", "FM"},
        {Format::chirp, "NAM", "AM"},      {Format::chirp, "CWR", "CW"},
        {Format::gqrx, "AM-Sync", "AM"},   {Format::gqrx, "am-sync", "AM"},
        {Format::gqrx, "CW-L", "CW"},      {Format::gqrx, "WFM (oirt)", "FM"},
        {Format::gqrx, "Narrow FM", "FM"}, {Format::gqrx, "LSB", "LSB"},
    };
    for (const Case& c : cases) {
        const std::string file = c.format == Format::chirp
                                     ? std::string("Name,Frequency,Mode\nX,7.1,") + c.foreign + "\n"
                                     : std::string("\n7100000;X;") + c.foreign + ";2700;Untagged\n";
        const dirtool::Import imported = dirtool::importStations(c.format, file);
        ASSERT_EQ(imported.stations.size(), 1u) << c.foreign;
        EXPECT_EQ(imported.stations[0].entry.mode, c.mode) << c.foreign;
    }
}

TEST(DirtoolFormats, CodePage437NamesComeOutAsUtf8) {
    // The first name is split after its escape because B and E are hex digits and would be read as
    // part of it. In the second name the blank ends the escape, so no split is needed.
    const auto d = directoryOf({{"\x9A"
                                 "BERALL",
                                 "7040", "CW"},
                                {"Caf\x82 \xE1", "3940", "LSB"}});
    const dirtool::Export chirp = dirtool::exportStations(Format::chirp, d);
    EXPECT_NE(chirp.text.find("\r\n1,\xC3\x9C"
                              "BERALL,7.040000,"),
              std::string::npos)
        << chirp.text;
    EXPECT_NE(chirp.text.find("\r\n2,Caf\xC3\xA9 \xC3\x9F,3.940000,"), std::string::npos)
        << chirp.text;
    // gqrx pads the name column to 25 characters, not bytes.
    const dirtool::Export gqrx = dirtool::exportStations(Format::gqrx, d);
    // The name has 7 characters but 8 bytes in UTF-8. It is followed by 18 blanks; padding counted
    // in bytes would give one fewer and shift the columns after it.
    EXPECT_NE(gqrx.text.find("     7040000; \xC3\x9C"
                             "BERALL                  ; CW-U"),
              std::string::npos)
        << gqrx.text;
}

TEST(DirtoolFormats, RoundTripsKeepEveryEntryExactly) {
    // The entries are chosen so that neither format has to change anything: both ends of the
    // frequency range, a name of exactly 30 characters, letters beyond ASCII and a frequency down
    // to the hertz. RTTY is left out, since the gqrx format would bring it back as USB.
    const auto d = directoryOf({
        {"TIME SIGNAL", "5000", "AM"},
        {"NET", "7040.5", "LSB"},
        {"FT8", "14074", "USB"},
        {"BEACON", "28200.25", "CW"},
        {"10M FM", "29600", "FM"},
        {"LOWEST", "100", "AM"},
        {"HIGHEST", "29999.99", "USB"},
        {"EXACTLY THIRTY CHARACTERS LONG", "1840.001", "LSB"},
        {"\x9A"
         "BERLINGEN \x81\x84\x94\xE1 \x9C",
         "6075", "AM"},
    });
    for (const Format format : {Format::chirp, Format::gqrx}) {
        const dirtool::Export exported = dirtool::exportStations(format, d);
        EXPECT_TRUE(exported.notices.empty());
        const dirtool::Import imported = dirtool::importStations(format, exported.text);
        // front() would be invalid on an empty list, but the streamed message is evaluated only
        // when the check fails, and then the list has at least one notice.
        EXPECT_TRUE(imported.notices.empty()) << texts(imported.notices).front();
        // Placing into an empty directory numbers the stations from 1 in file order, so entry n
        // can be compared with entry n of the source below.
        const dirtool::Placement placed = dirtool::placeStations({}, imported.stations);
        EXPECT_TRUE(placed.notices.empty());
        ASSERT_EQ(placed.directory.count, 9);
        for (int n = 1; n <= 9; ++n) {
            const auto& a = d.entries[static_cast<std::size_t>(n)];
            const auto& b = placed.directory.entries[static_cast<std::size_t>(n)];
            EXPECT_EQ(b.name, a.name);
            EXPECT_EQ(b.frequency, a.frequency);
            EXPECT_EQ(b.mode, a.mode);
        }
    }
}

TEST(DirtoolFormats, PlacementAppendsAndStopsAtFiveHundredEntries) {
    directory::StationDirectory base;
    // The count alone decides where new stations go. Entries 2 to 478 are empty but lie inside the
    // count, so they are not filled up and the first station becomes entry 479.
    base.count = 478;
    base.entries[1] = {"FIRST", "5000", "AM"};
    std::vector<dirtool::ImportedStation> stations;
    // Station i claims line i + 2, as if read from a file with a header, and becomes entry 479 + i
    // while there is room.
    for (int i = 0; i < 25; ++i) stations.push_back({i + 2, {"S", "7000", "CW"}});
    const dirtool::Placement placed = dirtool::placeStations(base, stations);
    EXPECT_EQ(placed.directory.count, 500);
    // 500 - 478 leaves room for 22 of the 25 stations; the other three are refused.
    EXPECT_EQ(placed.placed, 22);
    EXPECT_EQ(placed.directory.entries[1].name, "FIRST");
    EXPECT_EQ(placed.directory.entries[479].name, "S");
    const auto notices = texts(placed.notices);
    ASSERT_EQ(notices.size(), 23u);
    EXPECT_EQ(notices[0],
              "4: becomes entry 481, above 480: no page shows it and it cannot be loaded into a "
              "memory");
    EXPECT_EQ(notices[19],
              "23: becomes entry 500, above 480: no page shows it and it cannot be loaded into a "
              "memory");
    EXPECT_EQ(notices[20], "24: the directory holds 500 entries; row skipped");
    EXPECT_EQ(notices[22], "26: the directory holds 500 entries; row skipped");
}

TEST(DirtoolFormats, ModeTablesNameEachForeignModeOnce) {
    // Spans are used so that two tables of different length can stand in one list. A mode named
    // twice in a table would leave it open which of its two mappings applies.
    for (const auto& table : {std::span<const dirtool::ModeMapping>(dirtool::chirpModes),
                              std::span<const dirtool::ModeMapping>(dirtool::gqrxModes)}) {
        std::set<std::string> seen;
        for (const auto& m : table) EXPECT_TRUE(seen.insert(m.foreign).second) << m.foreign;
    }
}

TEST(DirtoolCheck, ReportsEveryEntryTheControllerRefusesOrCannotLoad) {
    // The first three entries must pass without a remark, the third although a unit follows its
    // number. Each later one has a single defect, so every expected line can be traced to one
    // rule.
    directory::StationDirectory d = directoryOf({
        {"TIME SIGNAL", "5000", "AM"},
        {"HIGHEST", "29999.99", "USB"},
        {"UNIT", "14250 KHZ", "USB"},
        {},
        {"NOFREQ", "", "CW"},
        {"LOW", "99.99", "LSB"},
        {"HIGH", "30000", "LSB"},
        {"WORD", "ABC", "AM"},
        {"LOWERCASE", "7040", "usb"},
        {"NOMODE", "7040", ""},
        {"NAME LONGER THAN THIRTY CHARACTERS", "7040", "CW"},
        {"Club, East", "7040", "CW"},
        {" Padded", "7040", "CW"},
        {"\"Quoted", "7040", "CW"},
        {"", "7040", "CW"},
    });
    // The numbers here are entry numbers. Entry 4 lacks name, frequency and mode but gets one
    // remark instead of three. The frequency limits match those of the import: 99.99 is too low
    // and 30000 too high, while 29999.99 in entry 2 passes. A unit after the number is accepted,
    // but a text without a leading number is not.
    EXPECT_EQ(texts(dirtool::checkDirectory(d)),
              (std::vector<std::string>{
                  "4: empty entry: nothing to tune or load into a memory",
                  "5: empty frequency: cannot be tuned or loaded into a memory",
                  "6: frequency \"99.99\" lies outside 100 to 29999.99 kHz",
                  "7: frequency \"30000\" lies outside 100 to 29999.99 kHz",
                  "8: frequency \"ABC\" is no number",
                  "9: mode \"usb\" is not one of LSB USB AM CW RTTY FM",
                  "10: empty mode",
                  "11: name \"NAME LONGER THAN THIRTY CHARACTERS\" is longer than 30 characters "
                  "(34)",
                  "12: name \"Club, East\" holds a comma",
                  "13: name \" Padded\" begins with a blank",
                  "14: name \"Quoted begins with a double quote",
                  "15: empty name",
              }));
}

TEST(DirtoolCheck, EntriesBeyondThePagesAreReported) {
    directory::StationDirectory d;
    d.count = 482;
    for (int n = 1; n <= 482; ++n) d.entries[static_cast<std::size_t>(n)] = {"S", "7040", "CW"};
    // Two limits lie next to each other: pages and memories end at 480, the editor one entry
    // later. Entry 481 can thus still be edited, and 482 is the first that nothing reaches.
    EXPECT_EQ(texts(dirtool::checkDirectory(d)),
              (std::vector<std::string>{
                  "481: above 480: no page shows it and it cannot be loaded into a memory",
                  "482: above 481: no page shows it, the editor cannot change it and it cannot "
                  "be loaded into a memory",
              }));
    // Entries 481 and 482 still hold their texts after the count is lowered. The empty report
    // shows that the check goes by the count, not by which entries are filled.
    d.count = 480;
    EXPECT_TRUE(dirtool::checkDirectory(d).empty());
}

}  // namespace
