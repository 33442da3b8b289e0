// The campaign's figures as Markdown: cases per kind of damage and how they ended, and the list
// of the cases that broke a rule, each with what it takes to run it again.
#pragma once

#include <string>

#include "campaign/campaign.h"

namespace tavrine::reliability {

struct Tally {
  uint64_t cases = 0;
  uint64_t refused_by_tool = 0;
  uint64_t kernel_entered = 0;
  uint64_t data_error_halt = 0;
  uint64_t bad_properties_halt = 0;
  uint64_t rule_broken = 0;

  void add(CaseEnding ending);
};

Tally tally(const CampaignResult& campaign);

std::string figures_table(const CampaignResult& campaign);
// Empty when no case broke a rule.
std::string rule_break_list(const CampaignResult& campaign);

}  // namespace tavrine::reliability
