// The gutter's places under the rules (LineFacts) are the places the
// conversion's decider gives when it reads the lines themselves: for random
// programs and random rules, anywhere in the text (before, at and after a
// checkpoint of 4096 lines), read in slices of any size and across the gap
// of the store.
#include "ui/gcode/line_facts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/document/text_store.h"

namespace kvt7::ui {
namespace {

const char* const kLines[] = {
    "",         "(COMMENT)", "%",          "O1234",     "G0 X1",    "G1 X2 Y3", "G4 P1 X1",
    "T2 M6",    "N10 G1 X1", "N15 X1",     "/G01 X20.", "/2 G0 Y1", "M30",      "G81 X1",
    "#1=2",     "G92 X0",    "N20",        " ; note",   "M3",       "G0",       "N7 T1",
    "\xB5\xB6", "G2 X1 I1",  "N30 G0 Z5.", "(open X1",  "M02",      "X.5",      "N-5 X1",
};

std::string RandomProgram(std::mt19937& random, std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    text += kLines[random() % std::size(kLines)];
    if (i + 1 < lines) text += "\r\n";
  }
  return text;
}

TStepRules RandomRules(std::mt19937& random) {
  TStepRules r;
  r.SkipBlank = random() % 2;
  r.SkipComment = random() % 2;
  r.SkipTape = random() % 3 == 0;
  r.SkipName = random() % 3 == 0;
  r.SkipEnd = random() % 3 == 0;
  r.OnlyMotion = random() % 3 == 0;
  r.OnlyRapid = random() % 4 == 0;
  r.OnlyToolChange = random() % 4 == 0;
  r.OnlyNMultiple = random() % 4 == 0 ? static_cast<std::int64_t>(random() % 10) : 0;
  if (random() % 3 == 0) r.EndLineText = std::to_string(random() % 9000);
  r.Every = static_cast<std::int32_t>(1 + random() % 5);
  r.BlockDelete = static_cast<BlockDeleteMode>(random() % 3);
  return r;
}

// The places as the conversion decides them, from the lines' bytes.
std::vector<bool> Decided(const TextStore& store, std::size_t lines, const TStepSettings& settings,
                          const TStepRules& rules) {
  StepRuleLines decider(settings, rules);
  std::vector<bool> places;
  for (std::size_t i = 0; i < lines; ++i) {
    std::string line;
    store.CopyTo(store.RowStart(i), store.RowEnd(i) - store.RowStart(i), line);
    places.push_back(decider.Place(line) != kNoBlock);
  }
  return places;
}

TEST(LineFacts, PlacesAreTheDecidersAnywhereInTheText) {
  std::mt19937 random(30);
  for (int round = 0; round < 40; ++round) {
    const std::size_t lines = round % 4 == 0 ? 9000 + random() % 4000 : 1 + random() % 60;
    TextStore store(RandomProgram(random, lines));
    // The gap somewhere in the middle: rows are read on both sides of it.
    store.PrepareEdit(store.size() / 3);
    LineFacts facts;
    facts.Start(lines);
    const std::size_t slice = 1 + random() % 5000;
    while (!facts.Step(store, slice)) {
    }
    for (int change = 0; change < 3; ++change) {
      TStepSettings settings;
      settings.StartLineText = std::to_string(1 + random() % 40);
      const TStepRules rules = RandomRules(random);
      facts.SetRules(settings, rules);
      const std::vector<bool> expected = Decided(store, lines, settings, rules);
      for (int ask = 0; ask < 4; ++ask) {
        const std::size_t first = random() % lines;
        const std::size_t last = std::min(lines, first + 1 + random() % 50);
        std::vector<bool> places;
        facts.PlacesOf(first, last, places);
        ASSERT_EQ(places.size(), last - first);
        for (std::size_t i = first; i < last; ++i) {
          ASSERT_EQ(places[i - first], expected[i])
              << "round " << round << ", line " << i + 1 << " of " << lines;
        }
      }
    }
  }
}

TEST(LineFacts, NothingIsPlacedUntilEveryLineIsRead) {
  TextStore store(std::string("G0 X1\r\nG1 X2\r\nG1 X3"));
  LineFacts facts;
  facts.Start(3);
  TStepRules rules;
  rules.OnlyMotion = true;
  facts.SetRules(TStepSettings(), rules);
  EXPECT_FALSE(facts.Step(store, 1));
  std::vector<bool> places;
  facts.PlacesOf(0, 3, places);
  EXPECT_EQ(places, std::vector<bool>(3, false));
  while (!facts.Step(store, 1)) {
  }
  facts.PlacesOf(0, 3, places);
  EXPECT_EQ(places, std::vector<bool>(3, true));
}

}  // namespace
}  // namespace kvt7::ui
