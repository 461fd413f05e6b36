// Diagnostics of the FFGL layer: written to the debugger output (one call
// with the text, one with a newline) and to the standard error stream.
#pragma once

#include <string>

namespace ffglex {

void LogDiagnostic(const std::string& text);

}  // namespace ffglex
