// The doctor's scan against the simulated transceiver as every kind of rig, at its own speed:
// what it sends (questions only), what it finds, and the RIGDX.INI lines it names.
#include "doctor/rig_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "civ/rig_profiles.h"
#include "sim/model/rig_model.h"

namespace {

// The model on a one-wire bus: every question echoes; the rig understands only its speed.
class SimulatedLine : public doctor::ScanLine {
  public:
    SimulatedLine(const sim::RigFacts& facts, int rigBaud) : rigBaud_(rigBaud) {
        rig.facts = facts;
        rig.state.vfo[0].frequencyHz = facts.lowestHz + 1000000;
    }
    bool setSpeed(int baud) override {
        baud_ = baud;
        return baud != refusedBaud;
    }
    std::vector<std::uint8_t> ask(const std::vector<std::uint8_t>& question, double) override {
        questions.push_back(question);
        std::vector<std::uint8_t> heard = question;
        if (baud_ == rigBaud_) {
            const sim::Bytes answer = rig.receive(question);
            heard.insert(heard.end(), answer.begin(), answer.end());
        }
        return heard;
    }

    sim::RigModel rig;
    std::vector<std::vector<std::uint8_t>> questions;
    int refusedBaud = 0;

  private:
    int rigBaud_;
    int baud_ = 0;
};

TEST(RigScan, FindsEveryRigOfTheTableAtItsOwnSpeedAndAddress) {
    for (const civ::RigProfile& profile : civ::rigProfiles) {
        SCOPED_TRACE(profile.name);
        SimulatedLine line(sim::factsOf(profile), profile.baud);
        const auto find = doctor::scanForRig(line);
        ASSERT_TRUE(find.has_value());
        EXPECT_EQ(find->baud, profile.baud);
        EXPECT_EQ(find->address, profile.rigAddress);
        EXPECT_EQ(find->frequencyBytes, profile.frequencyBytes);
        EXPECT_EQ(find->id.has_value(), profile.transceiverId);
        EXPECT_EQ(doctor::optionsLinesFor(*find),
                  std::vector<std::string>{"rig = " + std::string(profile.name)});
        // Questions only: frequency and transceiver ID, nothing that sets anything.
        for (const auto& q : line.questions) EXPECT_TRUE(q[4] == 0x03 || q[4] == 0x19);
    }
}

TEST(RigScan, AMovedAddressAndAnotherSpeedShowInTheLines) {
    const civ::RigProfile& ic7300 = *civ::findRigProfile("IC-7300");
    sim::RigFacts facts = sim::factsOf(ic7300);
    facts.address = 0x70;  // the IC-7000's default, as an operator might have set it
    SimulatedLine line(facts, 115200);
    const auto find = doctor::scanForRig(line);
    ASSERT_TRUE(find.has_value());
    EXPECT_EQ(*find->id, 0x94);
    EXPECT_EQ(find->rigName, "IC-7300");
    EXPECT_EQ(doctor::optionsLinesFor(*find),
              (std::vector<std::string>{"rig = IC-7300", "rig_address = 70", "speed = 115200"}));
    // It asked everyone for the ID first, at the first speed.
    EXPECT_EQ(line.questions.front(),
              (std::vector<std::uint8_t>{0xFE, 0xFE, 0x00, 0xE0, 0x19, 0x00, 0xFD}));
}

TEST(RigScan, AnOldRigAtAnUnknownAddressIsNotFoundAndASpeedTheLineRefusesIsSkipped) {
    sim::RigFacts facts;  // IC-735 style, no ID
    facts.address = 0x2A;
    SimulatedLine line(facts, 1200);
    line.refusedBaud = 115200;
    EXPECT_FALSE(doctor::scanForRig(line).has_value());
    for (const auto& q : line.questions) EXPECT_NE(q[2], 0x2A);
}

TEST(RigScan, LinesForARigOutsideTheTable) {
    doctor::ScanFind find;
    find.baud = 9600;
    find.address = 0x5C;
    find.frequencyBytes = 5;
    find.rigName = "";
    EXPECT_EQ(doctor::optionsLinesFor(find),
              (std::vector<std::string>{
                  "# a rig the table does not know: set memories and coverage_khz by hand",
                  "rig_address = 5C", "speed = 9600", "frequency_bytes = 5"}));
}

TEST(RigScan, AnswerWindowsCoverAnAnswerAtTheSpeed) {
    EXPECT_GT(doctor::answerWindowSeconds(1200), 24 * 10.0 / 1200);
    EXPECT_LT(doctor::answerWindowSeconds(115200), 0.11);
}

}  // namespace
