// build/bin/vtarget: creates, loads, dumps and shows virtual target state files.
#include <iostream>
#include <string>
#include <vector>

#include "vtarget/tool.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kesto::vtarget::runTool(args, std::cout, std::cerr);
}
