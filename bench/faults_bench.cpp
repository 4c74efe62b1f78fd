// bench-faults: every action against every fault of the virtual target, at least 20
// runs a cell with other seeds. Prints the result codes of each cell, the cells with
// runs that reported success although the device does not hold what the action
// claims (goal: none), and the worst wall time of a cell. Cells run in processes of
// their own, BENCH_FAULTS_JOBS (default 4) at a time.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/fault_matrix.h"
#include "bench/virtual_device.h"
#include "platform/clock.h"

namespace {

using kesto::bench::Action;
using kesto::bench::CellResult;
using kesto::bench::Fault;

struct Cell {
  Action action = Action::kSignature;
  const Fault* fault = nullptr;
  pid_t pid = -1;
  int pipe = -1;
  bool finished = false;
  CellResult result;
};

// A cell's result as one line: runs, false successes, seconds, then code count pairs.
std::string encode(const CellResult& r) {
  std::string line = std::to_string(r.runs) + " " + std::to_string(r.falseSuccesses) + " " +
                     std::to_string(r.seconds);
  for (const auto& [code, count] : r.codes) {
    line += " " + std::to_string(code) + " " + std::to_string(count);
  }
  return line + "\n";
}

CellResult decode(const std::string& line) {
  CellResult r;
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < line.size()) {
    const size_t end = std::min(line.find_first_of(" \n", start), line.size());
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  if (fields.size() < 3) return r;
  r.runs = std::stoi(fields[0]);
  r.falseSuccesses = std::stoi(fields[1]);
  r.seconds = std::stod(fields[2]);
  for (size_t i = 3; i + 1 < fields.size(); i += 2) {
    r.codes[static_cast<uint32_t>(std::stoul(fields[i]))] = std::stoi(fields[i + 1]);
  }
  return r;
}

void start(Cell& cell, const std::string& folder) {
  int fds[2];
  if (::pipe(fds) != 0) {
    std::perror("bench-faults: pipe");
    std::exit(1);
  }
  cell.pid = ::fork();
  if (cell.pid == 0) {
    ::close(fds[0]);
    std::filesystem::create_directories(folder);
    const CellResult r =
        kesto::bench::runCell(cell.action, *cell.fault, kesto::bench::runsFor(*cell.fault), folder);
    const std::string line = encode(r);
    const bool written =
        ::write(fds[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(fds[1]);
  cell.pipe = fds[0];
}

// The cell's child has ended with status; its line is in the pipe.
void finish(Cell& cell, int status) {
  std::string line;
  char buffer[512];
  ssize_t n = 0;
  while ((n = ::read(cell.pipe, buffer, sizeof buffer)) > 0) {
    line.append(buffer, static_cast<size_t>(n));
  }
  ::close(cell.pipe);
  cell.finished = true;
  cell.result = decode(line);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || cell.result.runs == 0) {
    std::fprintf(stderr, "bench-faults: the cell %s / %s did not finish\n",
                 kesto::bench::actionName(cell.action), cell.fault->name);
    cell.result.runs = 0;
  }
}

std::string codes(const CellResult& r) {
  std::string text;
  for (const auto& [code, count] : r.codes) {
    if (!text.empty()) text += " ";
    text += kesto::bench::codeName(code) + std::to_string(count);
  }
  if (r.falseSuccesses > 0) text += " !" + std::to_string(r.falseSuccesses);
  return r.runs == 0 ? "-" : text;
}

// The table's caption and column heads, before any cell runs.
void printHeader() {
  std::printf(
      "bench-faults: result codes per cell (S success, ND no device, VF verify failed;\n"
      "  !n: n runs reported success although the device does not hold what the action\n"
      "  claims), 24 MHz device clock, 3 MHz SPI bound\n\n");
  std::printf("%-15s", "fault");
  for (const Action action : kesto::bench::allActions()) {
    std::printf(" %-12s", kesto::bench::actionName(action));
  }
  std::printf("\n");
  std::fflush(stdout);
}

// Prints the rows from printed on whose cells have all finished, in the table's order,
// as soon as they have: the table grows while the cells run. Returns the next row to print.
size_t printFinishedRows(const std::vector<Cell>& cells, size_t printed) {
  const size_t width = kesto::bench::allActions().size();
  for (; (printed + 1) * width <= cells.size(); ++printed) {
    const auto row = cells.begin() + static_cast<std::ptrdiff_t>(printed * width);
    if (!std::all_of(row, row + static_cast<std::ptrdiff_t>(width),
                     [](const Cell& cell) { return cell.finished; })) {
      break;
    }
    std::printf("%-15s", row->fault->name);
    for (auto cell = row; cell != row + static_cast<std::ptrdiff_t>(width); ++cell) {
      std::printf(" %-12s", codes(cell->result).c_str());
    }
    std::printf("\n");
  }
  std::fflush(stdout);
  return printed;
}

}  // namespace

int main() {
  const char* jobsText = std::getenv("BENCH_FAULTS_JOBS");
  const int jobs = jobsText != nullptr && std::atoi(jobsText) > 0 ? std::atoi(jobsText) : 4;
  std::string folder = std::filesystem::temp_directory_path().string() + "/bench-faults-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    std::perror("bench-faults: temporary folder");
    return 1;
  }
  std::vector<Cell> cells;
  for (const Fault& fault : kesto::bench::allFaults()) {
    for (const Action action : kesto::bench::allActions()) {
      Cell cell;
      cell.action = action;
      cell.fault = &fault;
      cells.push_back(cell);
    }
  }
  printHeader();
  const uint64_t startNs = kesto::platform::monotonicNs();
  size_t printedRows = 0;
  size_t next = 0;
  size_t done = 0;
  std::vector<size_t> running;
  while (done < cells.size()) {
    while (running.size() < static_cast<size_t>(jobs) && next < cells.size()) {
      start(cells[next], folder + "/cell" + std::to_string(next));
      running.push_back(next++);
    }
    // Whichever cell ends first makes room for the next.
    int status = 0;
    const pid_t ended = ::wait(&status);
    if (ended < 0) {
      std::perror("bench-faults: wait");
      return 1;
    }
    for (auto it = running.begin(); it != running.end(); ++it) {
      if (cells[*it].pid != ended) continue;
      finish(cells[*it], status);
      running.erase(it);
      ++done;
      printedRows = printFinishedRows(cells, printedRows);
      break;
    }
  }
  const double total = kesto::bench::secondsSince(startNs);
  std::filesystem::remove_all(folder);

  int falseCells = 0;
  int falseRuns = 0;
  int unfinished = 0;
  double worst = 0.0;
  const Cell* slowest = nullptr;
  for (const Cell& cell : cells) {
    falseCells += cell.result.falseSuccesses > 0;
    falseRuns += cell.result.falseSuccesses;
    unfinished += cell.result.runs == 0;
    if (cell.result.seconds > worst) {
      worst = cell.result.seconds;
      slowest = &cell;
    }
  }
  std::printf("\ncells with a false success: %d (goal 0), false-success runs: %d\n", falseCells,
              falseRuns);
  if (slowest != nullptr) {
    std::printf("worst wall time of a cell: %.2f s (%s / %s)\n", worst,
                kesto::bench::actionName(slowest->action), slowest->fault->name);
  }
  std::printf("whole table: %.1f s with %d jobs\n", total, jobs);
  return unfinished == 0 ? 0 : 1;
}
