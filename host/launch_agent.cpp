/*
 * Builds an agent from a label and a program, choosing Program or ProgramArguments by element
 * count.
 */
#include "host/launch_agent.h"

namespace kalvex::host {

LaunchAgent::LaunchAgent(std::string label, std::vector<std::string> program) : label(std::move(label)) {
  if (program.size() == 1) {
    this->program = std::move(program.front());
  } else {
    programArguments = std::move(program);
  }
}

}  // namespace kalvex::host
