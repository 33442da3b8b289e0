#include "campaign/figures.h"

#include <cmath>
#include <map>

namespace tavrine::reliability {
namespace {

std::string row(const std::string& label, const Tally& t) {
  return "| " + label + " | " + std::to_string(t.cases) + " | " + std::to_string(t.refused_by_tool) + " | " +
         std::to_string(t.kernel_entered) + " | " + std::to_string(t.data_error_halt) + " | " +
         std::to_string(t.bad_properties_halt) + " | " + std::to_string(t.rule_broken) + " |\n";
}

}  // namespace

void Tally::add(CaseEnding ending) {
  ++cases;
  switch (ending) {
    case CaseEnding::refused_by_tool: ++refused_by_tool; break;
    case CaseEnding::kernel_entered: ++kernel_entered; break;
    case CaseEnding::data_error_halt: ++data_error_halt; break;
    case CaseEnding::bad_properties_halt: ++bad_properties_halt; break;
    case CaseEnding::rule_broken: ++rule_broken; break;
  }
}

Tally tally(const CampaignResult& campaign) {
  Tally total;
  for (const CaseResult& result : campaign.controls) total.add(result.ending);
  for (const CaseResult& result : campaign.cases) total.add(result.ending);
  return total;
}

std::string figures_table(const CampaignResult& campaign) {
  std::map<DamageKind, Tally> by_kind;
  for (const CaseResult& result : campaign.controls) by_kind[result.kind].add(result.ending);
  for (const CaseResult& result : campaign.cases) by_kind[result.kind].add(result.ending);

  std::string table =
      "| damage | cases | refused by the tool | kernel entered after \"done!\" | data-error halt | "
      "properties halt | rule breaks |\n"
      "|---|---:|---:|---:|---:|---:|---:|\n";
  for (const auto& [kind, counts] : by_kind) table += row(damage_name(kind), counts);
  table += row("**all**", tally(campaign));

  const std::string seconds = std::to_string(std::llround(campaign.seconds));
  table += "\nSeed " + std::to_string(campaign.seed) + ", " + std::to_string(campaign.cases.size()) +
           " cases and the " + std::to_string(campaign.controls.size()) + " undamaged streams in " + seconds +
           " s.\n\n| real stream | cases | rule breaks |\n|---|---:|---:|\n";
  for (const CampaignResult::Base& base : campaign.bases) {
    uint64_t cases = 0, broken = 0;
    for (const CaseResult& result : campaign.cases) {
      if (result.base == base.name) {
        ++cases;
        broken += result.ending == CaseEnding::rule_broken;
      }
    }
    table += "| " + base.name + ", " + std::to_string(base.stream_size) + " bytes | " + std::to_string(cases) + " | " +
             std::to_string(broken) + " |\n";
  }
  return table;
}

std::string rule_break_list(const CampaignResult& campaign) {
  std::string list;
  for (const CaseResult& result : campaign.controls) {
    if (result.ending != CaseEnding::rule_broken) continue;
    list += "- the undamaged stream " + result.base + "\n";
    for (const std::string& rule : result.broken_rules) list += "  - " + rule + "\n";
  }
  for (const CaseResult& result : campaign.cases) {
    if (result.ending != CaseEnding::rule_broken) continue;
    list += "- case " + std::to_string(result.index) + " (--seed " + std::to_string(campaign.seed) + " --cases " +
            std::to_string(campaign.planned_cases) + " --large-cases " + std::to_string(campaign.large_cases) +
            " --case " + std::to_string(result.index) + "): " + result.base + "; " + damage_name(result.kind) +
            ": " + result.what + "\n";
    for (const std::string& rule : result.broken_rules) list += "  - " + rule + "\n";
  }
  return list;
}

}  // namespace tavrine::reliability
