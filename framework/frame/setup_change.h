// Whether a replaced effect text can be applied to a running instance.
// The JSON header at the top of the text ("/*{ ... }*/") declares the
// parameter list and the framework settings ("INPUTS", "QORFX"); the
// host read the parameter list when it loaded the plugin, and the
// services and switches shape every frame, so a change there needs the
// plugin rebuilt. Without a generic-inertia setting in the header, the
// words of the code decide that switch, so a code edit can change it too.
#pragma once

#include <string>

namespace qor {

struct SetupChange {
  enum Kind { kNone, kNeedsRebuild, kBadHeader } kind = kNone;
  // What changed ("the header's \"INPUTS\" entry 2 (\"Style\") changed"),
  // or, for a header that the header check refuses, its error line
  // ("file:line: \"KEY\": message", as the build reports it).
  std::string what;
};

// builtText: the text the instance was set up from; genericInertia: the
// switch it runs with; sourceName: the new text's file as errors name it.
SetupChange DescribeSetupChange(const std::string& builtText, const std::string& newText, bool genericInertia,
                                const std::string& sourceName);

}  // namespace qor
