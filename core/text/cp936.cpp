/*
 * Looks a byte pair up in a flat table, one row per lead byte, after a range check that keeps the
 * index inside it.
 */
#include "core/text/cp936.h"

#include <cstddef>

namespace kvt7 {

namespace {

constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kLastLead = 0xFE;
constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kLastTrail = 0xFE;
constexpr std::size_t kTrails = kLastTrail - kFirstTrail + 1;

constexpr char16_t kPairs[] = {
#include "core/text/cp936_table.inc"
};
static_assert(sizeof kPairs / sizeof kPairs[0] == (kLastLead - kFirstLead + 1) * kTrails,
              "one entry for every lead and trail byte");

}  // namespace

char16_t Cp936PairToUnit(unsigned char lead, unsigned char trail) {
  if (lead < kFirstLead || lead > kLastLead || trail < kFirstTrail || trail > kLastTrail) return 0;
  // A row has 191 entries, trail 0x7F included, so 0x82 0x41 reads entry 1 * 191 + 1 = 192.
  return kPairs[(lead - kFirstLead) * kTrails + (trail - kFirstTrail)];
}

}  // namespace kvt7
