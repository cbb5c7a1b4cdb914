// The state datagrams' texts and when they go: at once on a change, every ten seconds without.
#include "share/state_report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only the fields the tests read are set. vfos[0] stays at its default, so whatever the reports
// say of VFO A must come from current, while VFO B comes from vfos[1]. The last field of RigMode
// tells PKTUSB (true) from plain USB (false).
records::RigState splitOnA() {
    records::RigState rig;
    rig.current.frequencyHz = 14074000;
    rig.current.mode = records::RigMode{0x01, 1, true};
    rig.inUse = records::InUse::vfoA;
    rig.vfos[1].frequencyHz = 14076500;
    rig.vfos[1].mode = records::RigMode{0x01, 1, false};
    rig.split = true;
    rig.transmitting = true;
    return rig;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(StateReport, RadioInfoInTensOfHertzWithTheTransmitVfo) {
    // 14074000 Hz must come out as 1407400 and the other VFO's 14076500 Hz as 1407650. Mode is USB
    // although the data flag is set on the current mode.
    const std::string x = share::radioInfoXml(share::snapshotOf(splitOnA()), "IC-7300", "shack");
    for (const char* part :
         {"<RadioInfo>", "<app>rigdx</app>", "<StationName>shack</StationName>",
          "<RadioNr>1</RadioNr>", "<Freq>1407400</Freq>", "<TXFreq>1407650</TXFreq>",
          "<Mode>USB</Mode>", "<IsSplit>True</IsSplit>", "<ActiveRadioNr>1</ActiveRadioNr>",
          "<IsTransmitting>True</IsTransmitting>", "<RadioName>IC-7300</RadioName>",
          "</RadioInfo>"})
        EXPECT_TRUE(has(x, part)) << part << "\n" << x;
    // Without split the transmit frequency is the receive one; an unknown rig is not connected.
    records::RigState plain = splitOnA();
    plain.split = false;
    plain.transmitting = false;
    // The station name carries a < to show that text is escaped before it goes into the XML.
    const std::string p = share::radioInfoXml(share::snapshotOf(plain), "IC-7300", "a<b");
    EXPECT_TRUE(has(p, "<TXFreq>1407400</TXFreq>") && has(p, "<IsSplit>False</IsSplit>") &&
                has(p, "<IsTransmitting>False</IsTransmitting>") &&
                has(p, "<StationName>a&lt;b</StationName>"));
    EXPECT_TRUE(has(share::radioInfoXml(share::snapshotOf({}), "IC-735", "s"),
                    "<IsConnected>False</IsConnected>"));
}

TEST(StateReport, HamlibJsonNamesBothVfosAndTheTransmittingOne) {
    // The longer parts below span line breaks and indentation, so they tie each value to its own
    // VFO and fix the order of the fields.
    const std::string j =
        share::stateJson(share::snapshotOf(splitOnA()), "IC-7300", 7, "2027-01-03T15:00:00");
    for (const char* part :
         {"\"seq\": 7", "\"time\": \"2027-01-03T15:00:00\"", "\"name\": \"IC-7300\"",
          "\"split\": true", "\"splitVfo\": \"VFOB\"",
          "\"name\": \"VFOA\",\n      \"freq\": "
          "14074000,\n      \"mode\": \"PKTUSB\"",
          "\"name\": \"VFOB\",\n      \"freq\": 14076500,\n      \"mode\": \"USB\",\n      "
          "\"width\": 2400,\n      \"ptt\": true,\n      \"rx\": false,\n      \"tx\": true",
          "\"status\": \"OK\""})
        EXPECT_TRUE(has(j, part)) << part << "\n" << j;
}

TEST(StateReport, DueOnChangeAndEveryTenSeconds) {
    share::ReportSchedule schedule;
    records::RigState rig = splitOnA();
    // Captures the rig by reference, so each call takes a snapshot of the state as the test has
    // changed it by then.
    const auto now = [&rig] { return share::snapshotOf(rig); };
    EXPECT_TRUE(schedule.due(now(), 100.0));  // the first at once
    EXPECT_FALSE(schedule.due(now(), 100.25));
    // Asking without being due must not restart the interval: counted from 100.25, the call at
    // 110.0 would be only 9.75 seconds on and would fail.
    EXPECT_FALSE(schedule.due(now(), 109.9));
    EXPECT_TRUE(schedule.due(now(), 110.0));  // ten seconds without a change
    rig.current.frequencyHz = 7074000;
    EXPECT_TRUE(schedule.due(now(), 110.25));  // a change at once
    rig.current.mode = records::RigMode{0x03, 1, false};
    EXPECT_TRUE(schedule.due(now(), 110.5));
    rig.transmitting = false;
    EXPECT_TRUE(schedule.due(now(), 110.75));
    EXPECT_FALSE(schedule.due(now(), 111.0));
}

}  // namespace
