// The patterns of the flash test's passes: zeros and ones open and close the test,
// random passes lie between.
#pragma once

namespace kesto::engine {

enum class Pattern { kZeros, kOnes, kRandom };

Pattern passPattern(int pass, int passes);
const char* patternName(Pattern pattern);

}  // namespace kesto::engine
