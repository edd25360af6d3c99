// The business flow table: every action of the plug-in, the four named
// handlers and the version query, with the platform's and the applications'
// answers varied per case.
#pragma once

#include "tests/e2e/business/FlowCase.h"

#include <iosfwd>
#include <vector>

namespace RurazeBusinessTest {

const std::vector<FlowCase>& FlowCases();

// Names the case in test output.
void PrintTo(const FlowCase& flow, std::ostream* out);

} // namespace RurazeBusinessTest
