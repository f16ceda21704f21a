// The help texts: the topic table, indexed by option id, and the fixed
// texts of the help interaction (general screen, topic prompt, the line
// after a screen, and the two messages for a topic that fails).
#pragma once

#include <string_view>

#include "cli/options.h"

namespace qarvo {

inline constexpr int kHelpTopicCount = 81;

// The text of the topic with this option id, or null for an id that has
// none (ids without an option row, and the minus forms above 80).
const char* helpTopicText(OptionId id);

namespace texts {
extern const std::string_view kHelpGeneral;
extern const std::string_view kHelpTopicPrompt;
extern const std::string_view kHelpAfterScreen;
extern const std::string_view kHelpNoMatch;
extern const std::string_view kHelpAmbiguous;
}  // namespace texts

}  // namespace qarvo
