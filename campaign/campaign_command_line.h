// tavrine-campaign's command line.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "campaign/campaign.h"

namespace tavrine::reliability {

struct CampaignCommand {
  CampaignSettings settings;
  bool keep_work_dir = false;  // --work-dir given: the caller's folder, left in place
  bool quiet = false;
  bool help = false;
};

struct CampaignUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// `defaults` supplies the paths and the job count; the arguments follow the program name.
// Throws CampaignUsageError naming the option and the problem.
CampaignCommand parse_campaign_command(const std::vector<std::string>& arguments, CampaignSettings defaults);

extern const char* const campaign_usage;

}  // namespace tavrine::reliability
